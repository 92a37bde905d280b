/*
 * Provides the common ground of the layered knob looks: a group sizes and repaints a stack of
 * layers together, and each layer reads value and parameter through the knob it was built for. The
 * QVXKnobModulation functions combine the modulator number, taken from the container's slider or
 * the highlight state, with the graph's connections to tell a look what to draw. They treat a
 * negative modulator as none and a null processor interface as nothing connected.
 */
#include "framework/ui/controls/QVXKnobLayerGroupBase.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/parameters/QVXModulationHighlightState.h"
#include "framework/parameters/QVXModulationManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXModulationSlider.h"
#include "framework/ui/controls/QVXParameterKnob.h"

QVXKnobLayerGroupBase::QVXKnobLayerGroupBase()
{
    setInterceptsMouseClicks (false, false);
}

void QVXKnobLayerGroupBase::resized()
{
    // addLayer sets no bounds, so a layer added after this call waits for the next resize to get
    // its area.
    for (auto& layer : layers)
        layer->setBounds (getLocalBounds());
}

void QVXKnobLayerGroupBase::repaintEveryLayer()
{
    for (auto& layer : layers)
        layer->repaint();
}

//==============================================================================
QVXKnobLayerBase::QVXKnobLayerBase (QVXParameterKnob* owner)
    : QVXComponent (owner->getParameterProcessorInterface()), knob (owner)
{
    // The owner is dereferenced while the base is built and then kept as a raw pointer, so it must
    // be non-null and outlive the layer.
    setInterceptsMouseClicks (false, false);
}

float QVXKnobLayerBase::getKnobProportion() const
{
    return (float) knob->valueToProportionOfLength (knob->getValue());
}

QVXParameter* QVXKnobLayerBase::getBoundParameter() const
{
    return knob->isConnected() ? knob->getParameter() : nullptr;
}

//==============================================================================
int QVXKnobModulation::getShownConnection (const QVXParameterKnob& knob)
{
    if (knob.owner == nullptr)
        return -1;
    return knob.owner->getModulationSlider().modulatorIndex;
}

bool QVXKnobModulation::connectionExists (QVXProcessorInterface* processorInterface, const QVXParameter& parameter, int modulatorIndex)
{
    if (modulatorIndex < 0 || ! parameter.description.isModulatable || processorInterface == nullptr)
        return false;
    auto* graph = processorInterface->getAudioGraphManagerInterface();
    // Every modulator has its own input channel on the parameter's node, counted from the base:
    // with a base of 8, modulator 2 arrives at channel 10.
    return graph != nullptr
        && graph->connectionExists (-1, 0, parameter.description.nodeId, parameter.description.modulationChannelBase + modulatorIndex);
}

bool QVXKnobModulation::isDepthModulated (QVXProcessorInterface* processorInterface, const QVXParameter& parameter, int modulatorIndex)
{
    if (modulatorIndex < 0 || ! parameter.description.isModulatable || processorInterface == nullptr)
        return false;
    auto* graph = processorInterface->getAudioGraphManagerInterface();
    return graph != nullptr
        && graph->destinationContainsAnyConnections (parameter.description.nodeId, parameter.description.modulationChannelBase + modulatorIndex);
}

int QVXKnobModulation::getShownModulator (QVXProcessorInterface* processorInterface)
{
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    if (manager == nullptr)
        return -1;
    auto& highlight = manager->getHighlightState();
    // Modulator 0 is a valid selection, so only a negative one falls back to the default, which
    // may be negative too.
    return highlight.getSelectedModulator() >= 0 ? highlight.getSelectedModulator() : highlight.getDefaultModulator();
}

std::pair<juce::Colour, juce::Colour> QVXKnobModulation::getColourPair (QVXProcessorInterface* processorInterface, bool bypassed, bool selected)
{
    namespace Colors = QVXInterfaceDefines::Colors;
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    const std::array<juce::Colour, 6> fallback { Colors::YELLOW_100, Colors::YELLOW_200, Colors::PURPS_200,
                                                 Colors::BLUE_300, Colors::MONO_300, Colors::MONO_400 };
    const auto& colours = manager != nullptr ? manager->modulationColours : fallback;
    // The six colours form three pairs, starting at 0 for selected, 2 for unselected and 4 for
    // bypassed. Bypass outranks selection, so a bypassed connection looks the same whether
    // selected or not.
    const size_t first = bypassed ? 4 : (selected ? 0 : 2);
    return { colours[first], colours[first + 1] };
}
