/*
 * Runs the graph manager against a small product graph, in which node 1 is the audio input, 2 the
 * MIDI input, 3 the product node and 4 the audio output. The tests edit connections or bypass and
 * then look at the result from two sides: the connection list written as text, and a noise block
 * that must come out sample for sample as it went in. Graphs are built, edited and deleted on the
 * message thread. Two tests also call processBlock from threads of their own while the message
 * thread changes the graph, so there the order of signals, flags and joins matters as much as the
 * expectations.
 */
#include "tests/support/QVXGraphTestEnvironment.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestSignals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// The graph works in place, so the input is kept apart and the processed copy compared with it. A
// gain, a delay or one silent channel is enough to make this false. Callers give different seeds,
// so samples left over from an earlier block cannot pass for the new ones.
bool passesThroughExactly (QVXAudioGraphManager& graph, unsigned seed)
{
    const auto input = qvxMakeNoise (2, 256, seed);
    auto buffer = input;
    juce::MidiBuffer midi;
    graph.processBlock (buffer, midi);
    return qvxSameSamples (buffer, input);
}

// A plain int will do for the count: the notices arrive on the message thread, and the test reads
// the count there too.
struct CountingGraphListener : public QVXAudioGraphManagerInterface::GraphListener
{
    void graphRenderingSequenceRebuilt() override { ++calls; }
    int calls = 0;
};

// ValueTree reports a property when its value changes, so setting the same value twice counts
// once.
struct CountingTreeListener : public juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++calls; }
    int calls = 0;
};

// Channels are text, as in a saved state: the input and output nodes use a bare index ("0"), the
// product node a name ("AudioIn0"). Nothing is checked here, so the tests can also build
// connections the graph must ignore.
juce::ValueTree makeConnection (const juce::String& sourceNode, const juce::String& sourceChannel,
                                const juce::String& destinationNode, const juce::String& destinationChannel)
{
    juce::ValueTree child { QVXAudioGraphManager::CONNECTION_IDENTIFIER };
    child.setProperty (QVXAudioGraphManager::SOURCE_NODE_IDENTIFIER, sourceNode, nullptr);
    child.setProperty (QVXAudioGraphManager::SOURCE_CHANNEL_IDENTIFIER, sourceChannel, nullptr);
    child.setProperty (QVXAudioGraphManager::DESTINATION_NODE_IDENTIFIER, destinationNode, nullptr);
    child.setProperty (QVXAudioGraphManager::DESTINATION_CHANNEL_IDENTIFIER, destinationChannel, nullptr);
    return child;
}

// Writes each connection as source:channel->destination:channel in the order the graph lists them,
// so an expected text fixes the order as well as the set. The left channel from the input to the
// product node reads "1:0->3:0".
juce::String describeConnections (QVXAudioGraphManager& graph)
{
    juce::StringArray texts;
    for (const auto& c : graph.getConnections())
        texts.add (juce::String (c.source.nodeID) + ":" + juce::String (c.source.channelIndex) + "->"
                   + juce::String (c.destination.nodeID) + ":" + juce::String (c.destination.channelIndex));
    return texts.joinIntoString (" ");
}
} // namespace

TEST (QVXAudioGraphManagerTest, ProductGraphConnectsStereoPairsAndTellsTheNode)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& graph = *env.graph;
        EXPECT_EQ (describeConnections (graph), "1:0->3:0 1:1->3:1 3:0->4:0 3:1->4:1");
        EXPECT_EQ (graph.getSourceNodeToDestination (4, 1), 3);
        // Nothing feeds channel 5 of the output node, and -1 stands for no source.
        EXPECT_EQ (graph.getSourceNodeToDestination (4, 5), -1);
        EXPECT_TRUE (graph.sourceHasConnectionToDestination (1, 3));
        // The question has a direction: 1 feeds 3, but 3 does not feed 1.
        EXPECT_FALSE (graph.sourceHasConnectionToDestination (3, 1));
        EXPECT_TRUE (graph.destinationContainsAnyConnections (3, 1));
        EXPECT_EQ (graph.getNodeProcessor (3), env.node);
        // The input node is part of the graph but has no product processor to give, which is also
        // why the list of processors below holds a single entry.
        EXPECT_EQ (graph.getNodeProcessor (1), nullptr);
        EXPECT_EQ (graph.getNodeProcessors().size(), 1);
        EXPECT_EQ (graph.getProcessorGroup (-1), nullptr);
        EXPECT_EQ (graph.getProcessorGroup (0), nullptr);

        // Again: nothing new in the graph, but the nodes are told again.
        graph.createAndAddConnection (1, 0, 3, 0, true);
        EXPECT_EQ (graph.getConnections().size(), 4u);
        // Bound once and read again after the removal below, so it has to follow the node's live
        // records.
        const auto& records = env.node->getInputChannelDetails();
        // One record dates from building the graph and the second from the repeated call, although
        // the graph itself still holds four connections.
        EXPECT_EQ (records[0].otherEnds.size(), 2u);
        EXPECT_EQ (records[0].otherEnds[0], (QVXNodeAndChannel { 1, 0 }));

        graph.findAndRemoveConnection (1, 0, 3, 0, true);
        EXPECT_EQ (describeConnections (graph), "3:0->4:0 3:1->4:1");
        EXPECT_EQ (records[0].otherEnds.size(), 1u);   // one remove per notice
        // Two records less one leaves one, so the channel still counts as connected although the
        // graph no longer lists 1:0->3:0.
        EXPECT_TRUE (records[0].connected);
    });
}

TEST (QVXAudioGraphManagerTest, RefusesImpossibleConnections)
{
    struct Case { const char* name; int sourceNode, sourceChannel, destinationNode, destinationChannel; };
    // The numbers are source node, source channel, destination node, destination channel. The
    // nodes are stereo, so channels 0 and 1 exist and 2 is the first one out of range; 4096 is the
    // MIDI channel index.
    for (const auto c : { Case { "unknown source", 9, 0, 3, 0 }, Case { "unknown destination", 1, 0, 0, 0 },
                          Case { "modulation source -1", -1, 0, 3, 0 }, Case { "audio to MIDI", 1, 0, 3, 4096 },
                          Case { "same node", 3, 0, 3, 1 }, Case { "negative channel", 1, -1, 3, 0 },
                          Case { "source channel beyond outputs", 1, 2, 3, 0 },
                          Case { "destination channel beyond inputs", 1, 0, 3, 2 },
                          Case { "MIDI from a node without MIDI", 1, 4096, 5, 4096 } })
    {
        SCOPED_TRACE (c.name);
        qvxOnMessageThread ([c]
        {
            // A new graph for each case, so a connection wrongly accepted in one cannot change the
            // outcome of the next.
            QVXGraphTestEnvironment env;
            env.graph->createAndAddConnection (c.sourceNode, c.sourceChannel, c.destinationNode, c.destinationChannel, false);
            // The four original connections must still stand, with no fifth beside them.
            EXPECT_EQ (describeConnections (*env.graph), "1:0->3:0 1:1->3:1 3:0->4:0 3:1->4:1");
        });
    }
}

TEST (QVXAudioGraphManagerTest, NestedSuspensionsRebuildOnceAtTheEnd)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& graph = *env.graph;
        graph.prepareToPlay (44100.0, 256);
        // Preparing has already built a sequence, so the flag is cleared here; otherwise it would
        // say nothing about the rebuild under test.
        graph.clearRebuiltFlag();

        graph.setRebuildGraphOnChange (false);
        // Suspensions count: two calls with false need two with true. The first true leaves one
        // suspension open and must not rebuild, the second closes the last one and must.
        graph.setRebuildGraphOnChange (false);
        // The connection leaves the list at once, while the sequence being rendered keeps it until
        // the rebuild.
        graph.findAndRemoveConnection (3, 0, 4, 0, true);
        graph.setRebuildGraphOnChange (true);
        EXPECT_FALSE (graph.wasRebuilt());
        EXPECT_TRUE (passesThroughExactly (graph, 1));   // still the old sequence

        graph.setRebuildGraphOnChange (true);
        EXPECT_TRUE (graph.wasRebuilt());
        EXPECT_FALSE (passesThroughExactly (graph, 2));   // node 3 no longer reaches the output
    });
}

TEST (QVXAudioGraphManagerTest, ListenersAreToldAfterEachRebuildOnTheMessageThreadLater)
{
    // A plain pointer because the graph lives across two separate visits to the message thread and
    // is both made and deleted there.
    QVXGraphTestEnvironment* env = nullptr;
    CountingGraphListener listener;
    qvxOnMessageThread ([&]
    {
        env = new QVXGraphTestEnvironment();
        env->graph->addGraphListener (&listener);
        env->graph->prepareToPlay (44100.0, 256);
        EXPECT_EQ (listener.calls, 0);   // deferred even when the rebuild ran here
    });
    // Lets the message thread work through what is queued, the deferred notice included. Without
    // this the count below could still be 0 simply because the notice had not run yet.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    qvxOnMessageThread ([&]
    {
        EXPECT_EQ (listener.calls, 1);
        // The graph holds a plain pointer to the listener, so it is taken off while both still
        // exist.
        env->graph->removeGraphListener (&listener);
        delete env;
    });
}

TEST (QVXAudioGraphManagerTest, BypassReleasesOnceAndPassesAudioThrough)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& graph = *env.graph;
        graph.prepareToPlay (44100.0, 256);
        ASSERT_TRUE (env.node->isPrepared());

        CountingTreeListener treeListener;
        env.node->getPropertyTree().addListener (&treeListener);

        graph.setNodeBypassed (3, true);
        // The repeated call changes nothing: one property change and one release in all, as the
        // counts below show.
        graph.setNodeBypassed (3, true);
        EXPECT_EQ (treeListener.calls, 1);
        EXPECT_EQ (env.node->numReleases.load(), 1);
        EXPECT_FALSE (env.node->isPrepared());
        EXPECT_TRUE (graph.getNodeBypassed (3));
        EXPECT_TRUE (env.node->bypassed.load());

        // Released: the block passes it by without calling it.
        EXPECT_TRUE (passesThroughExactly (graph, 3));
        // Both counts stay at 0, so it is the graph that carries the audio past the node, not the
        // node's own bypass path.
        EXPECT_EQ (env.node->numBypassedBlocks.load(), 0);
        EXPECT_EQ (env.node->numBlocks.load(), 0);

        graph.setNodeBypassed (3, false);
        EXPECT_TRUE (env.node->isPrepared());
        // Ending the bypass only leaves a request to flush; the next block carries it out, which
        // is why the flush is counted after that block.
        EXPECT_TRUE (env.node->flushAndResyncPending.load());
        EXPECT_TRUE (passesThroughExactly (graph, 4));
        EXPECT_EQ (env.node->numFlushes.load(), 1);   // the first block after un-bypass starts flushed

        // The listener is declared after the environment and so destroyed before it; the tree must
        // not keep a pointer to it.
        env.node->getPropertyTree().removeListener (&treeListener);
    });
}

TEST (QVXAudioGraphManagerTest, PreparingOrReleasingANodeForABypassNeverHoldsUpABlockOrAModeChange)
{
    // The host's audio thread goes on calling while the message thread's bypass switch releases or
    // prepares the node, held there as long as a slow release or prepare would take: every real-time
    // call returns meanwhile, the mode switches too (a bounce starting and ending), and no block
    // comes out silent: the node being changed is passed by, as a bypassed node passes its input on.
    // A bounce's block waits for the change instead, so a rendered file never holds a passed-by one.
    std::unique_ptr<QVXGraphTestEnvironment> env;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        env = std::make_unique<QVXGraphTestEnvironment>();
        env->graph->prepareToPlay (44100.0, 256);
    }));
    auto& graph = *env->graph;
    auto* node = env->node;

    // The order matters: the second pass ends the bypass the first one began, so the node is held
    // once in its release and once in its prepare.
    for (const bool bypass : { true, false })
    {
        SCOPED_TRACE (bypass ? "released for a bypass" : "prepared at the end of a bypass");
        // Makes the node stop inside its next release or prepare until proceed is signalled, which
        // keeps the change open for as long as the checks need.
        node->holdChanges.store (true);
        std::atomic<bool> switched { false };
        // Posted rather than run and waited for: the switch will block in the node, and this
        // thread has to go on and release it.
        juce::MessageManager::callAsync ([&graph, &switched, bypass]
        {
            graph.setNodeBypassed (3, bypass);
            switched.store (true);
        });
        // Once this returns the message thread stands inside the node's change, so everything
        // started from here on meets a change under way.
        ASSERT_TRUE (node->changing.wait (5000));

        constexpr int numBlocks = 20;
        std::atomic<int> callsDone { 0 }, silentBlocks { 0 };
        std::thread audio ([&]
        {
            for (int i = 0; i < numBlocks; ++i)
            {
                // As the wrappers call it before every block; a bounce starts and ends.
                graph.setNonRealtime (true);
                graph.setNonRealtime (false);
                // The seed differs per block and the input is noise, so a magnitude of exactly
                // zero afterwards can only mean that the graph silenced the block.
                auto buffer = qvxMakeNoise (2, 256, (unsigned) i + 1);
                juce::MidiBuffer midi;
                graph.processBlock (buffer, midi);
                if (buffer.getMagnitude (0, 256) == 0.0f)
                    ++silentBlocks;
                ++callsDone;
            }
        });
        // Waits with a limit instead of joining. If a real-time call were held up by the change, a
        // join here would wait for a change that is let go only further down; this way the test
        // reports a failure.
        const auto audioFinished = qvxWaitUntil ([&] { return callsDone.load() == numBlocks; }, 5000);

        // The change is let go once the bounce's block has begun to wait for it or has returned; the
        // block must return after it.
        const auto waitsBefore = graph.getWaitsBegun().offlineBlocksForAWriter;
        std::atomic<bool> changeLetGo { false }, bounceBlockDone { false }, bounceBlockCameAfterTheChange { false };
        std::thread bounce ([&]
        {
            graph.setNonRealtime (true);
            auto buffer = qvxMakeNoise (2, 256, 77);
            juce::MidiBuffer midi;
            graph.processBlock (buffer, midi);
            // Read as soon as the block returns: true means the block came back after the change
            // was let go, false that it did not wait for it.
            bounceBlockCameAfterTheChange.store (changeLetGo.load());
            bounceBlockDone.store (true);
            graph.setNonRealtime (false);
        });
        const auto bounceWaitsOrReturned = qvxWaitUntil ([&]
        {
            // The second condition ends the wait early when the block returns without having
            // waited, so that case fails on its flag and not on a timeout.
            return graph.getWaitsBegun().offlineBlocksForAWriter > waitsBefore || bounceBlockDone.load();
        });

        // Sampled before the signal below; afterwards the switch may finish at any moment and the
        // value would prove nothing about the time the blocks ran.
        const auto switchStillHeld = ! switched.load();
        // Must be set before the signal. The other way round, the bounce's block could return
        // between the two steps, read false and fail although it had waited properly.
        changeLetGo.store (true);
        node->proceed.signal();
        // Both threads are joined before the next ASSERT, which returns from the test on failure:
        // destroying a thread that is still joinable ends the process.
        audio.join();
        bounce.join();
        // The posted lambda writes to this round's local flag, so the round may not end before it
        // has done so.
        ASSERT_TRUE (qvxWaitUntil ([&] { return switched.load(); }));
        node->holdChanges.store (false);

        EXPECT_TRUE (audioFinished);
        EXPECT_TRUE (switchStillHeld);
        EXPECT_EQ (silentBlocks.load(), 0);
        EXPECT_TRUE (bounceWaitsOrReturned);
        EXPECT_TRUE (bounceBlockCameAfterTheChange.load()) << "the bounce's block returned while the change was held";
        EXPECT_TRUE (bounceBlockDone.load());
    }

    // Back in the sequence: the node processes again.
    const auto blocksBefore = node->numBlocks.load();
    auto buffer = qvxMakeNoise (2, 256, 99);
    juce::MidiBuffer midi;
    graph.processBlock (buffer, midi);
    EXPECT_EQ (node->numBlocks.load(), blocksBefore + 1);

    // The graph is taken down on the message thread, where it was made.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { env.reset(); }));
}

// A node that was never prepared has nothing to release when bypassed, and ending the bypass must
// not prepare it either: that is left to the first prepareToPlay.
TEST (QVXAudioGraphManagerTest, BypassBeforeTheFirstPrepareOnlyChangesFlags)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        env.graph->setNodeBypassed (3, true);
        EXPECT_TRUE (env.graph->getNodeForId (3)->bypassed.load());
        EXPECT_EQ (env.node->numReleases.load(), 0);

        env.graph->setNodeBypassed (3, false);
        EXPECT_EQ (env.node->numPrepares.load(), 0);
        EXPECT_FALSE (env.graph->getNodeForId (3)->bypassed.load());
    });
}

TEST (QVXAudioGraphManagerTest, ConnectionsTreeNamesEveryEndAndRestoresTheSameGraph)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& graph = *env.graph;
        graph.prepareToPlay (44100.0, 256);

        const auto tree = graph.getConnectionsValueTree ("Connections");
        juce::ValueTree expected { "Connections" };
        expected.appendChild (makeConnection ("AudioInputNode", "0", "QVXTovrenNode_Main", "AudioIn0"), nullptr);
        expected.appendChild (makeConnection ("AudioInputNode", "1", "QVXTovrenNode_Main", "AudioIn1"), nullptr);
        expected.appendChild (makeConnection ("QVXTovrenNode_Main", "AudioOut0", "AudioOutputNode", "0"), nullptr);
        expected.appendChild (makeConnection ("QVXTovrenNode_Main", "AudioOut1", "AudioOutputNode", "1"), nullptr);
        EXPECT_EQ (tree.toXmlString(), expected.toXmlString());

        // Through XML text, as a saved state travels.
        const auto restored = juce::ValueTree::fromXml (tree.toXmlString());
        // An empty tree is a valid state and removes all four connections. The node is told as
        // well, so its first input no longer counts as connected.
        graph.setConnectionsValueTree (juce::ValueTree { "Connections" });
        EXPECT_TRUE (graph.getConnections().empty());
        EXPECT_FALSE (env.node->getInputChannelDetails()[0].connected);

        graph.setConnectionsValueTree (restored);
        EXPECT_EQ (describeConnections (graph), "1:0->3:0 1:1->3:1 3:0->4:0 3:1->4:1");
        // Saving again after the restore must give the same text, so names, channels and order all
        // survive the round trip.
        EXPECT_EQ (graph.getConnectionsValueTree ("Connections").toXmlString(), tree.toXmlString());
        EXPECT_TRUE (passesThroughExactly (graph, 5));
    });
}

TEST (QVXAudioGraphManagerTest, StoredConnectionsWithUnknownNamesOrBadChannelsAreIgnored)
{
    struct Case { const char* name; juce::ValueTree child; };
    // Each entry is close to a valid one and wrong in one respect, such as the side, the spelling
    // or the range. The huge channel, about 1e20, does not fit even a 64-bit integer, so reading
    // it as a number must not end up at a channel that exists.
    const std::vector<Case> cases {
        { "type name instead of node name", makeConnection ("QVXTovrenNode", "AudioOut0", "AudioOutputNode", "0") },
        { "lower-case node name", makeConnection ("audioinputnode", "0", "QVXTovrenNode_Main", "AudioIn0") },
        { "negative channel", makeConnection ("AudioInputNode", "-1", "QVXTovrenNode_Main", "AudioIn0") },
        { "non-numeric channel", makeConnection ("AudioInputNode", "abc", "QVXTovrenNode_Main", "AudioIn0") },
        { "channel beyond the node", makeConnection ("AudioInputNode", "7", "QVXTovrenNode_Main", "AudioIn0") },
        { "huge channel", makeConnection ("AudioInputNode", "99999999999999999999", "QVXTovrenNode_Main", "AudioIn0") },
        { "input name on the output side", makeConnection ("QVXTovrenNode_Main", "AudioIn0", "AudioOutputNode", "0") },
        { "third channel name", makeConnection ("AudioInputNode", "0", "QVXTovrenNode_Main", "AudioIn2") },
        { "missing properties", juce::ValueTree { QVXAudioGraphManager::CONNECTION_IDENTIFIER } },
        { "other child type", juce::ValueTree { "Wire" }.setProperty (QVXAudioGraphManager::SOURCE_NODE_IDENTIFIER, "AudioInputNode", nullptr) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvxOnMessageThread ([&c]
        {
            QVXGraphTestEnvironment env;
            env.graph->prepareToPlay (44100.0, 256);
            juce::ValueTree tree { "Connections" };
            // A good connection goes in beside the bad one. The result "3:0->4:0" then shows three
            // things: the stored tree replaced the four original connections, the bad entry was
            // skipped, and skipping it did not cost its neighbour.
            tree.appendChild (makeConnection ("QVXTovrenNode_Main", "AudioOut0", "AudioOutputNode", "0"), nullptr);
            // A ValueTree is a handle to shared data and a child has one parent, so a copy is
            // attached and the table's own entry stays free.
            tree.appendChild (c.child.createCopy(), nullptr);
            env.graph->setConnectionsValueTree (tree);
            EXPECT_EQ (describeConnections (*env.graph), "3:0->4:0");
        });
    }
}

TEST (QVXAudioGraphManagerTest, StoredTreeDecidesTopologyAndBypass)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& graph = *env.graph;
        graph.prepareToPlay (44100.0, 256);

        // MIDI channel names of the product node read back as the MIDI index.
        juce::ValueTree tree { "Connections" };
        tree.appendChild (makeConnection ("MidiInputNode", "4096", "QVXTovrenNode_Main", "MidiChannelIndex"), nullptr);
        tree.appendChild (makeConnection ("QVXTovrenNode_Main", "AudioOut0", "AudioOutputNode", "0"), nullptr);
        tree.appendChild (makeConnection ("QVXTovrenNode_Main", "AudioOut1", "AudioOutputNode", "1"), nullptr);

        // The node-properties section came first: the node's stored property says bypassed.
        env.node->getPropertyTree().setProperty ("Bypassed", true, nullptr);
        // The property was set directly on the node's tree, not through setNodeBypassed, so it is
        // this call that must bring the graph's flag into line and release the prepared node.
        graph.setConnectionsValueTree (tree);

        EXPECT_EQ (describeConnections (graph), "2:4096->3:4096 3:0->4:0 3:1->4:1");
        EXPECT_TRUE (graph.getNodeForId (3)->bypassed.load());
        EXPECT_FALSE (env.node->isPrepared());

        // Without connections into node 3 the output is silent once rebuilt.
        graph.setNodeBypassed (3, false);
        auto buffer = qvxMakeNoise (2, 256, 6);
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi);
        // The block went in as noise and is processed in place, so exact zero shows that the graph
        // clears an output nothing feeds instead of leaving the input in it.
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    });
}

TEST (QVXAudioGraphManagerTest, RebuildsOnTheMessageThreadWhileAudioRuns)
{
    QVXGraphTestEnvironment* env = nullptr;
    qvxOnMessageThread ([&]
    {
        env = new QVXGraphTestEnvironment();
        env->graph->prepareToPlay (44100.0, 256);
    });

    QVXOverlap overlap ({ 60, 30 });   // blocks, rebuilds
    std::thread audio ([&]
    {
        // One buffer is used throughout, each block's output being the next one's input. Its
        // content is not checked: this thread is there to keep processing while the sequence is
        // exchanged.
        auto buffer = qvxMakeNoise (2, 256, 11);
        juce::MidiBuffer midi;
        while (overlap.next (0))
            env->graph->processBlock (buffer, midi);
    });

    // Holds the four connections the graph starts with, so every round ends on the same topology
    // whatever it changed before.
    const auto saved = juce::ValueTree::fromXml (R"(<Connections>
        <Connection SourceNode="AudioInputNode" SourceChannel="0" DestinationNode="QVXTovrenNode_Main" DestinationChannel="AudioIn0"/>
        <Connection SourceNode="AudioInputNode" SourceChannel="1" DestinationNode="QVXTovrenNode_Main" DestinationChannel="AudioIn1"/>
        <Connection SourceNode="QVXTovrenNode_Main" SourceChannel="AudioOut0" DestinationNode="AudioOutputNode" DestinationChannel="0"/>
        <Connection SourceNode="QVXTovrenNode_Main" SourceChannel="AudioOut1" DestinationNode="AudioOutputNode" DestinationChannel="1"/>
    </Connections>)");

    while (overlap.next (1))
        qvxOnMessageThread ([&, round = overlap.steps (1)]
        {
            auto& graph = *env->graph;
            // Bypass is on when the round leaves remainder 1 (1, 4, 7 and so on) and off in the
            // two others, so both switches happen while blocks run.
            graph.setNodeBypassed (3, round % 3 == 1);
            graph.findAndRemoveConnection (1, 0, 3, 0, true);
            // Leads the left input straight to the output past node 3, so the topology really
            // differs before the saved tree puts it back.
            graph.createAndAddConnection (1, 0, 4, 0, true);
            graph.setConnectionsValueTree (saved);
            graph.rebuildGraph();
        });

    // The audio thread uses the graph through the pointer, so it must have ended before the graph
    // is deleted below.
    audio.join();
    // Guards the test itself: had the blocks and rebuilds merely run one after the other, the rest
    // would pass without having tried anything at the same time.
    EXPECT_TRUE (overlap.overlapped());

    qvxOnMessageThread ([&]
    {
        // The last round may have left the node bypassed; the final block is to go through the
        // restored graph with the node in it.
        env->graph->setNodeBypassed (3, false);
        EXPECT_TRUE (passesThroughExactly (*env->graph, 12));
        delete env;
    });
}
