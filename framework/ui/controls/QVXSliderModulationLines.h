#pragma once

#include "framework/ui/controls/QVXKnobLayerGroupBase.h"

/** The layer of every linear look that shows the bound parameter's value as a fill of the track and
    the amount (and depth range) of the modulation connection the knob container shows. Message thread. */
class QVXSliderModulationLines : public QVXKnobLayerBase
{
public:
    explicit QVXSliderModulationLines (QVXParameterKnob* owner);

    void paint (juce::Graphics& g) override;
    /** The amount bar of one connection in colour; an empty clipShape receives the bar's outline. */
    void paintModulationAmount (juce::Graphics& g, int modulatorIndex, juce::Colour colour, juce::Path& clipShape);

    juce::Rectangle<float> trackBounds;
    float lineThickness = 0.0f;
    float cornerSize = 1.0f;
    float clipCornerSize = 0.0f;
    float valuePosition = 0.0f;
    bool clipToRectangle = false;
    bool sideBar = false;
    bool centred = true;
    bool roundedValueFill = true;
    juce::Colour valueFillColour = QVXInterfaceDefines::Colors::MONO_800;

private:
    /** Saves the state and reduces the clip to the slider's area; the caller restores it. */
    void _clipToSliderBounds (juce::Graphics& g);
    /** The bar from proportion start over the signed length fraction. */
    juce::Rectangle<float> _barFor (float start, float length) const;
};
