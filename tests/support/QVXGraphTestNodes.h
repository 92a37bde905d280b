#pragma once

#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/graph/QuorvelAudioProcessorGraph.h"
#include "tests/support/QVXPlainTestProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** A simple graph node for tests: passes audio through, delayed by `latency` samples (and reports that
    latency), passes MIDI through undelayed, and counts every call. Counters are atomics: the audio
    thread writes them while the test reads. */
class QVXGraphTestNode : public QVXPlainTestProcessor
{
public:
    struct Options
    {
        int ins = 2;
        int outs = 2;
        int latency = 0;
        bool midiIn = true;
        bool midiOut = true;
        bool withBypassParameter = false;
        float gain = 1.0f;
    };

    QVXGraphTestNode() : QVXGraphTestNode (Options()) {}

    explicit QVXGraphTestNode (Options o)
        : QVXPlainTestProcessor (_buses (o)),
          options (o)
    {
        setLatencySamples (o.latency);
        if (o.withBypassParameter)
        {
            auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
            bypassParameter = parameter.get();
            addParameter (parameter.release());
        }
    }

    const juce::String getName() const override { return "Test Node"; }

    void prepareToPlay (double, int) override
    {
        ++numPrepares;
        lines.assign (static_cast<size_t> (juce::jmax (options.ins, options.outs)),
                      std::vector<float> (static_cast<size_t> (options.latency + 1), 0.0f));
        linePosition = 0;
    }

    void releaseResources() override { ++numReleases; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++numBlocks;
        lastBlockSize.store (buffer.getNumSamples());
        for (const auto metadata : midi)
            if (numMidiSeen < static_cast<int> (midiPositionsSeen.size()))
                midiPositionsSeen[static_cast<size_t> (numMidiSeen++)] = metadata.samplePosition;

        if (options.gain != 1.0f)
            buffer.applyGain (options.gain);

        if (options.latency <= 0)
            return;

        // A plain delay line: output sample n is input sample n - latency.
        const auto length = options.latency + 1;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto readPosition = (linePosition + 1) % length;
            for (int ch = 0; ch < juce::jmin (buffer.getNumChannels(), static_cast<int> (lines.size())); ++ch)
            {
                auto& line = lines[static_cast<size_t> (ch)];
                line[static_cast<size_t> (linePosition)] = buffer.getSample (ch, i);
                buffer.setSample (ch, i, line[static_cast<size_t> (readPosition)]);
            }
            linePosition = readPosition;
        }
    }
    using juce::AudioProcessor::processBlock;

    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++numBypassedBlocks; }
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    bool acceptsMidi() const override { return options.midiIn; }
    bool producesMidi() const override { return options.midiOut; }

    const Options options;
    juce::AudioParameterBool* bypassParameter = nullptr;

    std::atomic<int> numPrepares { 0 }, numReleases { 0 }, numBlocks { 0 }, numBypassedBlocks { 0 };
    std::atomic<int> lastBlockSize { 0 };
    std::array<int, 16> midiPositionsSeen {};
    int numMidiSeen = 0;

private:
    static BusesProperties _buses (const Options& o)
    {
        BusesProperties buses;
        if (o.ins > 0)
            buses = buses.withInput ("Inputs", juce::AudioChannelSet::canonicalChannelSet (o.ins), true);
        if (o.outs > 0)
            buses = buses.withOutput ("Outputs", juce::AudioChannelSet::canonicalChannelSet (o.outs), true);
        return buses;
    }

    std::vector<std::vector<float>> lines;
    int linePosition = 0;
};

/** A test node whose next prepare, once asked to hold, waits until let go: a writer kept at work on
    the node for as long as a test needs. Halves what it is given, so a block that passed it by comes
    out as its input. */
class QVXHeldPrepareNode : public QVXGraphTestNode
{
public:
    QVXHeldPrepareNode() : QVXGraphTestNode (Options { 2, 2, 0, true, true, false, 0.5f }) {}

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        if (holdNextPrepare.exchange (false))
        {
            inPrepare.signal();
            letGo.wait (10000);   // a bound, so a failing test ends
        }
        QVXGraphTestNode::prepareToPlay (sampleRate, samplesPerBlock);
    }

    std::atomic<bool> holdNextPrepare { false };
    juce::WaitableEvent inPrepare, letGo;
};

/** The engine with the raw connection records exposed, so its tests need no graph manager. */
class QVXTestGraph : public Quorvel::AudioProcessorGraph
{
public:
    using IO = Quorvel::AudioProcessorGraph::AudioGraphIOProcessor;

    /** Message thread. Connects without validation; rebuilds when allowed. */
    void connect (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel)
    {
        auto* source = getNodeForId (static_cast<NodeID> (sourceNode));
        auto* destination = getNodeForId (static_cast<NodeID> (destinationNode));
        jassert (source != nullptr && destination != nullptr);
        _addConnectionRecord (*source, *destination,
                              { { source->nodeID, sourceChannel }, { destination->nodeID, destinationChannel } });
        requestRebuild();
    }

    void suspendRebuilds (bool suspend) { rebuildSuspensionCount += suspend ? -1 : 1; }

    /** Any thread: releases the node, or prepares it at the settings of the last prepare, as the
        graph manager's bypass switch does. */
    void releaseNode (int nodeId) { _releaseNode (*getNodeForId (static_cast<NodeID> (nodeId))); }
    void prepareNode (int nodeId) { _prepareNodeAtCurrentSettings (*getNodeForId (static_cast<NodeID> (nodeId))); }

    /** Message thread. Nodes 1 audio in, 2 MIDI in, 3 the given node, 4 audio out, 5 MIDI out; stereo
        1 -> 3 -> 4. Returns node 3's processor. */
    template <typename NodeType = QVXGraphTestNode>
    NodeType* addProductTopology (std::unique_ptr<NodeType> middle = std::make_unique<NodeType>())
    {
        setPlayConfigDetails (2, 2, 44100.0, 512);
        auto* processor = middle.get();
        addNode (std::make_unique<IO> (IO::audioInputNode), 1);
        addNode (std::make_unique<IO> (IO::midiInputNode), 2);
        addNode (std::move (middle), 3);
        addNode (std::make_unique<IO> (IO::audioOutputNode), 4);
        addNode (std::make_unique<IO> (IO::midiOutputNode), 5);
        connect (1, 0, 3, 0);
        connect (1, 1, 3, 1);
        connect (3, 0, 4, 0);
        connect (3, 1, 4, 1);
        return processor;
    }
};
