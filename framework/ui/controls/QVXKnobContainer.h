#pragma once

#include "framework/graph/QVXModulationHighlightState.h"
#include "framework/ui/controls/QVXModulationSlider.h"
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXParameterKnob.h"
#include "framework/ui/controls/QVXParameterLabel.h"
#include "framework/ui/controls/QVXPropertyLabel.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <memory>

/** The composite control a panel places for one automatable parameter: the knob in the look of its
    style, the name label (name at rest, value under the pointer), a hidden property label and the two
    modulation controls. Right click (or Ctrl+click) opens the parameter menu, the knob itself resets
    the parameter on a double-click (inside one change gesture), and once per frame the knob's
    animated layers follow the live value. Message thread. */
class QVXKnobContainer : public QVXComponent,
                         public QVXParameterControlBase,
                         public juce::DragAndDropTarget,
                         public juce::Slider::Listener,
                         public QVXModulationHighlightState::Listener
{
public:
    explicit QVXKnobContainer (QVXProcessorInterface* processorInterface);
    ~QVXKnobContainer() override;

    /** Builds the style's look (0 to 13), takes its fixed size and lays the children out. */
    void setKnobStyle (QVXParameterKnobStyle style);
    QVXParameterKnobStyle getKnobStyle() const noexcept { return knobStyle; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void onVBlankCallback() override;
    void updateParameterMapping() override {}
    void updateFromParameter (float, float) override;
    /** Shows the depth slider of the connection from the shown modulator (the selected one, else the
        default one) to the parameter, re-binding it only when that connection changes; hides it when
        there is none. The assignment dropdown stays hidden. */
    void updateDisplayedModulators() override;
    void connectedParameterChanged() override;
    /** A ["modulation source", index] drag the modulation manager accepts for this parameter. */
    bool isInterestedInDragSource (const SourceDetails&) override;
    /** Connects the dropped modulator (bipolar with exactly Shift and Alt held). */
    void itemDropped (const SourceDetails&) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    /** Previews of a macro knob's value on this knob's label, and re-evaluation after a preset load. */
    void messageReceived (const QVXMessage*) override;
    void modulatorsHighlightStateChanged() override { updateDisplayedModulators(); }

    /** Selects this macro knob's modulator in the modulation matrix with the container's area in
        editor coordinates and, as its outline, the ellipse inscribed in the knob's area (both scaled
        by the editor's scale factor). */
    void setSelectedMacro();
    /** Selects the parameter in the modulation matrix with the container's and the knob's areas in
        editor coordinates, adjusted per style. */
    void setSelectedModMatrixParameter();
    /** The parameter menu's "View in Mod Matrix": setSelectedMacro for a macro knob, else
        setSelectedModMatrixParameter. */
    bool selectInModulationMatrix() override;

    /** 0 or more makes the container a macro knob of that modulator; -1 (the default) does not. */
    void setMacroModulatorIndex (int index) noexcept { macroModulatorIndex = index; }
    int getMacroModulatorIndex() const noexcept { return macroModulatorIndex; }
    /** True while the name label shows a value previewed by a macro knob. */
    bool isShowingModulationPreview() const noexcept { return modulationPreview; }

    QVXParameterKnob& getKnob() noexcept { return knob; }
    QVXParameterLabel& getNameLabel() noexcept { return *nameLabel; }
    QVXPropertyLabel& getPropertyLabel() noexcept { return *propertyLabel; }
    QVXModulationSlider& getModulationSlider() noexcept { return *modulationSlider; }
    QVXModulationAssignmentDropdown& getModulationDropdown() noexcept { return *modulationDropdown; }
    bool isAnimating() const noexcept { return animating; }

    /** True while the pointer is over (or dragging) the container or a child. Reads the desktop unless
        a test sets it. */
    std::function<bool()> isPointerOverContainer;

private:
    bool _pointerIsOver() const;
    bool _isOverOrDragging (const juce::Component& component) const;
    bool _isEditingLabel() const;
    void _restoreBuffering();
    bool _isDisabled() const;
    bool _isFromKnobOrLabels (const juce::MouseEvent& e) const;
    bool _isMacroKnob() const noexcept { return macroModulatorIndex >= 0; }
    void _postMacroMessage (const juce::String& id);
    void _post (const juce::String& id);
    void _handleModulationMatrixClick (const juce::MouseEvent& e);
    juce::Rectangle<float> _getKnobBoundsInEditor (bool scaled) const;

    QVXParameterKnob knob;
    std::unique_ptr<QVXPropertyLabel> propertyLabel;
    std::unique_ptr<QVXParameterLabel> nameLabel;
    std::unique_ptr<QVXModulationSlider> modulationSlider;
    std::unique_ptr<QVXModulationAssignmentDropdown> modulationDropdown;
    QVXParameterKnobStyle knobStyle = RotaryGear;
    bool animating = false;
    int macroModulatorIndex = -1;
    QVXModulationSlider* hoveredDepthSlider = nullptr;
    bool modulationPreview = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXKnobContainer)
};
