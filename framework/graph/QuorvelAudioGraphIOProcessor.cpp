/*
 * Moves audio and MIDI between a graph's render sequence and the nodes standing for its inputs and
 * outputs. The type fixed at construction decides the direction: input nodes fill their own
 * buffers from the sequence, output nodes add theirs to it. setParentGraph has to come first,
 * since it supplies the channel counts and processBlock does nothing without a graph.
 */
#include "framework/graph/QuorvelAudioGraphIOProcessor.h"

#include "framework/graph/QuorvelGraphRenderSequence.h"

namespace Quorvel
{
juce::AudioProcessor::BusesProperties AudioProcessorGraph::AudioGraphIOProcessor::_busesForType (IODeviceType deviceType)
{
    // Audio input nodes only produce audio and audio output nodes only take it; the MIDI nodes have
    // no audio at all. The counts follow the graph once the node is given its graph.
    if (deviceType == audioInputNode)
        return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    if (deviceType == audioOutputNode)
        return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true);
    return {};
}

// _busesForType is static and takes the argument because the base class is constructed before the
// type member is set.
AudioProcessorGraph::AudioGraphIOProcessor::AudioGraphIOProcessor (IODeviceType deviceType)
    : juce::AudioPluginInstance (_busesForType (deviceType)),
      type (deviceType)
{
}

AudioProcessorGraph::AudioGraphIOProcessor::~AudioGraphIOProcessor() = default;

const juce::String AudioProcessorGraph::AudioGraphIOProcessor::getName() const
{
    switch (type)
    {
        case audioInputNode:  return "Audio Input";
        case audioOutputNode: return "Audio Output";
        case midiInputNode:   return "MIDI Input";
        case midiOutputNode:  return "MIDI Output";
        default:              return {};
    }
}

void AudioProcessorGraph::AudioGraphIOProcessor::setParentGraph (AudioProcessorGraph* newGraph)
{
    // Passing null only detaches the node; its last channel counts stay.
    graph = newGraph;

    if (graph == nullptr)
        return;

    // The sides are crossed: what the graph takes in, its input node gives out. For a graph with 2
    // inputs and 6 outputs, the audio input node gets 0 in and 2 out, the audio output node 6 in
    // and 0 out, and MIDI nodes 0 and 0.
    const auto ins = type == audioOutputNode ? graph->getTotalNumOutputChannels() : 0;
    const auto outs = type == audioInputNode ? graph->getTotalNumInputChannels() : 0;
    setPlayConfigDetails (ins, outs, getSampleRate(), getBlockSize());
    updateHostDisplay();
}

void AudioProcessorGraph::AudioGraphIOProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.category = "I/O devices";
    d.pluginFormatName = "Internal";
    d.manufacturerName = "JUCE";
    d.version = "1.0";
    d.isInstrument = false;
    // The id is a hash of the name, so changing a string in getName also changes the id.
    d.uniqueId = d.deprecatedUid = d.name.hashCode();

    d.numInputChannels = getTotalNumInputChannels();
    if (type == audioOutputNode && graph != nullptr)
        d.numInputChannels = graph->getTotalNumInputChannels();

    d.numOutputChannels = getTotalNumOutputChannels();
    if (type == audioInputNode && graph != nullptr)
        d.numOutputChannels = graph->getTotalNumOutputChannels();
}

void AudioProcessorGraph::AudioGraphIOProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (graph == nullptr)
        return;

    auto* sequence = graph->getCurrentRenderSequence();
    if (sequence == nullptr)
        return;

    const auto numSamples = buffer.getNumSamples();

    switch (type)
    {
        case audioInputNode:
            // Only channels present on both sides are copied. With 4 channels here and 2 in the
            // input, i runs 1, 0, and channels 2 and 3 keep what they held.
            if (auto* input = sequence->getCurrentInputBuffer())
                for (int i = juce::jmin (buffer.getNumChannels(), input->getNumChannels()); --i >= 0;)
                    buffer.copyFrom (i, 0, *input, i, 0, numSamples);
            break;

        case audioOutputNode:
        {
            auto& output = sequence->getCurrentOutputBuffer();
            // Adds instead of copying, so several output nodes in one graph are mixed rather than
            // the last one winning.
            for (int i = juce::jmin (buffer.getNumChannels(), output.getNumChannels()); --i >= 0;)
                output.addFrom (i, 0, buffer, i, 0, numSamples);
            break;
        }

        case midiInputNode:
            // The length comes from the audio buffer even though this node has no audio channels.
            // For 512 samples, events at positions 0 to 511 are taken, and the offset of 0 keeps
            // their timing.
            if (auto* input = sequence->getCurrentMidiInputBuffer())
                midi.addEvents (*input, 0, numSamples, 0);
            break;

        case midiOutputNode:
            sequence->getCurrentMidiOutputBuffer().addEvents (midi, 0, numSamples, 0);
            break;

        default:
            break;
    }
}

} // namespace Quorvel
