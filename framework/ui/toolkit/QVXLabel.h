#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/ui/toolkit/QVXNewShadows.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's text label: draws its text with musical sharp and flat signs, an optional coloured
    prefix, listed strings removed, optional upper case and darkening under the mouse, and a locked
    dropdown value in square brackets. A text without a prefix stays on one line: when it is wider
    than the label it is narrowed and made smaller, within the readable limits, to the label less a
    margin of textMargin on each side (QVXGraphicHelpers::fitFontToWidth), and ended with an
    ellipsis only when it is too wide even so. Its inline editor gets a dark pill with an inner shadow. The owning control
    sets the public fields. Message thread. */
class QVXLabel : public juce::Label,
                 public QVXProcessorAccess
{
public:
    /** The look of the label's inline text editor. */
    class QVXLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit QVXLabelLookAndFeel (QVXProcessorInterface* processorInterfaceToUse) noexcept
            : processorInterface (processorInterfaceToUse) {}

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

        QVXProcessorInterface* processorInterface = nullptr;
        QVXNewShadows shadows;
        float customCornerRadius = 0.0f;
        bool useCustomCornerRadius = false;
        bool drawEditorBackground = true;
    };

    explicit QVXLabel (QVXProcessorInterface* processorInterface);
    ~QVXLabel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The text as painted: strip strings removed (each followed by a trim), square brackets for a
        locked value of a dropdown parent with the lock option, upper case when set (which also turns
        prefixText into upper case). */
    juce::String getDisplayText();
    /** textColour, darkened by 0.4 when mouseIsOver, darkenOnHover is set and the label and all its
        parents are enabled. */
    juce::Colour getDisplayColour (bool mouseIsOver) const;

    juce::Colour textColour;
    juce::String prefixText;
    juce::Colour prefixColour;
    juce::StringArray stripStrings;
    bool upperCase = false;
    bool darkenOnHover = false;
    /** Left clear on each side of a fitted text, so that no letter touches the label's edge. */
    static constexpr float textMargin = 1.0f;

    QVXLabelLookAndFeel& getLabelLookAndFeel() noexcept { return *labelLookAndFeel; }

private:
    std::unique_ptr<QVXLabelLookAndFeel> labelLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXLabel)
};
