#pragma once

#include "framework/ui/controls/QVXKnobLayerGroupBase.h"
#include "framework/ui/controls/QVXParameterControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class QVXKnobContainer;

/** The normalised and live values the animated layers of a knob last painted. */
struct QVXPaintableState
{
    float value = -1.0f;
    float liveValue = -1.0f;
};

/** The value-editing part of a knob container: a slider in the units of the bound parameter's current
    mapping that writes the parameter (normalised, with host notification, inside one change gesture per
    drag, double-click reset or wheel step) and follows it except while a button is held on it. Its look
    is the layer group of its knob style, its only child. Message thread. */
class QVXParameterKnob : public juce::Slider,
                         public juce::Slider::Listener,
                         public QVXParameterControlBase
{
public:
    explicit QVXParameterKnob (QVXProcessorInterface* processorInterface);
    ~QVXParameterKnob() override;

    /** Builds the layer group of the style (0 to 13), replacing the previous one, and takes its drag
        type and knob bounds. */
    void setKnobStyle (QVXParameterKnobStyle style);
    QVXParameterKnobStyle getKnobStyle() const noexcept { return knobStyle; }
    QVXKnobLayerGroupBase* getLayerGroup() const noexcept { return layerGroup.get(); }

    /** Repaints the animated layers when the parameter's value or live value moved since they last
        painted. Called once per frame by the container while the live value moves. */
    void repaintAnimatedComponents();
    const QVXPaintableState& getPaintableState() const noexcept { return paintableState; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void connectedParameterChanged() override;
    void updateParameterMapping() override;
    void updateFromParameter (float normalisedValue, float mappedValue) override;
    void updateDisplayedModulators() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** True while a pointer with a button held is over the knob. Reads the desktop's pointer sources
        unless a test sets it. */
    std::function<bool (const QVXParameterKnob&)> isHeldByPointer;

    /** The container that holds the knob (null for a knob on its own). */
    QVXKnobContainer* owner = nullptr;

private:
    bool _isHeldByPointer() const;
    void _write (QVXParameter& bound, float normalisedValue);

    QVXPaintableState paintableState;
    std::unique_ptr<QVXKnobLayerGroupBase> layerGroup;
    QVXParameterKnobStyle knobStyle = RotaryGear;
    int clicksHandled = 0;      // counts the pointer presses and double-clicks the knob has handled
    int clickInProgress = 0;    // the press or double-click being handled, 0 between them
    int clickOfGesture = 0;     // the one the open gesture began in, 0 for none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXParameterKnob)
};
