/*
 * Checks a processor node through a fresh test environment per case, run inside
 * qvxOnMessageThread, and then the plain helpers that need neither. The node tests drive one
 * public entry point, such as a prepare, a state load, a connection notice or a property write,
 * and read the result back from the parameters, the property tree or the session's lock tree. The
 * ring buffer tests cover its order, overrun and index rules, first on one thread and then with a
 * writer racing a reader. The closing tests are tables of accepted and refused names, ids and
 * stored values.
 */
#include "framework/constants/QVXNodeDefines.h"
#include "framework/graph/QVXCircularBuffer.h"
#include "framework/graph/QVXTreeValueParsing.h"
#include "tests/support/QVXGraphTestEnvironment.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

// The ramp length is the host block's duration, 512 samples at 44100 Hz, counted in samples at the
// node's own rate and cut to a whole number. At 44100 that gives 511 and not 512, for the same
// rounding reason as the 1023 below.
TEST (QVXProcessorNodeBaseTest, PrepareGivesEveryParameterARampOfOneHostBlock)
{
    struct Case { double nodeRate; int expectedLength; };
    // 512 / 44100 in single precision lies just below the exact value: 1023 node samples, not 1024.
    for (const auto c : { Case { 88200.0, 1023 }, Case { 44100.0, 511 } })
    {
        SCOPED_TRACE (testing::Message() << "node rate " << c.nodeRate);
        qvxOnMessageThread ([c]
        {
            QVXGraphTestEnvironment env;
            // Set before the prepare, so that the ramp has a new value to land on when the node
            // takes its next step.
            env.parameters[2]->setValue (0.25f);
            env.node->setRateAndBufferSizeDetails (c.nodeRate, 1024);
            env.node->prepareToPlay (c.nodeRate, 1024);
            for (auto& parameter : env.parameters)
                EXPECT_EQ (parameter->ramp.getLength(), c.expectedLength) << parameter->getParameterID();
            // The ramp lands on the value at the node's next step: no ramp from where it was.
            env.parameters[2]->getNextSmoothMappedValue (0);
            EXPECT_EQ (env.parameters[2]->ramp.getCurrent(), 0.25f);
            EXPECT_EQ (env.parameters[2]->ramp.getTarget(), 0.25f);
            EXPECT_EQ (env.parameters[2]->ramp.getSamplesRemaining(), 0);
            // The ring holds one second of samples at the node's rate, for example 88200 values at
            // 88200 Hz.
            EXPECT_EQ (env.node->getRingBuffer (0)->getCapacity(), static_cast<int> (c.nodeRate));
        });
    }
}

TEST (QVXProcessorNodeBaseTest, HandlerAdvancesTheRampOneBlockAtATime)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& handler = env.node->getParameterHandler();
        auto* dryWet = env.parameters[2];
        const auto& range = dryWet->getCurrentMapping().range;

        // A length of 100 makes each sample worth 0.01 of the way from 0 to 1, so a block of 64
        // should end at 0.64 with 36 samples left.
        dryWet->ramp.setLength (100);
        dryWet->setValue (0.0f);
        // The ramp must rest at 0 before the value goes to 1. Without the jump its starting point
        // would depend on what the environment left there, and 0.64 would not follow.
        dryWet->ramp.jumpTo (0.0f);
        dryWet->setValue (1.0f);

        const auto first = handler._calcParamReturnMapped (2, dryWet, true, 64);
        EXPECT_NEAR (first, range.snapToLegalValue (range.convertFrom0to1 (0.64)), 1.0e-4);
        EXPECT_EQ (dryWet->ramp.getSamplesRemaining(), 36);
        // The handler keeps the normalised value, while the call returns the same position mapped
        // to the parameter's range and snapped to a legal value.
        EXPECT_NEAR (handler.normalisedValues[2].load(), 0.64f, 1.0e-6f);

        // Only 36 samples remain for a block of 64. The ramp has to stop exactly on its target
        // instead of running past it, hence the exact comparison that follows.
        const auto second = handler._calcParamReturnMapped (2, dryWet, true, 64);
        EXPECT_EQ (second, static_cast<float> (range.convertFrom0to1 (1.0)));
        EXPECT_EQ (dryWet->ramp.getSamplesRemaining(), 0);
    });
}

TEST (QVXProcessorNodeBaseTest, PresetLoadKeepsLockedPropertiesAndHostStateTakesAll)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& tree = env.node->getPropertyTree();
        tree.setProperty ("PhaserMode", 4, nullptr);
        tree.setProperty ("NumberOfNotches", 6, nullptr);
        // 3 is the node id that belongs to the name QVXTovrenNode_Main.
        env.sessionInfo->setPropertyLocked (3, "PhaserMode", true);

        // A ValueTree is a handle to shared data, so each load gets a newly built state and cannot
        // see changes made through the previous one.
        auto makeState = []
        {
            juce::ValueTree state { "QVXTovrenNode_Main" };
            state.setProperty ("PhaserMode", 1, nullptr);
            state.setProperty ("NumberOfNotches", 12, nullptr);
            return state;
        };

        // With false the load counts as a preset: the locked PhaserMode stays at 4, while the
        // unlocked NumberOfNotches goes from 6 to 12.
        env.node->copyValueTree (makeState(), false);
        EXPECT_EQ (static_cast<int> (tree.getProperty ("PhaserMode")), 4);
        EXPECT_EQ (static_cast<int> (tree.getProperty ("NumberOfNotches")), 12);

        // With true the state comes from the host and the lock does not hold. NumberOfNotches is
        // already 12, so only PhaserMode can show the difference.
        env.node->copyValueTree (makeState(), true);
        EXPECT_EQ (static_cast<int> (tree.getProperty ("PhaserMode")), 1);
    });
}

TEST (QVXProcessorNodeBaseTest, PresetLoadAddsAMissingLockChild)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        // The child must be absent at first, or finding it after the load would prove nothing.
        ASSERT_FALSE (env.sessionInfo->tree.getChildWithName ("LOCKED_PROPS_3").isValid());
        env.node->copyValueTree (juce::ValueTree { "QVXTovrenNode_Main" }, false);
        EXPECT_TRUE (env.sessionInfo->tree.getChildWithName ("LOCKED_PROPS_3").isValid());
    });
}

TEST (QVXProcessorNodeBaseTest, ConnectionRecordsFollowNoticesAndIgnoreForeignChannels)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& node = *env.node;
        // Held by reference, so the checks below see the records as each notice changes them.
        const auto& inputs = node.getInputChannelDetails();
        ASSERT_EQ (inputs.size(), 2u);
        ASSERT_EQ (inputs[1].otherEnds.size(), 1u);

        // Removing an end the record does not hold changes nothing.
        node.connectionChanged (QVXInputOutput::input, QVXAddOrRemove::remove, 1, { 7, 0 });
        EXPECT_EQ (inputs[1].otherEnds.size(), 1u);
        EXPECT_TRUE (inputs[1].connected);

        // This is the one end the record holds, so taking it away also clears the connected flag.
        node.connectionChanged (QVXInputOutput::input, QVXAddOrRemove::remove, 1, { 1, 1 });
        EXPECT_FALSE (inputs[1].connected);

        // Channels the node does not have (a MIDI index, a modulation input) are ignored.
        node.getParameterHandler().modulationMask = 0b101;
        // With two inputs, 2 is the first index past the end.
        for (const int channel : { -1, 2, 4096 })
            node.connectionChanged (QVXInputOutput::input, QVXAddOrRemove::add, channel, { 1, 0 });
        EXPECT_EQ (inputs.size(), 2u);
        // The records stay as they were, but the mask that was set to 0b101 above must come out as
        // zero.
        EXPECT_EQ (node.getParameterHandler().modulationMask.load(), 0u);
    });
}

TEST (QVXProcessorNodeBaseTest, PendingFlagsAndNames)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& node = *env.node;
        // 7 stands for a playback state the node does not handle; it must raise neither flag.
        node.playbackChanged (static_cast<QVXPlaybackState> (7));
        EXPECT_FALSE (node.playbackStartedPending.load());
        EXPECT_FALSE (node.playbackStoppedPending.load());
        node.playbackChanged (QVXPlaybackState::playing);
        EXPECT_TRUE (node.playbackStartedPending.load());
        node.reset();
        EXPECT_TRUE (node.resetPending.load());

        // The environment's node has an empty display name, whereas the nodes made below with ids
        // 4 and 6 show the name looked up for their id, which is "ERROR" for an unknown one.
        EXPECT_EQ (node.getCustomizableDisplayName(), "");
        EXPECT_EQ (node.getNodeTypeName(), "QVXTovrenNode");
        EXPECT_EQ (node.getPropertyTree().getType().toString(), "QVXTovrenNode_Main");
        EXPECT_EQ (node.getPropertyTree().getProperty ("SubPresetName").toString(), "DEFAULT");

        QVXTestPassThroughNode other (&env.services, 4);
        EXPECT_EQ (other.getCustomizableDisplayName(), "AudioOutputNode");
        QVXTestPassThroughNode stray (&env.services, 6);
        EXPECT_EQ (stray.getCustomizableDisplayName(), "ERROR");
    });
}

TEST (QVXProcessorNodeBaseTest, StoredMappingIndexSwitchesTheParameterMapping)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto* rate = env.parameters[4];
        // Index 1 is stored below, so the parameter needs at least two mappings.
        ASSERT_GE (rate->description.mappings.size(), 2u);
        const auto property = rate->description.currentMappingProperty;

        env.node->getPropertyTree().setProperty (property, 1, nullptr);
        EXPECT_EQ (rate->currentMappingIndex.load(), 1);

        // Text from a stored state that is not a whole number is ignored.
        env.node->getPropertyTree().setProperty (property, "one", nullptr);
        // Starting from index 1 matters: a lenient conversion would read "one" as 0, and that
        // would show here as a switch.
        EXPECT_EQ (rate->currentMappingIndex.load(), 1);
        env.node->getPropertyTree().setProperty (property, "0", nullptr);
        EXPECT_EQ (rate->currentMappingIndex.load(), 0);
    });
}

TEST (QVXCircularBufferTest, KeepsTheNewestCapacityValuesAndCountsDownAsTheyAreRead)
{
    QVXCircularBuffer ring;
    float value = 0.0f;
    ring.push (1.0f);   // before the first prepare: nowhere to go
    EXPECT_FALSE (ring.pop (value));

    ring.prepare (4.9);   // capacity: the integer part of the rate
    ASSERT_EQ (ring.getCapacity(), 4);
    // Six values go into four places, so 1 and 2 are overwritten and 3 to 6 remain.
    for (int i = 1; i <= 6; ++i)
        ring.push (static_cast<float> (i));
    EXPECT_EQ (ring.getNumFilled(), 4);   // never above the capacity

    // Overrun: the reader resumes at the oldest value still held and gets every newer one, in order.
    std::vector<float> read;
    while (ring.pop (value))
    {
        read.push_back (value);
        EXPECT_EQ (ring.getNumFilled(), 4 - static_cast<int> (read.size()));
    }
    EXPECT_EQ (read, (std::vector<float> { 3.0f, 4.0f, 5.0f, 6.0f }));

    // Each value knows its place in the sequence written since the prepare, jumps included.
    ring.push (7.0f);
    ring.push (8.0f);
    ASSERT_EQ (ring.getNumFilled(), 2);
    std::uint64_t index = 0;
    ASSERT_TRUE (ring.pop (value, index));
    EXPECT_EQ (value, 7.0f);
    // Indices count from 0 at the prepare: the values 1 to 6 took places 0 to 5, including the two
    // that were never read, so 7 has place 6.
    EXPECT_EQ (index, 6u);

    // A new prepare drops what was not read.
    ring.prepare (3.0);
    EXPECT_EQ (ring.getCapacity(), 3);
    EXPECT_EQ (ring.getNumFilled(), 0);
    EXPECT_FALSE (ring.pop (value));
}

TEST (QVXCircularBufferTest, AReaderLappedByTheWriterGetsTheNewestValuesInOrder)
{
    // Values are the write counts (exact in a float up to 2^24), so the reader can tell order and age.
    constexpr int capacity = 64;
    constexpr int closedWrites = 1000;
    constexpr int totalWrites = 200000;
    QVXCircularBuffer ring;
    ring.prepare (capacity);

    // Nobody reads for many capacities (the window is closed): the newest capacity values wait.
    for (int i = 1; i <= closedWrites; ++i)
        ring.push (static_cast<float> (i));
    ASSERT_EQ (ring.getNumFilled(), capacity);

    // Opened: the audio thread keeps writing while the reader takes values, each until both have done
    // their share.
    QVXOverlap overlap ({ totalWrites - closedWrites, 1000 });   // values written, reads tried
    // A plain int is enough, because the main thread reads it only after the join.
    int lastWritten = closedWrites;
    std::thread audio ([&]
    {
        for (int i = closedWrites + 1; overlap.next (0); ++i)
        {
            ring.push (static_cast<float> (i));
            lastWritten = i;
            if (i % 256 == 0)
                std::this_thread::yield();
        }
    });

    float previous = 0.0f, value = 0.0f;
    int numRead = 0, outOfOrder = 0;
    bool first = true;
    const auto read = [&]
    {
        if (! ring.pop (value))
            return false;
        if (first)
        {
            // After 1000 writes the newest 64 are 937 to 1000. The writer may already have moved
            // on, so 937 is a lower bound and not the exact first value.
            EXPECT_GE (value, static_cast<float> (closedWrites - capacity + 1));   // none older than the newest 64
            first = false;
        }
        // A repeated value counts as out of order too, since each value must be greater than the
        // one before. Gaps are allowed, as a lapped reader skips what was overwritten.
        outOfOrder += value > previous ? 0 : 1;
        previous = value;
        ++numRead;
        return true;
    };
    while (overlap.next (1))
        (void) read();
    // Joining must come before the final drain: with the writer still running, an empty ring would
    // not mean that everything had been read.
    audio.join();
    while (read()) {}   // what the writes left

    EXPECT_TRUE (overlap.overlapped());
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (previous, static_cast<float> (lastWritten));   // the last value written is the last read
    EXPECT_GE (numRead, capacity);
    EXPECT_EQ (ring.getNumFilled(), 0);
    EXPECT_FALSE (ring.pop (value));
}

TEST (QVXNodeDefinesTest, NamesAndIdsInBothDirections)
{
    struct Case { juce::String name; int id; };
    // The match is exact: different case, a trailing space or the type name without "_Main" all
    // give -1.
    for (const auto& c : { Case { "QVXTovrenNode_Main", 3 }, Case { "MidiOutputNode", 5 }, Case { "AudioInputNode", 1 },
                           Case { "qvxtovrennode_main", -1 }, Case { "AudioInputNode ", -1 }, Case { "", -1 },
                           Case { "QVXTovrenNode", -1 } })
        EXPECT_EQ (QVXNodeDefines::getNodeID (c.name), c.id) << "'" << c.name << "'";

    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ (QVXNodeDefines::getNodeID (QVXNodeDefines::getNodeString (id)), id);
    for (const int id : { 0, 6, -1 })
        EXPECT_EQ (QVXNodeDefines::getNodeString (id), "ERROR");

    // Type strings are numbered from 0, separately from the node ids, and an unknown index gives
    // an empty string instead of "ERROR".
    EXPECT_EQ (QVXNodeDefines::getNodeTypeString (0), "QVXTovrenNode");
    EXPECT_EQ (QVXNodeDefines::getNodeTypeString (1), "");
    EXPECT_EQ (QVXNodeDefines::getNodeTypeString (-1), "");
}

TEST (QVXTreeValueParsingTest, AcceptsOnlyWholeNumbersInRange)
{
    // The optional keeps a refused value apart from a valid 0. Both limits belong to the range, so
    // "4096" passes and "4097" does not; surrounding spaces and a whole double such as 7.0 are
    // accepted, and twenty nines must be refused, not wrapped into range.
    struct Case { juce::var value; std::optional<int> expected; };
    for (const auto& c : { Case { 3, 3 }, Case { "4096", 4096 }, Case { " 12 ", 12 }, Case { "-1", std::nullopt },
                           Case { "abc", std::nullopt }, Case { "1abc", std::nullopt }, Case { "", std::nullopt },
                           Case { 2.5, std::nullopt }, Case { 7.0, 7 }, Case { "4097", std::nullopt },
                           Case { "99999999999999999999", std::nullopt }, Case { juce::var(), std::nullopt } })
        EXPECT_EQ (qvxParseTreeInt (c.value, 0, 4096), c.expected) << c.value.toString();
}
