#include "tests/support/QVXGraphTestNodes.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>


namespace
{
using Graph = Quorvel::AudioProcessorGraph;

/** A graph that calls onBuildStarting where a rebuild has read the rate it prepares nodes at and has
    not prepared them yet, so a test can interleave it with a prepare on another thread. */
class InterleavingGraph : public QVXTestGraph
{
public:
    std::function<void (double sampleRate)> onBuildStarting;

protected:
    void renderSequenceBuildStarting (double sampleRate, int) override
    {
        if (onBuildStarting)
            onBuildStarting (sampleRate);
    }
};

/** Makes the product topology around a new NodeType on the message thread, where a graph's rebuilds
    are delivered, and prepares it for blocks of 128 at 44.1 kHz; false when that did not end. */
template <typename NodeType>
bool makePreparedOnMessageThread (std::unique_ptr<QVXTestGraph>& graph, NodeType*& middle)
{
    return QVXTestMessageThread::get().run ([&]
    {
        graph = std::make_unique<QVXTestGraph>();
        middle = graph->addProductTopology (std::make_unique<NodeType>());
        graph->prepareToPlay (44100.0, 128);
    });
}

/** Runs `total` samples of `input` through the graph in blocks of `blockSize`, returning the output. */
juce::AudioBuffer<float> render (Graph& graph, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        midi.clear();
        graph.processBlock (block, midi);
    }
    return output;
}
} // namespace

TEST (QuorvelAudioProcessorGraphTest, ProductTopologyBuildsTheEightOperations)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        graph.addProductTopology();
        graph.prepareToPlay (44100.0, 256);

        const juce::StringArray expected { "process 1 [1, 2] midi 1", "clear midi 1", "process 2 [0] midi 1",
                                           "clear midi 1", "process 3 [1, 2] midi 1", "process 4 [1, 2] midi 1",
                                           "clear midi 1", "process 5 [0] midi 1" };
        EXPECT_EQ (graph.describeRenderSequence().joinIntoString ("; "), expected.joinIntoString ("; "));
        EXPECT_EQ (graph.getLatencySamples(), 0);
        EXPECT_TRUE (graph.wasRebuilt());
    });
}

TEST (QuorvelAudioProcessorGraphTest, PassesAudioBitExactWhateverTheHostBlockSize)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        auto* middle = graph.addProductTopology();
        graph.prepareToPlay (44100.0, 256);
        const auto input = qvxMakeNoise (2, 4000, 1234);

        for (const int blockSize : { 1, 17, 256, 333, 1024, 4000 })
        {
            SCOPED_TRACE (testing::Message() << "host block " << blockSize);
            const auto output = render (graph, input, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
        // Longer host blocks reach the node in chunks of the prepared size.
        EXPECT_LE (middle->lastBlockSize.load(), 256);
    });
}

TEST (QuorvelAudioProcessorGraphTest, SplitsLongBlocksAndKeepsMidiPositions)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        graph.setPlayConfigDetails (2, 2, 44100.0, 512);
        auto recorder = std::make_unique<QVXGraphTestNode>();
        auto* middle = recorder.get();
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::midiInputNode), 2);
        graph.addNode (std::move (recorder), 3);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 4);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::midiOutputNode), 5);
        graph.connect (2, Graph::midiChannelIndex, 3, Graph::midiChannelIndex);
        graph.connect (3, Graph::midiChannelIndex, 5, Graph::midiChannelIndex);
        graph.prepareToPlay (44100.0, 256);

        juce::AudioBuffer<float> buffer (2, 1000);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const int position : { 0, 300, 999 })
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), position);

        graph.processBlock (buffer, midi);

        EXPECT_EQ (middle->numBlocks.load(), 4);   // 256, 256, 256, 232
        ASSERT_EQ (middle->numMidiSeen, 3);
        EXPECT_EQ (middle->midiPositionsSeen[0], 0);
        EXPECT_EQ (middle->midiPositionsSeen[1], 44);
        EXPECT_EQ (middle->midiPositionsSeen[2], 231);

        std::vector<int> positionsBack;
        for (const auto metadata : midi)
            positionsBack.push_back (metadata.samplePosition);
        EXPECT_EQ (positionsBack, (std::vector<int> { 0, 300, 999 }));
    });
}

TEST (QuorvelAudioProcessorGraphTest, CompensatesLatencySoParallelPathsArriveAligned)
{
    qvxOnMessageThread ([]
    {
        constexpr int latency = 100;
        QVXTestGraph graph;
        graph.setPlayConfigDetails (1, 1, 44100.0, 512);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        QVXGraphTestNode::Options slowOptions;
        slowOptions.ins = slowOptions.outs = 1;
        slowOptions.latency = latency;
        graph.addNode (std::make_unique<QVXGraphTestNode> (slowOptions), 2);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 3);
        graph.connect (1, 0, 2, 0);
        graph.connect (2, 0, 3, 0);
        graph.connect (1, 0, 3, 0);   // the direct path, which must be delayed to match
        graph.prepareToPlay (44100.0, 64);

        EXPECT_EQ (graph.getLatencySamples(), latency);
        // The direct path's buffer is delayed, then summed into the slow path's.
        EXPECT_TRUE (graph.describeRenderSequence().contains ("delay 1 by 100"));
        EXPECT_TRUE (graph.describeRenderSequence().contains ("add 1 -> 2"));

        for (const int blockSize : { 1, 64, 333 })
        {
            SCOPED_TRACE (testing::Message() << "host block " << blockSize);
            graph.prepareToPlay (44100.0, 64);   // same settings: rebuilds, which restarts the delays from silence
            juce::AudioBuffer<float> impulse (1, 400);
            impulse.clear();
            impulse.setSample (0, 10, 1.0f);
            const auto output = render (graph, impulse, blockSize);
            for (int i = 0; i < 400; ++i)
                ASSERT_EQ (output.getSample (0, i), i == 10 + latency ? 2.0f : 0.0f) << "sample " << i;
        }
    });
}

TEST (QuorvelAudioProcessorGraphTest, FanOutAndMixingKeepEverySignalIntact)
{
    qvxOnMessageThread ([]
    {
        // The input feeds an inverter and, directly, the output: the inverter must work on a copy,
        // or the direct path would read the inverted signal. A second output channel sums three
        // parallel pass-through nodes.
        QVXTestGraph graph;
        graph.setPlayConfigDetails (1, 2, 44100.0, 512);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        QVXGraphTestNode::Options mono;
        mono.ins = mono.outs = 1;
        auto inverterOptions = mono;
        inverterOptions.gain = -1.0f;
        graph.addNode (std::make_unique<QVXGraphTestNode> (inverterOptions), 2);
        graph.addNode (std::make_unique<QVXGraphTestNode> (mono), 3);
        graph.addNode (std::make_unique<QVXGraphTestNode> (mono), 4);
        graph.addNode (std::make_unique<QVXGraphTestNode> (mono), 5);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 6);
        graph.connect (1, 0, 2, 0);
        graph.connect (2, 0, 6, 0);
        graph.connect (1, 0, 6, 0);
        for (const int node : { 3, 4, 5 })
        {
            graph.connect (1, 0, node, 0);
            graph.connect (node, 0, 6, 1);
        }
        graph.prepareToPlay (44100.0, 128);

        const auto input = qvxMakeNoise (1, 128, 21);
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.copyFrom (0, 0, input, 0, 0, 128);
        buffer.copyFrom (1, 0, input, 0, 0, 128);
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi);

        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), 0.0f) << "sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), 3.0f * input.getSample (0, i), 1.0e-6f) << "sample " << i;
        }
    });
}

TEST (QuorvelAudioProcessorGraphTest, UnconnectedInputsReadSilence)
{
    qvxOnMessageThread ([]
    {
        // Only the left input reaches node 3; its right channel, which it also writes, must start
        // from silence rather than whatever an earlier step left in a reused buffer.
        QVXTestGraph graph;
        graph.setPlayConfigDetails (2, 2, 44100.0, 512);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        graph.addNode (std::make_unique<QVXGraphTestNode>(), 2);
        graph.addNode (std::make_unique<QVXGraphTestNode>(), 3);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 4);
        graph.connect (1, 0, 2, 0);
        graph.connect (1, 1, 2, 1);
        graph.connect (2, 0, 3, 0);
        graph.connect (3, 0, 4, 0);
        graph.connect (3, 1, 4, 1);
        graph.prepareToPlay (44100.0, 128);

        EXPECT_TRUE (graph.describeRenderSequence().joinIntoString (";").contains ("clear"));
        auto buffer = qvxMakeNoise (2, 128, 22);
        const auto input = buffer;
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (0, 5), input.getSample (0, 5));
        EXPECT_EQ (buffer.getMagnitude (1, 0, 128), 0.0f);
    });
}

TEST (QuorvelAudioProcessorGraphTest, DelaysMidiOfTheShorterPath)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        graph.setPlayConfigDetails (1, 1, 44100.0, 64);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::midiInputNode), 2);
        QVXGraphTestNode::Options slowOptions;
        slowOptions.ins = slowOptions.outs = 1;
        slowOptions.latency = 100;
        graph.addNode (std::make_unique<QVXGraphTestNode> (slowOptions), 3);
        QVXGraphTestNode::Options mixerOptions;
        mixerOptions.ins = mixerOptions.outs = 1;
        graph.addNode (std::make_unique<QVXGraphTestNode> (mixerOptions), 4);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::midiOutputNode), 5);
        graph.connect (1, 0, 3, 0);
        graph.connect (3, 0, 4, 0);
        graph.connect (2, Graph::midiChannelIndex, 4, Graph::midiChannelIndex);
        graph.connect (4, Graph::midiChannelIndex, 5, Graph::midiChannelIndex);
        graph.prepareToPlay (44100.0, 64);

        juce::AudioBuffer<float> buffer (1, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
        graph.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());

        midi.clear();
        graph.processBlock (buffer, midi);
        ASSERT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ ((*midi.begin()).samplePosition, 46);
    });
}

TEST (QuorvelAudioProcessorGraphTest, SilenceWhereNothingReachesTheOutput)
{
    {
        // Before the first prepare, realtime blocks from an audio thread are silent; their MIDI passes
        // through rather than being lost.
        QVXTestGraph graph;
        graph.addProductTopology();
        auto buffer = qvxMakeNoise (2, 128, 7);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        graph.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
        ASSERT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ ((*midi.begin()).samplePosition, 3);
    }

    qvxOnMessageThread ([]
    {
        // A host buffer wider than the graph's outputs gets silence in the extra channels.
        QVXTestGraph graph;
        graph.addProductTopology();
        juce::MidiBuffer midi;
        graph.prepareToPlay (44100.0, 128);
        auto wide = qvxMakeNoise (4, 128, 8);
        const auto original = wide;
        midi.clear();
        graph.processBlock (wide, midi);
        EXPECT_EQ (wide.getSample (1, 77), original.getSample (1, 77));
        EXPECT_EQ (wide.getMagnitude (2, 0, 128), 0.0f);
        EXPECT_EQ (wide.getMagnitude (3, 0, 128), 0.0f);
    });

    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        graph.setPlayConfigDetails (2, 2, 44100.0, 128);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 2);
        graph.prepareToPlay (44100.0, 128);
        auto buffer = qvxMakeNoise (2, 128, 9);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        graph.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
        EXPECT_TRUE (midi.isEmpty());
    });
}

TEST (QuorvelAudioProcessorGraphTest, AnOfflineBlockTheGraphIsNotReadyForPassesItsMidiThrough)
{
    // A load holds rebuilds back through a bounce: the block gives up waiting for a sequence and is
    // silent, but the notes it carried are not lost with the audio.
    std::unique_ptr<QVXTestGraph> graph;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        graph = std::make_unique<QVXTestGraph>();
        graph->addProductTopology();
        graph->suspendRebuilds (true);
        graph->prepareToPlay (44100.0, 128);
    }));
    graph->setNonRealtime (true);

    auto buffer = qvxMakeNoise (2, 128, 21);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 17);
    graph->processBlock (buffer, midi);

    EXPECT_FALSE (graph->isPrepared());
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).samplePosition, 17);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOff());

    graph->setNonRealtime (false);
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { graph.reset(); }));
}

TEST (QuorvelAudioProcessorGraphTest, OfflineBlocksBuildTheSequenceInsteadOfGoingSilent)
{
    // An offline render may arrive before any rebuild; it builds the sequence on its own thread.
    QVXTestGraph graph;
    graph.addProductTopology();
    graph.setNonRealtime (true);
    auto buffer = qvxMakeNoise (2, 300, 13);
    const auto input = buffer;
    juce::MidiBuffer midi;
    graph.processBlock (buffer, midi);
    EXPECT_TRUE (graph.isPrepared());
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i)) << "sample " << i;
}

TEST (QuorvelAudioProcessorGraphTest, BypassFollowsTheHostParameterBeforeTheNodeFlag)
{
    struct Case { bool withParameter; float parameterValue; bool flag; bool expectBypassed; };
    for (const auto c : { Case { false, 0.0f, false, false }, Case { false, 0.0f, true, true },
                          Case { true, 1.0f, false, true }, Case { true, 0.0f, true, false } })
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.withParameter << " value " << c.parameterValue
                                         << " flag " << c.flag);
        qvxOnMessageThread ([c]
        {
            QVXTestGraph graph;
            QVXGraphTestNode::Options options;
            options.withBypassParameter = c.withParameter;
            auto* middle = graph.addProductTopology (std::make_unique<QVXGraphTestNode> (options));
            graph.prepareToPlay (44100.0, 128);
            if (c.withParameter)
                static_cast<juce::AudioProcessorParameter*> (middle->bypassParameter)->setValue (c.parameterValue);
            graph.getNodeForId (3)->bypassed = c.flag;

            const auto input = qvxMakeNoise (2, 128, 3);
            auto buffer = input;
            juce::MidiBuffer midi;
            graph.processBlock (buffer, midi);

            EXPECT_EQ (middle->numBypassedBlocks.load(), c.expectBypassed ? 1 : 0);
            EXPECT_EQ (middle->numBlocks.load(), c.expectBypassed ? 0 : 1);

            // A rebuild releases a bypassed node; blocks then pass it by, as bypassed, without calling
            // the released processor, and count nothing left out.
            graph.buildRenderingSequence();
            EXPECT_EQ (graph.getNodeForId (3)->isPrepared(), ! c.expectBypassed);

            buffer = input;
            graph.processBlock (buffer, midi);
            EXPECT_EQ (middle->numBypassedBlocks.load(), c.expectBypassed ? 1 : 0);
            EXPECT_EQ (middle->numBlocks.load(), c.expectBypassed ? 0 : 2);
            EXPECT_TRUE (qvxSameSamples (buffer, input));
            EXPECT_EQ (graph.getBlocksLeavingNodesOut().total(), 0u);
        });
    }
}

TEST (QuorvelAudioProcessorGraphTest, RebuildReleasesANodeThatBecameBypassed)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        auto* middle = graph.addProductTopology();
        graph.prepareToPlay (44100.0, 128);
        ASSERT_TRUE (graph.getNodeForId (3)->isPrepared());

        graph.getNodeForId (3)->bypassed = true;
        graph.buildRenderingSequence();
        EXPECT_FALSE (graph.getNodeForId (3)->isPrepared());
        EXPECT_EQ (middle->numReleases.load(), 1);
    });
}

TEST (QuorvelAudioProcessorGraphTest, SuspendedProcessorGivesSilence)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        auto* middle = graph.addProductTopology();
        graph.prepareToPlay (44100.0, 128);
        graph.setNodeSuspended (*graph.getNodeForId (3), true);
        EXPECT_TRUE (middle->isSuspended());   // the processor's own state says so too

        auto buffer = qvxMakeNoise (2, 128, 5);
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
        EXPECT_EQ (middle->numBlocks.load(), 0);
    });
}

namespace
{
/** Holds its block until released, so a test can act while the block is in progress, and marks the
    end of its block. */
class HeldBlockNode : public QVXGraphTestNode
{
public:
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        inBlock.signal();
        release.wait (5000);
        QVXGraphTestNode::processBlock (buffer, midi);
        blockEnded.store (true);
    }
    using juce::AudioProcessor::processBlock;

    juce::WaitableEvent inBlock, release;
    std::atomic<bool> blockEnded { false };
};
} // namespace

TEST (QuorvelAudioProcessorGraphTest, SuspendingANodeWaitsForTheBlockInProgress)
{
    // A preset load suspends each node before it rewrites the node's properties: the suspension must
    // not land in the middle of the node's block, or the rest of the block runs on half-copied ones.
    // The block is held until the loader has either returned or begun to wait for it; the loader must
    // find the node's block ended when it returns.
    std::unique_ptr<QVXTestGraph> graph;
    HeldBlockNode* middle = nullptr;
    ASSERT_TRUE (makePreparedOnMessageThread (graph, middle));

    std::thread audio ([&]
    {
        auto buffer = qvxMakeNoise (2, 128, 5);
        juce::MidiBuffer midi;
        graph->processBlock (buffer, midi);
    });
    ASSERT_TRUE (middle->inBlock.wait (5000));

    const auto waitsBefore = graph->getWaitsBegun().writersForABlock;
    std::atomic<bool> suspended { false }, blockEndedFirst { false };
    std::thread loader ([&]
    {
        graph->setNodeSuspended (*graph->getNodeForId (3), true);
        blockEndedFirst.store (middle->blockEnded.load());
        suspended.store (true);
    });

    const auto loaderWaitsOrReturned = qvxWaitUntil ([&]
    {
        return graph->getWaitsBegun().writersForABlock > waitsBefore || suspended.load();
    });
    middle->release.signal();
    audio.join();
    loader.join();

    EXPECT_TRUE (loaderWaitsOrReturned);
    EXPECT_TRUE (suspended.load());
    EXPECT_TRUE (blockEndedFirst.load()) << "the suspension returned while the node's block was in progress";
    EXPECT_TRUE (graph->getNodeForId (3)->isSuspended());
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { graph.reset(); }));
}

TEST (QuorvelAudioProcessorGraphTest, AddNodeRefusesDuplicatesAndRebuildsOnlyWhenPrepared)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        auto* middle = graph.addProductTopology();
        EXPECT_FALSE (graph.wasRebuilt());   // never prepared: nothing to rebuild yet
        EXPECT_EQ (middle->numPrepares.load(), 0);

        EXPECT_EQ (graph.addNode (std::make_unique<QVXGraphTestNode>(), 3), nullptr);
        EXPECT_EQ (graph.addNode (nullptr, 6), nullptr);
        auto* orphan = graph.getNodeForId (3)->getProcessor();
        EXPECT_EQ (graph.addNode (std::unique_ptr<juce::AudioProcessor> (orphan), 6), nullptr);
        EXPECT_EQ (graph.getNodes().size(), 5);

        graph.prepareToPlay (44100.0, 128);
        EXPECT_EQ (middle->numPrepares.load(), 1);

        graph.clearRebuiltFlag();
        auto extra = std::make_unique<QVXGraphTestNode>();
        auto* extraProcessor = extra.get();
        ASSERT_NE (graph.addNode (std::move (extra), 6), nullptr);
        EXPECT_TRUE (graph.wasRebuilt());   // on the message thread the new sequence is in place on return
        EXPECT_EQ (extraProcessor->numPrepares.load(), 1);
    });
}

TEST (QuorvelAudioProcessorGraphTest, GetConnectionsIsSortedWithoutDuplicates)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        graph.setPlayConfigDetails (2, 2, 44100.0, 512);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::midiInputNode), 2);
        graph.addNode (std::make_unique<QVXGraphTestNode>(), 3);
        graph.addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 4);
        graph.connect (3, 1, 4, 1);
        graph.connect (1, 0, 3, 0);
        graph.connect (3, 0, 4, 0);
        graph.connect (1, 1, 3, 1);

        std::vector<juce::String> texts;
        for (const auto& c : graph.getConnections())
            texts.push_back (juce::String (c.source.nodeID) + ":" + juce::String (c.source.channelIndex) + "->"
                             + juce::String (c.destination.nodeID) + ":" + juce::String (c.destination.channelIndex));
        EXPECT_EQ (texts, (std::vector<juce::String> { "1:0->3:0", "1:1->3:1", "3:0->4:0", "3:1->4:1" }));
    });
}

TEST (QuorvelAudioProcessorGraphTest, PrepareReleasesNodesOnlyWhenSettingsChange)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        auto* middle = graph.addProductTopology();
        graph.prepareToPlay (44100.0, 128);
        graph.clearRebuiltFlag();

        graph.prepareToPlay (44100.0, 128);
        EXPECT_TRUE (graph.wasRebuilt());
        EXPECT_EQ (middle->numPrepares.load(), 1);
        EXPECT_EQ (middle->numReleases.load(), 0);

        graph.prepareToPlay (44100.0, 64);
        EXPECT_EQ (middle->numReleases.load(), 1);
        EXPECT_EQ (middle->numPrepares.load(), 2);
        EXPECT_EQ (middle->getBlockSize(), 64);

        graph.releaseResources();
        EXPECT_EQ (middle->numReleases.load(), 2);
        EXPECT_FALSE (graph.isPrepared());
    });
}

TEST (QuorvelAudioProcessorGraphTest, ClearOnAnEmptyGraphDoesNotRebuild)
{
    qvxOnMessageThread ([]
    {
        QVXTestGraph graph;
        graph.prepareToPlay (44100.0, 128);
        graph.clearRebuiltFlag();
        graph.clear();
        EXPECT_FALSE (graph.wasRebuilt());

        graph.addProductTopology();
        graph.clearRebuiltFlag();
        graph.clear();
        EXPECT_TRUE (graph.wasRebuilt());
        EXPECT_TRUE (graph.getConnections().empty());
        EXPECT_EQ (graph.getNodes().size(), 0);
    });
}

TEST (QuorvelAudioProcessorGraphTest, APrepareOnAHostThreadDuringARebuildLeavesEveryNodeAtTheNewRate)
{
    // The message thread's rebuild has read the old rate when a host prepares at a new one on its own
    // thread (JUCE's VST3 wrapper does, from setActive). The rebuild waits up to half a second for the
    // prepare to reach its own build; that prepare must instead wait for the rebuild to end, then
    // prepare every node again: none may stay at the old rate.
    // Made and destroyed on the message thread, as the graph manager is: a rebuild the host's thread
    // asks for is delivered there, and must not find the graph gone.
    std::unique_ptr<InterleavingGraph> made;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        made = std::make_unique<InterleavingGraph>();
        made->addProductTopology();
        made->prepareToPlay (44100.0, 256);
    }));
    auto& graph = *made;

    juce::WaitableEvent rebuildHasOldRate, prepareHasNewRate, rebuildDone;
    graph.onBuildStarting = [&] (double sampleRate)
    {
        if (sampleRate == 44100.0)
        {
            rebuildHasOldRate.signal();
            prepareHasNewRate.wait (500);
        }
        else
        {
            prepareHasNewRate.signal();
            rebuildDone.wait (5000);
        }
    };

    std::thread host ([&]
    {
        rebuildHasOldRate.wait (5000);
        graph.prepareToPlay (96000.0, 128);
    });
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { graph.buildRenderingSequence(); }));
    rebuildDone.signal();
    host.join();

    // Read where a rebuild the host's prepare asked for would run, after it.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        graph.onBuildStarting = nullptr;

        for (auto* node : graph.getNodes())
        {
            SCOPED_TRACE (testing::Message() << "node " << node->nodeID);
            EXPECT_TRUE (node->isPrepared());
            EXPECT_EQ (node->getProcessor()->getSampleRate(), 96000.0);
            EXPECT_EQ (node->getProcessor()->getBlockSize(), 128);
        }
        EXPECT_TRUE (graph.isPrepared());
        made.reset();
    }));
}

namespace
{
/** Halves what it is given, so a block that passed it by comes out as its input, and counts the calls
    that reach it while it is not prepared: from the start of its release to the end of its next
    prepare. */
class ContractNode : public QVXGraphTestNode
{
public:
    ContractNode() : QVXGraphTestNode (Options { 2, 2, 0, true, true, false, 0.5f }) {}

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        QVXGraphTestNode::prepareToPlay (sampleRate, samplesPerBlock);
        ready.store (true);
    }

    void releaseResources() override
    {
        ready.store (false);
        QVXGraphTestNode::releaseResources();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (! ready.load())
            ++callsWhileUnprepared;
        QVXGraphTestNode::processBlock (buffer, midi);
    }
    using juce::AudioProcessor::processBlock;

    void reset() override
    {
        if (! ready.load())
            ++callsWhileUnprepared;
    }

    std::atomic<bool> ready { false };
    std::atomic<int> callsWhileUnprepared { 0 };
};
} // namespace

TEST (QuorvelAudioProcessorGraphTest, NoReleasedProcessorIsCalledAndABlockThatFoundNoWriterRunsEveryNode)
{
    // A writer releases and prepares the middle node over and over while the audio thread plays, in
    // real time and in a bounce, asking for a reset of the nodes now and then as a transport jump
    // does. No block may call the processor (its block or its reset) between the start of its release
    // and the end of its next prepare. A block that started while no writer was at work runs every node,
    // since a writer that comes later waits for it; an offline block waits outside while one is at
    // work, so a bounce whose writers each finish within the wait never passes a node by for a
    // change, and has no loss to report. Every block that came out as its input (the node passed by)
    // is one the graph counted; a real-time block that passed a node by is counted only there. The
    // writer keeps each release, and each prepare after it, in place until a block that started
    // after it has ended, so blocks land in both however the threads are scheduled: each one after a
    // release passes the node by, and each one after a prepare runs it.
    struct Case
    {
        const char* name;
        bool offline;
    };

    for (const auto& mode : { Case { "real time", false }, Case { "offline", true } })
    {
        SCOPED_TRACE (mode.name);

        std::unique_ptr<QVXTestGraph> made;
        ContractNode* middle = nullptr;
        ASSERT_TRUE (makePreparedOnMessageThread (made, middle));
        auto& graph = *made;
        const auto before = graph.getBlocksLeavingNodesOut();

        // Each side goes on until both have done their share, so they overlap however the machine
        // schedules them.
        QVXOverlap overlap ({ 2000, 500 });   // blocks, changes
        int passedBy = 0;
        // Blocks started and ended by the audio side. The start count is sequentially consistent, as
        // are the graph's own block count and its count of writers at work, so a block counted after
        // the writer read the count finds the release or prepare the writer finished before.
        std::atomic<int> blocksStarted { 0 }, blocksEnded { 0 };
        std::atomic<bool> audioLeft { false };

        std::thread audio ([&]
        {
            graph.setNonRealtime (mode.offline);
            const auto input = qvxMakeNoise (2, 128, 11);
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize (2048);   // empty, with the room JUCE's VST3 wrapper reserves

            while (overlap.next (0))
            {
                if (overlap.steps (0) % 4 == 0)
                    graph.requestReset();
                buffer.makeCopyOf (input, true);
                midi.clear();
                blocksStarted.fetch_add (1);
                graph.processBlock (buffer, midi);
                blocksEnded.fetch_add (1, std::memory_order_relaxed);
                passedBy += qvxSameSamples (buffer, input) ? 1 : 0;
            }
            audioLeft.store (true);
        });

        std::thread writer ([&]
        {
            const auto waitForABlockFromHere = [&]
            {
                const auto firstBlockFromHere = blocksStarted.load();
                while (blocksEnded.load (std::memory_order_relaxed) <= firstBlockFromHere && ! audioLeft.load())
                    std::this_thread::yield();
            };

            while (overlap.next (1))
            {
                graph.releaseNode (3);
                waitForABlockFromHere();
                graph.prepareNode (3);
                waitForABlockFromHere();
            }
        });

        audio.join();
        writer.join();
        ASSERT_TRUE (overlap.overlapped());
        const auto after = graph.getBlocksLeavingNodesOut();

        EXPECT_EQ (middle->callsWhileUnprepared.load(), 0);
        EXPECT_GE (after.unprepared - before.unprepared, (juce::uint64) overlap.steps (1));
        EXPECT_GE (middle->numBlocks.load(), overlap.steps (1));
        EXPECT_EQ ((int) (after.suspended - before.suspended), 0);
        if (mode.offline)
        {
            EXPECT_EQ ((int) (after.beingChanged - before.beingChanged), 0);
        }

        // What came out as its input was counted, once a block, for one reason or the other.
        EXPECT_EQ ((juce::uint64) passedBy, (after.beingChanged - before.beingChanged) + (after.unprepared - before.unprepared));
        const auto losses = graph.takeOfflineLosses (true);
        EXPECT_EQ (losses.passedByBlocks, 0);
        EXPECT_EQ (losses.passedByNodes, 0u);
        EXPECT_EQ (losses.silentEpisodes, 0);
        std::printf ("%s: %d blocks, %d changes, %d passed by (being changed %d, unprepared %d), %d ran the node, %d calls while unprepared\n",
                     mode.name, overlap.steps (0), overlap.steps (1), passedBy, (int) (after.beingChanged - before.beingChanged),
                     (int) (after.unprepared - before.unprepared), middle->numBlocks.load(), middle->callsWhileUnprepared.load());

        ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { made.reset(); }));
    }
}

TEST (QuorvelAudioProcessorGraphTest, ABounceReportsTheBlocksThatPassedANodeByForAWriterPastTheWait)
{
    // A writer prepares the middle node (which halves its input) while a bounce plays a block longer
    // than the prepared size, so the block runs in three pieces; the block waits outside for the
    // writer. Let go while the block waits, the writer is done in time: the block runs every node and
    // there is nothing to report. Held until the block is over, the writer outlasts the wait (the
    // block can only end by giving up on it): the block passes the node by, counted once however
    // many pieces it ran in, and the report names that block and that node once the next block, the
    // writer gone, ends their run.
    struct Case
    {
        const char* name;
        bool letGoWhileTheBlockWaits;
    };

    for (const auto& c : { Case { "let go while the block waits", true }, Case { "held past the wait", false } })
    {
        SCOPED_TRACE (c.name);

        std::unique_ptr<QVXTestGraph> graph;
        QVXHeldPrepareNode* middle = nullptr;
        ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
        {
            graph = std::make_unique<QVXTestGraph>();
            middle = graph->addProductTopology (std::make_unique<QVXHeldPrepareNode>());
            graph->prepareToPlay (44100.0, 128);
        }));

        graph->setNonRealtime (true);
        graph->releaseNode (3);
        middle->holdNextPrepare.store (true);
        std::thread writer ([&] { graph->prepareNode (3); });
        EXPECT_TRUE (middle->inPrepare.wait (5000));

        const auto input = qvxMakeNoise (2, 300, 31);
        auto halved = input;
        halved.applyGain (0.5f);
        const auto before = graph->getBlocksLeavingNodesOut();
        const auto waitsBefore = graph->getWaitsBegun().offlineBlocksForAWriter;

        // Let go once the block is known to wait for the writer (it waits up to the limit), or held
        // until the block has given up on it.
        std::atomic<bool> firstDone { false };
        std::thread releaser ([&]
        {
            if (c.letGoWhileTheBlockWaits
                && qvxWaitUntil ([&] { return graph->getWaitsBegun().offlineBlocksForAWriter > waitsBefore || firstDone.load(); },
                                 30000))
                middle->letGo.signal();
        });

        auto first = input;
        juce::MidiBuffer midi;
        graph->processBlock (first, midi);
        firstDone.store (true);
        releaser.join();
        middle->letGo.signal();
        writer.join();
        const auto waits = graph->getWaitsBegun().offlineBlocksForAWriter - waitsBefore;
        const auto duringTheRun = graph->takeOfflineLosses();

        auto second = input;
        graph->processBlock (second, midi);
        const auto passedBy = (int) (graph->getBlocksLeavingNodesOut().beingChanged - before.beingChanged);
        const auto losses = graph->takeOfflineLosses();
        const auto afterwards = graph->takeOfflineLosses (true);

        const auto expectedBlocks = c.letGoWhileTheBlockWaits ? 0 : 1;
        EXPECT_EQ (waits, 1u);   // the first block met the writer, the second did not
        EXPECT_TRUE (qvxSameSamples (first, c.letGoWhileTheBlockWaits ? halved : input));
        EXPECT_TRUE (qvxSameSamples (second, halved));
        EXPECT_EQ (passedBy, expectedBlocks);

        EXPECT_TRUE (duringTheRun.isEmpty());
        EXPECT_EQ (losses.passedByBlocks, expectedBlocks);
        EXPECT_EQ (losses.passedByNodes, c.letGoWhileTheBlockWaits ? 0u : Graph::nodeIdBit (3));
        EXPECT_EQ (losses.silentEpisodes, 0);
        EXPECT_TRUE (afterwards.isEmpty());

        graph->setNonRealtime (false);
        ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { graph.reset(); }));
    }
}
