// The LFO panel's Sync and Snap buttons switch the mappings of Rate and Shape by writing a property of
// the phaser node, as their buttons do, while the host plays. The host answers every change the
// plug-in announces (performEdit) and the editor redraws, both on the message thread and both taking
// their time. The effect must sound on meanwhile: no block comes out as its input (the phaser passed
// by), no audio call waits for a lock, and no step in the output goes beyond what the same switches
// make with the audio thread held between two blocks. A bounce renders offline, as fast as it can,
// and bakes a passed-by block into the file: none may come out dry there either.

#include "tests/processor/QVXPlaybackHarness.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "tests/processor/QVXAudioCallCounts.h"

#include <cstdio>

namespace
{
using Slot = QVXTovrenNodeInfo::ParameterSlot;

struct Switch
{
    juce::Identifier property;
    bool value;
};
} // namespace

class QVXMappingSwitchDuringPlaybackTest : public QVXPlaybackFixture
{
protected:
    std::vector<int> watchedParameters() const override { return { Slot::ModRate, Slot::ModShape }; }

    /** Sync or Snap at random, each switch the opposite of that button's last one, from both on (the
        parameters' default mappings). */
    static std::vector<Switch> makeSwitches (int count, juce::Random& random)
    {
        using namespace QVXTovrenNodeInfo;
        std::vector<Switch> switches;
        bool sync = true, snap = true;

        for (int i = 0; i < count; ++i)
        {
            if (random.nextBool())
                switches.push_back ({ ModRateCurrentMappingPropertyIdentifier, sync = ! sync });
            else
                switches.push_back ({ ModShapeCurrentMappingPropertyIdentifier, snap = ! snap });
        }

        return switches;
    }

    QVXPlaybackHarness::Row makeRow (const char* name, const std::vector<Switch>& switches)
    {
        return { name, QVXPlaybackHarness::Thread::message, QVXPlaybackHarness::Expectation::smooth,
                 (int) switches.size(), [this, switches] (int i)
                 {
                     nodeTree().setProperty (switches[(size_t) i].property, switches[(size_t) i].value, nullptr);
                 } };
    }

    std::function<void()> bothOn()
    {
        return [this]
        {
            using namespace QVXTovrenNodeInfo;
            nodeTree().setProperty (ModRateCurrentMappingPropertyIdentifier, true, nullptr);
            nodeTree().setProperty (ModShapeCurrentMappingPropertyIdentifier, true, nullptr);
        };
    }
};

TEST_F (QVXMappingSwitchDuringPlaybackTest, SyncAndSnapNeitherPassThePhaserByNorWaitNorJumpWhilePlaying)
{
    juce::Random random (2024);
    const auto row = makeRow ("Sync and Snap", makeSwitches (200, random));
    const auto figures = harness->run (row, bothOn(), { 3, 25 }, random);

    std::printf ("%s\n%s\n", QVXPlaybackHarness::Figures::describeHeader().toRawUTF8(), figures.describe (row).toRawUTF8());
    ASSERT_FALSE (figures.recordOverflowed);
    ASSERT_GT (figures.steadyStep, 0.0f) << "the effect must sound";
    EXPECT_EQ (figures.dryBlocks, 0) << "of " << figures.blocks << " blocks";
    EXPECT_EQ (figures.leftOutBlocks, 0) << "the graph passed a node by or silenced it";
    EXPECT_EQ (figures.silentBlocks, 0);
    if (QVXAudioCallCounts::countsLocksAndWaits)
    {
        EXPECT_EQ (figures.waitedBlocks, 0);
    }
    EXPECT_LE (figures.largestStep, figures.bound)
        << "steady " << figures.steadyStep << ", reference " << figures.referenceStep;
}

TEST_F (QVXMappingSwitchDuringPlaybackTest, SyncAndSnapDuringABounceLeaveNoDryBlockInTheFile)
{
    juce::Random random (77);
    const auto row = makeRow ("Sync and Snap, offline", makeSwitches (100, random));
    harness->setOffline (true);
    const auto figures = harness->run (row, bothOn(), { 1, 4, false }, random);
    harness->setOffline (false);

    std::printf ("%s\n%s\n", QVXPlaybackHarness::Figures::describeHeader().toRawUTF8(), figures.describe (row).toRawUTF8());
    ASSERT_FALSE (figures.recordOverflowed);
    EXPECT_EQ (figures.dryBlocks, 0) << "of " << figures.blocks << " blocks";
    EXPECT_EQ (figures.leftOutBlocks, 0) << "the graph passed a node by or silenced it";
    EXPECT_EQ (figures.silentBlocks, 0);
}
