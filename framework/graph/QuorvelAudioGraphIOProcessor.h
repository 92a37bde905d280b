#pragma once

#include "framework/graph/QuorvelAudioProcessorGraph.h"

namespace Quorvel
{
/** The processor of the graph's input and output nodes: the bridge between the host buffers handed to
    the render sequence and the sequence's own buffers. It only runs from within a block of its graph. */
class AudioProcessorGraph::AudioGraphIOProcessor : public juce::AudioPluginInstance
{
public:
    enum IODeviceType
    {
        audioInputNode = 0,
        audioOutputNode = 1,
        midiInputNode = 2,
        midiOutputNode = 3
    };

    explicit AudioGraphIOProcessor (IODeviceType type);
    ~AudioGraphIOProcessor() override;

    IODeviceType getType() const noexcept { return type; }
    AudioProcessorGraph* getParentGraph() const noexcept { return graph; }

    /** Message thread (or the rebuild). Stores the graph and, when it is not null, takes the channel
        counts of the type from it and tells the processor listeners. */
    void setParentGraph (AudioProcessorGraph* newGraph);

    bool isInput() const noexcept { return type == audioInputNode || type == midiInputNode; }
    bool isOutput() const noexcept { return type == audioOutputNode || type == midiOutputNode; }

    const juce::String getName() const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    /** Audio thread, inside the graph's block. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return type == midiOutputNode; }
    bool producesMidi() const override { return type == midiInputNode; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static BusesProperties _busesForType (IODeviceType type);

    const IODeviceType type;
    AudioProcessorGraph* graph = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioGraphIOProcessor)
};

} // namespace Quorvel
