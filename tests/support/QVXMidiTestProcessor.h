#pragma once

#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXNodeHandler_Parameters.h"
#include "framework/graph/QuorvelAudioProcessorGraph.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/processor/QVXProcessorBase.h"
#include "product/TovrenProductIdentity.h"
#include "tests/support/QVXInertTestNode.h"

#include <atomic>
#include <vector>

/** A product node that takes MIDI: it logs each event it receives, as its first data byte pair and
    its time in samples of the graph's rate since the node last started counting, and sends every
    note-on on unchanged (MIDI through). The log is reserved up front, so the audio thread never
    allocates for it; reading it is for the audio thread's owner while no block runs. */
class QVXMidiTestNode : public QVXInertTestNode
{
public:
    struct Event
    {
        juce::int64 time;
        int id;   // note number x 128 + velocity
    };

    static constexpr std::size_t logCapacity = 1 << 16;

    explicit QVXMidiTestNode (QVXProcessorInterface* services) : QVXInertTestNode (services)
    {
        received.reserve (logCapacity);
    }

    using QVXInertTestNode::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto metadata : midi)
            if (metadata.numBytes == 3 && received.size() < logCapacity)
                received.push_back ({ samplesSeen + metadata.samplePosition, metadata.data[1] * 128 + metadata.data[2] });

        samplesSeen += buffer.getNumSamples();   // the events themselves stay in the buffer: MIDI through
    }

    /** While no prepare runs: the node's next prepare signals prepareEntered, then waits for
        prepareReleased (30 s at most), so a test can run a block while the processor re-prepares. */
    void holdNextPrepare() noexcept { holdPrepare.store (true); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        QVXInertTestNode::prepareToPlay (sampleRate, samplesPerBlock);

        if (holdPrepare.exchange (false))
        {
            prepareEntered.signal();
            prepareReleased.wait (30000);
        }
    }

    std::vector<Event> received;
    juce::int64 samplesSeen = 0;
    juce::WaitableEvent prepareEntered, prepareReleased;

private:
    std::atomic<bool> holdPrepare { false };
};

/** The processor base with QVXMidiTestNode as its product, the node's parameter slots bound as the
    product binds them, and MIDI wired from the graph's MIDI input through the node to its MIDI
    output (the product leaves those nodes unconnected). Build and destroy it on the message thread. */
class QVXMidiTestProcessor : public QVXProcessorBase
{
public:
    QVXMidiTestProcessor() : QVXProcessorBase ({ tovrenProductIdentity, createNode, bindAndWire }) {}
    ~QVXMidiTestProcessor() override { stopJobsBeforeDestruction(); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    QVXMidiTestNode& getMidiNode()
    {
        return *static_cast<QVXMidiTestNode*> (getAudioGraphManagerInterface()->getNodeProcessor (3));
    }

private:
    static std::unique_ptr<QVXProcessorNodeBase> createNode (QVXProcessorInterface& instance, int)
    {
        return std::make_unique<QVXMidiTestNode> (&instance);
    }

    static void bindAndWire (QVXProcessorNodeBase& node, QVXProcessorInterface& instance)
    {
        QVXNodeHandler_Parameters::ModulationIdentifierCaches caches;
        auto* parameters = instance.getParameterManagerInterface();
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
            node.getParameterHandler().setParameterPointer (i, parameters->getParameterForID (i), caches);

        constexpr auto midiChannel = Quorvel::AudioProcessorGraph::midiChannelIndex;
        auto* graph = instance.getAudioGraphManagerInterface();
        graph->createAndAddConnection (2, midiChannel, 3, midiChannel, false);
        graph->createAndAddConnection (3, midiChannel, 5, midiChannel, false);
    }
};
