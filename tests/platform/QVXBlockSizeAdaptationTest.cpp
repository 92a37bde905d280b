#include "framework/platform/QVXBlockSizeAdaptation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace
{
constexpr int chosenBlock = 512;
constexpr int lookMs = 100;   // the device's timer

/** How a sound server and a busy machine make a device's blocks come: one burst every server period
    (or the device's own, when longer). A late wake splits a burst in two, or one a whole period late
    merges it with the next; a device whose buffer of four periods the server's period fills or
    outgrows drops out once a period, and may recover in a run of short gaps. */
struct Server
{
    int period = 0;               // samples; 0: none
    double sampleRate = 48000.0;
    double splitShare = 0.0;      // of the bursts, split at 15 % to 60 % into the period
    double mergeShare = 0.0;      // of the bursts, merged with the next
    int recoveryGap = 0;          // a device standing by that drops out recovers in five gaps of this many samples
    int pauseMs = 0;              // the graph pauses this long as the period changes
    double jitter = 0.0;          // each gap off by up to this share, either way
    double splitAt = 0.0;         // where into the period a burst splits (0: 15 % to 60 %, by chance)
};

/** One inner device as its relay counts and times it (numbers only). Seeded: every run is the same. */
class SimulatedDevice
{
public:
    SimulatedDevice (int ownPeriod, std::uint32_t seed, std::int64_t startUs)
        : own (ownPeriod), random (seed), nextBurstUs (startUs), lastBurstUs (startUs)
    {
    }

    /** No burst for this long from now. */
    void pause (std::int64_t nowUs, int ms) { nextBurstUs = std::max<std::int64_t> (nextBurstUs, nowUs + ms * 1000LL); }

    /** What it did from the last call until untilUs, standing by or not. */
    QVXBlockSizeAdaptation::Measure until (std::int64_t untilUs, const Server& server, bool standingBy)
    {
        const auto period = std::max (own, server.period);
        const auto periodUs = static_cast<std::int64_t> (period * 1.0e6 / server.sampleRate);
        const auto toUs = [&] (double samples) { return static_cast<std::int32_t> (samples * 1.0e6 / server.sampleRate); };
        const auto dropsOut = server.period >= 4 * own;
        std::uniform_real_distribution<double> chance (0.0, 1.0);
        QVXBlockSizeAdaptation::Measure measure;

        for (; nextBurstUs <= untilUs; nextBurstUs += periodUs)
        {
            if (chance (random) < server.mergeShare)
            {
                ++periodsMerged;   // its blocks come with the next burst, a period late
                continue;
            }

            const auto periods = 1 + std::exchange (periodsMerged, 0);
            blocks += static_cast<std::uint64_t> (periods * period / own);
            dropouts += dropsOut ? static_cast<std::uint64_t> (periods) : 0;
            // The time since the last burst: a period, or more after a pause or a merge.
            const auto gap = static_cast<double> (nextBurstUs - lastBurstUs) * server.sampleRate / 1.0e6
                             * (1.0 + server.jitter * (2.0 * chance (random) - 1.0));
            lastBurstUs = nextBurstUs;

            if (dropsOut && standingBy && server.recoveryGap > 0)
            {
                for (int i = 0; i < 5; ++i)
                    measure.newGapsUs.push_back (toUs (server.recoveryGap));

                measure.newGapsUs.push_back (toUs (gap - 5 * server.recoveryGap));
            }
            else if (chance (random) < server.splitShare)
            {
                const auto split = gap * (server.splitAt > 0.0 ? server.splitAt : 0.15 + 0.45 * chance (random));
                measure.newGapsUs.push_back (toUs (gap - split));
                measure.newGapsUs.push_back (toUs (split));
            }
            else
            {
                measure.newGapsUs.push_back (toUs (gap));
            }
        }

        measure.blocks = blocks;
        measure.dropouts = dropouts;
        measure.ownPeriod = own;
        return measure;
    }

    const int own;

private:
    std::mt19937 random;
    std::int64_t nextBurstUs, lastBurstUs;
    int periodsMerged = 0;
    std::uint64_t blocks = 0, dropouts = 0;
};

/** The adaptation on a clock of the test's, with devices that do what it says, as the stall-safe
    device's would: a growth keeps the device that ran standing by (when none is), a way back lets
    the grown one go. */
class Rig
{
public:
    Rig() : adaptation ("the ALSA device \"default\"", [this] { return nowMs; })
    {
        running.emplace (chosenBlock, nextSeed++, 0);
        EXPECT_EQ (adaptation.opened (chosenBlock, 1, {}), juce::String());
    }

    struct Counts
    {
        int growths = 0, waysBack = 0;
        std::optional<std::int64_t> firstGrowthMs, firstWayBackMs;   // from the phase's start
        std::vector<int> periodsToTell;                              // at each look
    };

    /** Looks every 100 ms for durationMs under the server, as the device's timer does. */
    Counts run (const Server& server, int durationMs)
    {
        Counts counts;
        const auto from = nowMs;

        for (auto* device : { &running, &standby })
            if (device->has_value())
                (*device)->pause (nowMs * 1000, server.pauseMs);

        for (const auto until = nowMs + durationMs; nowMs < until;)
        {
            nowMs += lookMs;
            const auto runningMeasure = running->until (nowMs * 1000, server, false);
            std::optional<QVXBlockSizeAdaptation::Measure> standbyMeasure;

            if (standby.has_value())
                standbyMeasure = standby->until (nowMs * 1000, server, true);

            const auto decision = adaptation.look (server.sampleRate, runningMeasure,
                                                   standbyMeasure.has_value() ? &*standbyMeasure : nullptr);
            told.addArray (decision.lines);
            counts.periodsToTell.push_back (adaptation.getPeriodToTell());

            if (decision.dropStandby)
                standby.reset();

            if (decision.action == QVXBlockSizeAdaptation::Action::grow)
            {
                const auto keep = ! standby.has_value();

                if (keep)
                    standby.emplace (std::move (*running));

                running.emplace (chosenBlock * decision.multiple, nextSeed++, nowMs * 1000);
                told.add (adaptation.grew (decision.multiple, keep));
                ++counts.growths;

                if (! counts.firstGrowthMs.has_value())
                    counts.firstGrowthMs = nowMs - from;
            }
            else if (decision.action == QVXBlockSizeAdaptation::Action::comeBack)
            {
                running.emplace (std::move (*standby));
                standby.reset();
                told.add (adaptation.cameBack());
                ++counts.waysBack;

                if (! counts.firstWayBackMs.has_value())
                    counts.firstWayBackMs = nowMs - from;
            }
            else if (decision.action == QVXBlockSizeAdaptation::Action::tryChosenSize)
            {
                standby.emplace (chosenBlock, nextSeed++, nowMs * 1000);
                adaptation.triedChosenSize (1);
            }
        }

        return counts;
    }

    int runningBlock() const { return running->own; }

    juce::StringArray told;

private:
    std::int64_t nowMs = 0;
    std::uint32_t nextSeed = 1;
    QVXBlockSizeAdaptation adaptation;
    std::optional<SimulatedDevice> running, standby;
};
} // namespace

// Each change of the server's period makes one switch at most, however a busy machine splits and
// merges the bursts the device times: the way back rests on the period measured steadily over
// seconds, which a split burst, a merged one, or the short gaps of a recovery do not fake.
TEST (QVXBlockSizeAdaptationTest, SwitchesOnceForEachChangeOfTheServersPeriod)
{
    struct Phase
    {
        Server server;
        int durationMs, growths, waysBack, blockAfter;
    };

    struct Case
    {
        const char* name;
        std::vector<Phase> phases;
    };

    const Server busy2048 { 2048, 48000.0, 0.5, 0.05, 0 };
    const Server busy256 { 256, 48000.0, 0.5, 0.05, 0 };
    // A quantum of 4096 at 48 kHz heard at 44.1 kHz; a device at the chosen size recovers from its
    // dropout at each in a run of gaps of about 352 samples.
    const Server recovering4096 { 3763, 44100.0, 0.0, 0.0, 352 };
    const Server quantum1024 { 941, 44100.0, 0.2, 0.0, 0 };
    // As PipeWire forces a quantum, its graph may pause for most of a second.
    const Server busy4096 { 4096, 48000.0, 0.5, 0.05, 0, 640 };
    const Server busy1024 { 1024, 48000.0, 0.5, 0.05, 0, 640 };

    const Case cases[] = {
        { "2048, a late wake splitting every burst a fifth into the period",
          { { { 2048, 48000.0, 1.0, 0.0, 0, 0, 0.0, 0.2 }, 20000, 1, 0, 1024 } } },
        { "2048 held a minute, bursts split and merged, then 256",
          { { busy2048, 60000, 1, 0, 1024 }, { busy256, 20000, 0, 1, 512 }, { busy256, 60000, 0, 0, 512 } } },
        { "4096 held a minute, the standby recovering in runs of short gaps, then 1024",
          { { recovering4096, 60000, 1, 0, 2048 }, { quantum1024, 20000, 0, 1, 512 } } },
        { "2048, 4096 and 1024, the graph pausing at each",
          { { busy2048, 60000, 1, 0, 1024 }, { busy4096, 12000, 1, 0, 2048 }, { busy1024, 20000, 0, 1, 512 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;

        for (std::size_t i = 0; i < c.phases.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "phase " << i + 1 << ": a period of " << c.phases[i].server.period);
            const auto counts = rig.run (c.phases[i].server, c.phases[i].durationMs);
            EXPECT_EQ (counts.growths, c.phases[i].growths) << rig.told.joinIntoString ("\n");
            EXPECT_EQ (counts.waysBack, c.phases[i].waysBack) << rig.told.joinIntoString ("\n");
            EXPECT_EQ (rig.runningBlock(), c.phases[i].blockAfter) << "blocks the size of two periods, not more";
        }

        for (const auto& line : rig.told)
            EXPECT_TRUE (line.startsWith ("the ALSA device \"default\" ")) << line;
    }
}

// A server whose period really goes back and forth undoes each way back soon after it: each way back
// a growth undid waits twice as long as the one before, so a back-and-forth quicker than that wait
// stops switching the device; the growths, which end dropouts, wait for nothing more. A way back that
// stood for long sets the wait back.
TEST (QVXBlockSizeAdaptationTest, ASwitchUndoneSoonAfterMakesTheNextOneWaitLonger)
{
    const Server long2048 { 2048, 48000.0, 0.2, 0.0, 0 };
    const Server short256 { 256, 48000.0, 0.2, 0.0, 0 };
    Rig rig;
    ASSERT_EQ (rig.run (short256, 5000).growths, 0);
    std::vector<std::int64_t> growthAfterMs, wayBackAfterMs;

    for (int round = 0; round < 3; ++round)
    {
        const auto grown = rig.run (long2048, 12000);
        ASSERT_EQ (grown.growths, 1) << rig.told.joinIntoString ("\n");
        growthAfterMs.push_back (*grown.firstGrowthMs);
        const auto back = rig.run (short256, 25000);
        ASSERT_EQ (back.waysBack, 1) << rig.told.joinIntoString ("\n");
        wayBackAfterMs.push_back (*back.firstWayBackMs);
    }

    // The first way back waits for its hold; each undone one makes the next wait twice as long.
    EXPECT_GE (wayBackAfterMs[0], QVXBlockSizeAdaptation::wayBackHoldMs);
    EXPECT_LT (wayBackAfterMs[0], QVXBlockSizeAdaptation::wayBackHoldMs + QVXBlockSizeAdaptation::settleMs + 2 * lookMs);
    EXPECT_GE (wayBackAfterMs[1], 2 * QVXBlockSizeAdaptation::wayBackHoldMs);
    EXPECT_GE (wayBackAfterMs[2], 4 * QVXBlockSizeAdaptation::wayBackHoldMs);

    for (const auto growthMs : growthAfterMs)
        EXPECT_LE (growthMs, QVXBlockSizeAdaptation::measureWindowMs);

    // Quicker than the way back now waits, the server's back-and-forth no longer switches the device.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ (rig.run (long2048, 12000).growths, round == 0 ? 1 : 0) << rig.told.joinIntoString ("\n");
        EXPECT_EQ (rig.run (short256, 12000).waysBack, 0) << rig.told.joinIntoString ("\n");
    }

    // Kept, the short period brings it back after the longest wait; a way back that stands for long
    // makes the next one as quick as the first.
    EXPECT_EQ (rig.run (long2048, 5000).growths, 0);
    const auto settled = rig.run (short256, 25000);
    ASSERT_EQ (settled.waysBack, 1);
    EXPECT_GE (*settled.firstWayBackMs, QVXBlockSizeAdaptation::longestWayBackHoldMs);
    EXPECT_EQ (rig.run (short256, QVXBlockSizeAdaptation::undoneWithinMs).growths, 0);
    ASSERT_EQ (rig.run (long2048, 12000).growths, 1);
    const auto backAgain = rig.run (short256, 25000);
    ASSERT_EQ (backAgain.waysBack, 1);
    EXPECT_LT (*backAgain.firstWayBackMs, 2 * QVXBlockSizeAdaptation::wayBackHoldMs);
}

// What sets the latency where the server's period is longer than the device's own period (which the
// device cannot read: its blocks come in bursts) is that period: it is told, held while the measure
// stays within its jitter, so that the audio settings do not flicker; none where the device's own
// period is as long or longer.
TEST (QVXBlockSizeAdaptationTest, TellsTheServersPeriodWhereItIsLongerThanTheDevicesOwnHeldSteady)
{
    struct Case
    {
        const char* name;
        Server server;
        int told;   // 0: none
    };

    const Case cases[] = {
        { "a quantum of 1024 at 48 kHz heard at 44.1 kHz, which blocks of 512 hold", { 941, 44100.0, 0.0, 0.0, 0, 0, 0.02 }, 941 },
        { "4096, for which the blocks grow to 2048", { 4096, 48000.0, 0.0, 0.0, 0, 0, 0.02 }, 4096 },
        { "a period as long as the blocks", { chosenBlock, 48000.0, 0.0, 0.0, 0, 0, 0.02 }, 0 },
        { "a period shorter than the blocks", { 256, 48000.0, 0.0, 0.0, 0, 0, 0.02 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto counts = rig.run (c.server, 8000);
        ASSERT_GE (counts.periodsToTell.size(), 30u);
        const auto last = counts.periodsToTell.back();

        if (c.told == 0)
        {
            EXPECT_EQ (last, 0);
            continue;
        }

        EXPECT_NEAR (last, c.told, c.told * QVXBlockSizeAdaptation::periodJitter);

        // The last three seconds' looks all tell the same figure, however each gap is off.
        EXPECT_TRUE (std::all_of (counts.periodsToTell.end() - 30, counts.periodsToTell.end(), [&] (int told) { return told == last; }));
    }
}
