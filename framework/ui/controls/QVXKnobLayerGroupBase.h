#pragma once

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QVXParameterKnob;
class QVXParameter;

/** The look of a parameter knob, 0 to 13: six rotary knobs, then eight linear and meter sliders. */
enum QVXParameterKnobStyle : int
{
    RotaryMacroSmall = 0,
    RotaryMacroLarge,
    RotaryMacroMini,
    RotaryGear,
    RotaryLightSteelMini,
    RotaryDarkSteelMini,
    SliderHorizontalSmall,
    SliderVerticalSmall,
    SliderVerticalMini,
    SliderHorizontalLarge,
    SliderHorizontalMeterLarge,
    SliderVerticalMeterLarge,
    SliderHorizontalTiny,
    SliderHorizontalDryWet,
    NumKnobStyles
};

/** The layered look of one parameter knob: a child filling the knob that owns its paint layers and
    answers the knob container's geometry and label questions. Takes no clicks, so every click reaches
    the knob underneath. Message thread. */
class QVXKnobLayerGroupBase : public juce::Component
{
public:
    QVXKnobLayerGroupBase();
    ~QVXKnobLayerGroupBase() override = default;

    /** Repaints the layers that follow the live (modulated) value. */
    virtual void repaintAnimatedLayers() = 0;
    virtual void repaintAllLayers() = 0;
    virtual juce::Slider::SliderStyle getDragType() { return juce::Slider::LinearVertical; }
    /** Only width and height are used. */
    virtual juce::Rectangle<int> getKnobContainerSize() = 0;
    virtual juce::Rectangle<int> getParameterKnobBounds() = 0;
    virtual juce::Rectangle<int> getModSliderBounds() = 0;
    virtual juce::Rectangle<int> getModDropdownBounds() = 0;
    virtual juce::Colour getLabelColorDark() const { return QVXInterfaceDefines::Colors::MONO_600; }
    virtual juce::Colour getLabelColorLight() const { return QVXInterfaceDefines::Colors::MONO_100; }
    virtual bool hasFixedSize() { return true; }
    virtual bool shouldBufferToImage() { return true; }
    virtual bool hasLabel() { return true; }
    virtual float getLabelWidth() { return 0.8f; }
    /** The label's top; 0 puts the label at the container's bottom. */
    virtual int getLabelY() { return 0; }
    virtual juce::Font getLabelFont() { return QVXInterfaceDefines::Fonts::INTERTEXT_SM; }
    virtual juce::Justification getLabelJustification() { return juce::Justification (20); }
    /** 0 centres the label in the container, 1 under the knob, other values put it at x 0. */
    virtual int getLabelLayout() { return 0; }

    /** Every layer gets the group's whole area. */
    void resized() override;

    /** Adds a layer as a visible child above the ones added so far; the group owns it. */
    template <typename Layer>
    Layer* addLayer (std::unique_ptr<Layer> layer)
    {
        auto* raw = layer.get();
        addAndMakeVisible (*raw);
        layers.push_back (std::move (layer));
        return raw;
    }

    /** Layers in drawing order (first drawn first). */
    const std::vector<std::unique_ptr<juce::Component>>& getLayers() const noexcept { return layers; }

protected:
    void repaintEveryLayer();

private:
    std::vector<std::unique_ptr<juce::Component>> layers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXKnobLayerGroupBase)
};

/** One paint layer of a knob look; reads what it draws from its knob. Takes no clicks. Message thread. */
class QVXKnobLayerBase : public QVXComponent
{
public:
    explicit QVXKnobLayerBase (QVXParameterKnob* owner);
    ~QVXKnobLayerBase() override = default;

    QVXParameterKnob* getKnob() const noexcept { return knob; }

protected:
    /** The knob's value as a proportion of its range, narrowed to float. */
    float getKnobProportion() const;
    /** The bound parameter, null while the knob is unbound. */
    QVXParameter* getBoundParameter() const;

    QVXParameterKnob* knob = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXKnobLayerBase)
};

/** What the modulation looks read about the connection the knob container shows. Message thread. */
namespace QVXKnobModulation
{
/** The modulator index the container's depth slider shows; -1 without container or connection. */
int getShownConnection (const QVXParameterKnob& knob);
/** True when the parameter is modulatable and the graph holds the connection of modulator m. */
bool connectionExists (QVXProcessorInterface* processorInterface, const QVXParameter& parameter, int modulatorIndex);
/** True when the connection of modulator m has its depth modulated. */
bool isDepthModulated (QVXProcessorInterface* processorInterface, const QVXParameter& parameter, int modulatorIndex);
/** The highlight state's selected modulator, else its default one; -1 without a modulation manager. */
int getShownModulator (QVXProcessorInterface* processorInterface);
/** The colour pair (arc or main, track or secondary) for a connection: bypassed, selected, unselected. */
std::pair<juce::Colour, juce::Colour> getColourPair (QVXProcessorInterface* processorInterface, bool bypassed, bool selected);
} // namespace QVXKnobModulation
