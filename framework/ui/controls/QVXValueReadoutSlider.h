#pragma once

#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class QVXLabel;
class QVXModulationContainer;

/** A value shown as text only, changed by a vertical drag, by typing into an inline editor (a single
    click opens it), reset by a double click and locked through its right-click menu. Bound either to a
    parameter or to a property of the session, settings or a node tree; a bound property wins.

    The slider carries the value; its public onValueChange is the owner's hook for changes the slider
    notifies (drag steps, applied typed values) and is also called once after a reset of a bound
    property. Values arriving from the binding never call it. Message thread only. */
class QVXValueReadoutSlider : public QVXComponent,
                              public juce::Label::Listener,
                              public juce::Slider::Listener,
                              public QVXParameterControlBase,
                              public QVXValueTreeControlBase
{
public:
    /** Draws the readout's text into the slider's bounds. */
    class QVXLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit QVXLookAndFeel (QVXValueReadoutSlider& ownerToUse);
        ~QVXLookAndFeel() override = default;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float startAngle, float endAngle, juce::Slider& slider) override;

        /** The parts drawn for a value: value text and suffix, after the lock brackets were applied. */
        struct Texts
        {
            juce::String value;
            juce::String suffix;
        };
        /** The texts of a value as drawn now (the lock read from the owner's binding). */
        Texts getTexts (float value) const;

        juce::Font font;
        juce::Colour textColour;
        juce::Colour baseTextColour;
        juce::String suffix;
        juce::Colour suffixColour { 0x00000000 };
        QVXValueReadoutSlider& owner;
        juce::Justification justification { juce::Justification::centred };
        std::function<juce::String (float, bool)> valueToText;
        std::function<float (const juce::String&)> textToValue;
        bool valueFirst = false;
        juce::String separator { "  " };
        bool checkLocks = true;
    };

    explicit QVXValueReadoutSlider (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXValueReadoutSlider() override;

    /** The value in general notation, six significant digits, classic locale (6, 2.5, 1e+06). */
    static juce::String defaultValueToText (float value, bool withUnit);
    /** The leading number of the text (0 when there is none). */
    static float defaultTextToValue (const juce::String& text);

    juce::Slider& getSlider() noexcept { return slider; }
    QVXLabel& getLabel() noexcept { return *label; }
    QVXLookAndFeel& getLook() noexcept { return *look; }
    QVXModulationContainer& getModulationContainer() noexcept { return *modulationContainer; }

    /** True when the bound property (else the bound parameter) is locked in the session. */
    bool isBoundValueLocked() const;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* changed) override;
    void sliderDragStarted (juce::Slider* changed) override;
    void sliderDragEnded (juce::Slider* changed) override;

    void connectedParameterChanged() override;
    void updateParameterMapping() override;
    void updateFromParameter (float normalisedValue, float mappedValue) override;
    void updateFromValueTree (const juce::Identifier& property) override;

    void labelTextChanged (juce::Label* changed) override;
    void editorShown (juce::Label* changed, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* changed, juce::TextEditor& editor) override;

    /** Writes the default value, snapped to the range, to the bound property, then calls onValueChange. */
    void resetProperty();

    /** The property menu's entries. */
    enum PropertyMenuItem
    {
        resetItem = 1,
        lockItem = 2
    };
    /** The right-click menu of a property binding: "Reset" when resettable, "Lock"/"Unlock". */
    juce::PopupMenu createPropertyMenu();
    /** Performs an entry of the property menu (0 or unknown: nothing). */
    void handlePropertyMenuChoice (int itemId);

    bool drawBackground = false;
    float defaultValue = 0.0f;
    bool resettable = false;

private:
    bool _isEnabledWithParents() const;
    bool _isPropertyBound() const { return ! getPropertyID().isNull(); }
    void _showPropertyMenu (const juce::MouseEvent& event);
    juce::NormalisableRange<double> _getRange() const;

    std::unique_ptr<QVXLabel> label;
    juce::Slider slider;
    std::unique_ptr<QVXLookAndFeel> look;
    std::unique_ptr<QVXModulationContainer> modulationContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXValueReadoutSlider)
};
