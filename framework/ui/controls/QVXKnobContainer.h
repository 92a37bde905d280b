#pragma once

#include "framework/parameters/QVXModulationHighlightState.h"
#include "framework/ui/controls/QVXModulationSlider.h"
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXParameterKnob.h"
#include "framework/ui/controls/QVXParameterLabel.h"
#include "framework/ui/controls/QVXPropertyLabel.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <memory>

/** The composite control a panel places for one automatable parameter: the knob in the look of its
    style, the name label (name at rest, value under the pointer), a hidden property label and the two
    modulation controls. Right click (or Ctrl+click) opens the parameter menu, a double-click on the
    knob resets the parameter, and once per frame the knob's animated layers follow the live value.
    Message thread. */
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
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void onVBlankCallback() override;
    void updateParameterMapping() override {}
    void updateFromParameter (float, float) override;
    /** Modulation display of the shown connection: nothing until modulators exist. */
    void updateDisplayedModulators() override {}
    void connectedParameterChanged() override;
    bool isInterestedInDragSource (const SourceDetails&) override { return false; }
    void itemDropped (const SourceDetails&) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    void messageReceived (const QVXMessage*) override {}
    void modulatorsHighlightStateChanged() override {}

    /** Selection in the modulation matrix: nothing until modulators exist. */
    void setSelectedMacro() {}
    void setSelectedModMatrixParameter() {}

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
