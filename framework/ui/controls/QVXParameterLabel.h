#pragma once

#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/toolkit/QVXLabel.h"

#include <functional>

/** The line of text of a knob: the parameter's name at rest, its value under the pointer, the value a
    modulation would reach while a depth is edited, a random amount; a click opens an editor whose
    typed value is set in one gesture. A locked parameter's name and value show in square brackets.
    Message thread. */
class QVXParameterLabel : public QVXLabel,
                          public QVXParameterControlBase
{
public:
    enum DisplayValueType : int
    {
        ParameterName = 0,
        ParameterValue,
        ModulatedValue,
        ScaledModulatedValue,
        RandomAmount
    };

    explicit QVXParameterLabel (QVXProcessorInterface* processorInterface);
    ~QVXParameterLabel() override;

    /** Shows the text of the display: modulatorIndex chooses the connection of displays 2 and 3 (-1
        for none), factor scales display 3. While the editor is open the display is only remembered
        (the typing is kept); the label shows it when the editor closes. */
    void update (DisplayValueType display, int modulatorIndex, float factor);
    DisplayValueType getLastDisplay() const noexcept { return lastDisplay; }

    void textWasChanged() override;
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void updateFromParameter (float, float) override;
    void updateParameterMapping() override;
    void updateLockedParameterDisplay() override;

    /** The value (0 to 1) RandomAmount shows; none by default. */
    std::function<float()> randomSource;
    /** Replaces the parameter's name in ParameterName when not empty. */
    juce::String nameOverride;
    DisplayValueType forcedDisplay = ParameterValue;
    bool forceDisplay = false;

private:
    juce::String _nameText() const;
    bool _isLocked() const;

    DisplayValueType lastDisplay = ParameterName;
    bool applyingTypedText = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXParameterLabel)
};
