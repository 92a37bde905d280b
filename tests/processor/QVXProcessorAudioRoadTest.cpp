#include "tests/support/QVXProcessorFixture.h"

#include "framework/core/QVXLogger.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "tests/support/QVXGraphTestNodes.h"
#include "tests/support/QVXPlainTestProcessor.h"

#include <atomic>
#include <thread>
#include <vector>

using QVXProcessorAudioRoadTest = QVXProcessorFixture;

namespace
{
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

/** A bounce whose graph is not ready: a load holds rebuilds back (until the caller lets them go)
    while the host prepares at a new rate, so the graph has no render sequence, and the render gives
    up waiting for one after its first block. The log starts empty. */
QVXAudioGraphManager* startABounceWithoutAGraph (TovrenAudioProcessor& processor)
{
    processor.setNonRealtime (true);
    processor.prepareToPlay (44100.0, 256);
    auto* graph = processor.getAudioGraphManager();
    QVXLogger::getLogFile().deleteFile();

    QVXTestMessageThread::get().run ([&] { graph->setRebuildGraphOnChange (false); });
    processor.prepareToPlay (48000.0, 256);
    return graph;
}

juce::String offlineSilenceReport (int blocks)
{
    return "[ERROR] Offline render: the processing graph was not ready in time, so " + juce::String (blocks)
         + " block(s) were rendered as silence\n";
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}
} // namespace

struct GraphBlockCase
{
    double rate;
    int hostBlock, stages, sizeIndex, graphBlock;
};

TEST_F (QVXProcessorAudioRoadTest, GraphBlockSizeScalesWithTheOversampledRate)
{
    const GraphBlockCase cases[] = {
        { 44100.0, 512, 0, 5, 256 },  { 48000.0, 512, 0, 5, 278 }, { 44100.0, 512, 2, 5, 1024 },
        { 96000.0, 64, 1, 5, 128 },   { 22050.0, 512, 0, 3, 64 },  { 44100.0, 512, 0, 7, 256 },
        { 44100.0, 512, 0, 0, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.hostBlock << ", stages " << c.stages
                                         << ", index " << c.sizeIndex);
        setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, c.stages);
        setSetting (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, c.sizeIndex);
        processor->prepareToPlay (c.rate, c.hostBlock);

        EXPECT_EQ (processor->getGraphBlockSize(), c.graphBlock);
        EXPECT_EQ (processor->getAudioGraphManager()->getBlockSize(), c.graphBlock);
        EXPECT_EQ (processor->getGraphSampleRate(), c.rate * (1 << c.stages));
    }
}

TEST_F (QVXProcessorAudioRoadTest, HostBlocksLargerThanPreparedAreProcessedInPreparedPieces)
{
    const auto input = makeNoise (4000);
    auto twin = makeProcessor();

    processor->prepareToPlay (44100.0, 64);
    twin->prepareToPlay (44100.0, 64);
    const auto reference = render (*processor, input, { 64 });
    // Multiples of the prepared size, so the pieces fall where the reference blocks do.
    const auto oversized = render (*twin, input, { 640, 64, 1280 });

    EXPECT_EQ (maxDifference (reference, oversized), 0.0f);
    destroyOnMessageThread (twin);
}

TEST_F (QVXProcessorAudioRoadTest, AnyBlockSizeGivesFiniteAudioAtEveryRateAndOversampling)
{
    const auto input = makeNoise (6000);

    for (const auto stages : { 0, 1, 2 })
    {
        setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, stages);

        for (const auto rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (testing::Message() << stages << " stages at " << rate);
            processor->prepareToPlay (rate, 512);
            const auto output = render (*processor, input, { 1, 17, 333, 512, 0, 2048 });

            EXPECT_TRUE (allFinite (output));
            EXPECT_GT (output.getRMSLevel (0, 1000, 5000), 0.01f);   // the signal gets through
        }
    }
}

TEST_F (QVXProcessorAudioRoadTest, SettingsChangesReprepareOffTheAudioThread)
{
    processor->prepareToPlay (44100.0, 512);
    const auto latencyWithout = processor->getLatencySamples();
    ASSERT_EQ (processor->getOversamplingFactor(), 1);

    setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 1);
    EXPECT_EQ (processor->getOversamplingFactor(), 2);
    EXPECT_EQ (processor->getGraphSampleRate(), 88200.0);
    EXPECT_GT (processor->getLatencySamples(), latencyWithout);   // the half-band filters delay
    const auto latencyWith = processor->getLatencySamples();

    setSetting (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, 2);
    EXPECT_EQ (processor->getGraphBlockSize(), 64);   // 32 scaled by 88200 / 44100
    EXPECT_EQ (processor->getOversamplingFactor(), 2);
    EXPECT_EQ (processor->getLatencySamples(), latencyWith);

    // A state loader marks what it changed; the block only clears the marks.
    processor->getProcessorSettings()->markOversamplingChanged();
    auto block = makeNoise (512);
    hostBlock (*processor, block);
    EXPECT_FALSE (processor->getProcessorSettings()->oversamplingChanged.load());
    EXPECT_EQ (processor->getGraphBlockSize(), 64);
}

TEST_F (QVXProcessorAudioRoadTest, LimiterClampsOnlyWhileOversampling)
{
    const auto loud = makeNoise (4096, 8.0f);

    for (const auto& [stages, limiter, clamped] : { std::tuple { 0, true, false }, { 1, true, true },
                                                   { 1, false, false }, { 2, true, true } })
    {
        SCOPED_TRACE (testing::Message() << stages << " stages, limiter " << limiter);
        setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, stages);
        processor->setIsLimiterOn (limiter);
        processor->prepareToPlay (44100.0, 512);

        const auto output = render (*processor, loud, { 512 });
        const auto peak = output.getMagnitude (0, output.getNumSamples());

        if (clamped)
            EXPECT_LE (peak, 0.999f);
        else
            EXPECT_GT (peak, 0.999f);
    }
}

TEST_F (QVXProcessorAudioRoadTest, MonoInputIsProcessedAsIdenticalSides)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (44100.0, 256);

    auto buffer = makeNoise (256);
    buffer.copyFrom (1, 0, makeNoise (256, 0.5f, 99), 0, 0, 256);   // junk in the output-only channel
    const auto mono = buffer;
    hostBlock (*processor, buffer);

    // Default settings leave both sides identical for identical input; channel 1's junk is ignored.
    juce::AudioBuffer<float> stereoIn (2, 256);
    stereoIn.copyFrom (0, 0, mono, 0, 0, 256);
    stereoIn.copyFrom (1, 0, mono, 0, 0, 256);
    auto stereoProcessor = makeProcessor();
    stereoProcessor->prepareToPlay (44100.0, 256);
    hostBlock (*stereoProcessor, stereoIn);

    EXPECT_EQ (maxDifference (buffer, stereoIn), 0.0f);
    destroyOnMessageThread (stereoProcessor);
}

struct JumpCase
{
    juce::int64 position;
    bool jumps;
};

TEST_F (QVXProcessorAudioRoadTest, TimelineJumpIsDetectedOutsideOneBlockOfTheExpectedPosition)
{
    processor->prepareToPlay (44100.0, 512);
    QVXTestPlayHead playHead;
    processor->setPlayHead (&playHead);

    const JumpCase cases[] = { { 512, false }, { 1024, false }, { 1536, false }, { 511, true }, { 1537, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        // Two playing blocks from 0 leave the expected position at 1024.
        for (const auto start : { 0, 512 })
        {
            playHead.set (true, start);
            auto block = makeNoise (512);
            hostBlock (*processor, block);
        }

        playHead.set (true, c.position);
        auto block = makeNoise (512);
        hostBlock (*processor, block);
        EXPECT_EQ (processor->didTimelineJustSkip(), c.jumps);

        // Next block continues seamlessly.
        playHead.set (true, c.position + 512);
        hostBlock (*processor, block);
        EXPECT_FALSE (processor->didTimelineJustSkip());
    }

    // Negative times never count as a jump, but move the expectation.
    playHead.set (true, -5000);
    auto block = makeNoise (512);
    hostBlock (*processor, block);
    EXPECT_FALSE (processor->didTimelineJustSkip());

    // Stopping, relocating and restarting counts as a jump on the first playing block.
    playHead.set (true, 0);
    hostBlock (*processor, block);
    playHead.set (true, 512);
    hostBlock (*processor, block);
    playHead.set (false, 0);
    hostBlock (*processor, block);
    EXPECT_FALSE (processor->didTimelineJustSkip());
    playHead.set (true, 0);
    hostBlock (*processor, block);
    EXPECT_TRUE (processor->didTimelineJustSkip());

    playHead.set (true, 512, 87.5);
    hostBlock (*processor, block);
    EXPECT_EQ (processor->getLastBPM(), 87.5f);
    processor->setPlayHead (nullptr);
}

struct HostBlock
{
    juce::int64 position;
    int length;
    bool jumps;
};

struct HostTimeline
{
    const char* name;
    std::vector<HostBlock> blocks;   // the first one's verdict is left open: it follows the case before
};

// A host whose position stands still while it plays (Audacity 3.2 applying an effect: frame 0 for
// every block, the last one shorter) gives no time to follow, whatever each block's length; a
// position that moves is followed, its jumps and loops included.
TEST_F (QVXProcessorAudioRoadTest, AHostPositionThatStandsStillIsNoJumpAndOneThatMovesIsFollowed)
{
    processor->prepareToPlay (44100.0, 512);
    QVXTestPlayHead playHead;
    processor->setPlayHead (&playHead);

    const HostTimeline timelines[] = {
        { "standing at 0, the last block shorter", { { 0, 512, false }, { 0, 512, false }, { 0, 512, false }, { 0, 200, false } } },
        { "standing at 0, blocks of any length", { { 0, 512, false }, { 0, 64, false }, { 0, 512, false }, { 0, 1, false } } },
        { "standing, then moving on from there", { { 9000, 512, false }, { 9000, 300, false }, { 9300, 512, false } } },
        { "standing, then a jump", { { 0, 512, false }, { 0, 512, false }, { 50000, 512, true }, { 50512, 512, false } } },
        { "moving, the last block shorter", { { 0, 512, false }, { 512, 512, false }, { 1024, 200, false } } },
        { "moving, then a loop back to its start", { { 0, 512, false }, { 512, 512, false }, { 1024, 512, false }, { 0, 512, true } } },
        { "a shorter block, then a loop back to its start", { { 0, 512, false }, { 512, 200, false }, { 0, 512, true } } },
    };

    for (const auto& timeline : timelines)
    {
        SCOPED_TRACE (timeline.name);

        for (size_t i = 0; i < timeline.blocks.size(); ++i)
        {
            const auto& hostBlockAt = timeline.blocks[i];
            playHead.set (true, hostBlockAt.position);
            auto block = makeNoise (hostBlockAt.length);
            hostBlock (*processor, block);

            if (i > 0)
            {
                EXPECT_EQ (processor->didTimelineJustSkip(), hostBlockAt.jumps) << "block " << i;
            }
        }
    }

    processor->setPlayHead (nullptr);
}

TEST_F (QVXProcessorAudioRoadTest, TimelineJumpResetsTheGraph)
{
    // An unconnected node that counts the resets the graph hands to every node.
    struct ResetCounter : QVXPlainTestProcessor
    {
        void reset() override { ++resets; }
        std::atomic<int> resets { 0 };
    };

    auto* counter = new ResetCounter();
    QVXTestMessageThread::get().run ([this, counter]
                                     { processor->getAudioGraphManager()->addNode (std::unique_ptr<juce::AudioProcessor> (counter), 6); });
    processor->prepareToPlay (44100.0, 512);
    QVXTestPlayHead playHead;
    processor->setPlayHead (&playHead);
    auto block = makeNoise (512);

    for (const auto position : { 0, 512, 1024 })
    {
        playHead.set (true, position);
        hostBlock (*processor, block);
    }
    const auto resetsWhilePlaying = counter->resets.load();

    playHead.set (true, 100000);
    hostBlock (*processor, block);

    EXPECT_TRUE (processor->didTimelineJustSkip());
    EXPECT_EQ (counter->resets.load(), resetsWhilePlaying + 1);
    processor->setPlayHead (nullptr);
}

TEST_F (QVXProcessorAudioRoadTest, BypassDelaysTheInputByTheReportedLatency)
{
    setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 1);
    processor->prepareToPlay (44100.0, 256);
    const auto latency = processor->getLatencySamples();
    ASSERT_GT (latency, 0);

    auto processed = makeNoise (256);
    hostBlock (*processor, processed);

    juce::AudioBuffer<float> ramp (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        ramp.setSample (0, i, (float) (i + 1));
        ramp.setSample (1, i, (float) -(i + 1));
    }

    auto bypassed = ramp;
    juce::MidiBuffer midi;
    processor->processBlockBypassed (bypassed, midi);

    for (int i = 0; i < 256; ++i)
    {
        const auto expected = i < latency ? 0.0f : (float) (i + 1 - latency);
        ASSERT_EQ (bypassed.getSample (0, i), expected) << i;
        ASSERT_EQ (bypassed.getSample (1, i), -expected) << i;
    }
}

TEST_F (QVXProcessorAudioRoadTest, BypassWithoutLatencyPassesStereoAndCopiesMono)
{
    processor->prepareToPlay (44100.0, 64);
    ASSERT_EQ (processor->getLatencySamples(), 0);

    auto stereo = makeNoise (64);
    const auto original = stereo;
    juce::MidiBuffer midi;
    processor->processBlockBypassed (stereo, midi);
    EXPECT_EQ (maxDifference (stereo, original), 0.0f);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (44100.0, 64);

    auto mono = makeNoise (64);
    processor->processBlockBypassed (mono, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (mono.getSample (1, i), original.getSample (0, i)) << i;
}

TEST_F (QVXProcessorAudioRoadTest, FadeOutSilencesProcessingAndFadeInResumesIt)
{
    processor->prepareToPlay (44100.0, 512);
    auto block = makeNoise (512);
    hostBlock (*processor, block);

    // No block comes while this thread waits: the wait ends once the blocks count as stopped, the
    // fade only started.
    processor->waitForFadeout();
    EXPECT_FALSE (processor->isSuspended());

    // 40 ms at 44.1 kHz is 1764 samples: four blocks complete the fade, and from then on the
    // processor is silent without the audio thread suspending itself (that would take a lock).
    for (int i = 0; i < 4; ++i)
    {
        block = makeNoise (512);
        hostBlock (*processor, block);
    }
    for (int i = 0; i < 2; ++i)
    {
        block = makeNoise (512);
        hostBlock (*processor, block);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << i;
    }

    processor->fadeIn();
    EXPECT_FALSE (processor->isSuspended());
    block = makeNoise (512);
    hostBlock (*processor, block);
    EXPECT_LT (std::abs (block.getSample (0, 0)), 1.0e-3f);   // rising from silence
}

TEST_F (QVXProcessorAudioRoadTest, WaitForFadeoutOnTheMessageThreadWaitsForANewFadeDespiteAStaleSignal)
{
    processor->prepareToPlay (44100.0, 512);

    // A fade-out nobody waits for (no block has run yet, so the call returns at once): the audio
    // thread reports its end, and the report stays behind.
    processor->waitForFadeout();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> lastMagnitude { 1.0f };
    std::atomic<double> longestGapMs { 0.0 };   // between two block starts, since the test last cleared it
    std::thread audio ([this, &stop, &blocks, &lastMagnitude, &longestGapMs]
    {
        auto previousStart = juce::Time::getMillisecondCounterHiRes();
        while (! stop.load())
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            if (start - previousStart > longestGapMs.load())
                longestGapMs.store (start - previousStart);
            previousStart = start;

            auto block = makeNoise (512);
            hostBlock (*processor, block);
            lastMagnitude.store (block.getMagnitude (0, 512));
            ++blocks;
            std::this_thread::yield();
        }
    });

    // JUCE writes the suspended flag under the callback lock; read it the same way.
    auto suspended = [this]
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        return processor->isSuspended();
    };

    // The wait gives up after 200 ms by design, and when no block starts within the gap limit (the
    // host counts as stopped). A thread of a loaded machine can be kept off the processor that long:
    // a wait that ran out or saw such a gap proves nothing either way, so the round is repeated. A
    // wait that ended early without the fade-out having finished while the blocks kept coming is the
    // fault.
    constexpr double waitLimitMs = 200.0;
    const auto gapLimitMs = QVXProcessorBase::getBlockGapLimitMs ({ 44100.0f, 512 }, false);
    bool conclusive = false;

    for (int round = 0; round < 20 && ! conclusive; ++round)
    {
        // Faded out, its end reported and left behind for the next wait.
        const auto seen = blocks.load();
        ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > seen + 5 && lastMagnitude.load() == 0.0f; }));
        EXPECT_FALSE (suspended());   // the audio thread never suspends itself
        processor->fadeIn();

        bool suspendedWhenReturned = false;
        double waitedMs = 0.0;
        longestGapMs.store (0.0);
        QVXTestMessageThread::get().run ([this, &suspendedWhenReturned, &waitedMs, &suspended]
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            processor->waitForFadeout();
            waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
            suspendedWhenReturned = suspended();
        });

        // A gap still open when the wait gave up is counted only once the next block starts.
        const auto afterTheWait = blocks.load();
        ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > afterTheWait + 1; }));

        if (suspendedWhenReturned)
        {
            conclusive = true;
        }
        else if (waitedMs < waitLimitMs && longestGapMs.load() <= gapLimitMs)
        {
            ADD_FAILURE() << "the wait ended after " << waitedMs << " ms, before the new fade-out finished";
            conclusive = true;
        }
    }

    stop.store (true);
    audio.join();
    EXPECT_TRUE (conclusive) << "every wait ran out or saw the blocks stop";
}

TEST_F (QVXProcessorAudioRoadTest, CpuUsageIsMeasuredOnlyWhileProfiling)
{
    processor->prepareToPlay (44100.0, 512);
    processor->setCPUProfilingActive (true);
    auto block = makeNoise (512);
    for (int i = 0; i < 20; ++i)
        hostBlock (*processor, block);

    const auto measured = processor->getCurrentCPUUsage();
    EXPECT_GT (measured, 0.0f);
    EXPECT_LE (measured, 1.0f);

    processor->setCPUProfilingActive (false);
    EXPECT_EQ (processor->getCurrentCPUUsage(), 0.0f);
}

TEST_F (QVXProcessorAudioRoadTest, AnOfflineRenderThatGaveUpWaitingForTheGraphSaysHowManyBlocksWereSilent)
{
    auto* graph = startABounceWithoutAGraph (*processor);
    ASSERT_FALSE (graph->isPrepared());

    auto block = makeNoise (256);
    for (int i = 0; i < 5; ++i)
    {
        hostBlock (*processor, block);
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
        block = makeNoise (256);
    }

    // The load ends: the graph is rebuilt and the render goes on, which ends the episode.
    QVXTestMessageThread::get().run ([&] { graph->setRebuildGraphOnChange (true); });
    for (int i = 0; i < 3; ++i)
        hostBlock (*processor, block);
    EXPECT_GT (block.getMagnitude (0, 256), 0.0f);

    const auto report = offlineSilenceReport (5);
    ASSERT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (report); }))
        << QVXLogger::getLogFile().loadFileAsString();

    // Once per episode: later looks of the message thread find nothing more to report.
    const auto reportedAt = QVXLogger::getLogFile().loadFileAsString().indexOf (report);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    juce::Thread::sleep (300);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (QVXLogger::getLogFile().loadFileAsString().indexOf (reportedAt + report.length(), "Offline render"), -1);
}

TEST_F (QVXProcessorAudioRoadTest, ABounceThatStaysSilentToItsEndIsReportedWhenTheBounceEnds)
{
    // The graph is never ready during the bounce: every block is silent. The host ends the bounce
    // (it switches back to real time on a thread of its own, as a VST3 host's setupProcessing does)
    // and plays nothing more for now: the silence is reported at once, not at the next playback.
    auto* graph = startABounceWithoutAGraph (*processor);
    auto block = makeNoise (256);
    for (int i = 0; i < 4; ++i)
        hostBlock (*processor, block);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);

    std::thread host ([&] { processor->setNonRealtime (false); });
    host.join();

    const auto report = offlineSilenceReport (4);
    EXPECT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (report); }, 5000))
        << QVXLogger::getLogFile().loadFileAsString();

    QVXTestMessageThread::get().run ([&] { graph->setRebuildGraphOnChange (true); });
}

TEST_F (QVXProcessorAudioRoadTest, ABounceThatPassedANodeByForAWriterSaysHowManyBlocksAndWhichNode)
{
    // A sixth node in the graph, prepared on its own by a writer that outlasts the offline wait: the
    // bounce's block waits, then passes the node by; the next block, the writer gone, ends the run,
    // and the message thread logs it.
    processor->prepareToPlay (44100.0, 256);
    auto* graph = processor->getAudioGraphManager();
    QVXHeldPrepareNode* held = nullptr;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        auto node = std::make_unique<QVXHeldPrepareNode>();
        held = node.get();
        graph->addNode (std::move (node), 6);   // prepared by the rebuild it makes
    }));
    ASSERT_TRUE (graph->getNodeForId (6) != nullptr && graph->getNodeForId (6)->isPrepared());

    processor->setNonRealtime (true);
    graph->releaseNode (6);
    QVXLogger::getLogFile().deleteFile();
    held->holdNextPrepare.store (true);
    std::thread writer ([&] { graph->prepareNode (6); });
    EXPECT_TRUE (held->inPrepare.wait (5000));

    auto block = makeNoise (256);
    hostBlock (*processor, block);   // ends only by giving up on the writer
    held->letGo.signal();
    writer.join();
    hostBlock (*processor, block);

    const juce::String report = "[ERROR] Offline render: 1 block(s) passed node 6 by, as if bypassed: a writer was preparing "
                                "or releasing it past the 2000 ms an offline block waits for one\n";
    EXPECT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (report); }, 5000))
        << QVXLogger::getLogFile().loadFileAsString();
    EXPECT_FALSE (QVXLogger::getLogFile().loadFileAsString().contains ("rendered as silence"));

    processor->setNonRealtime (false);
}

namespace
{
/** The product's processor with a look at the moment its teardown stopped the instance's jobs. */
class TeardownProbe : public TovrenAudioProcessor
{
public:
    ~TeardownProbe() override
    {
        stopJobsBeforeDestruction();
        if (afterJobsStopped != nullptr)
            afterJobsStopped();
    }

    std::function<void()> afterJobsStopped;
};
} // namespace

TEST_F (QVXProcessorAudioRoadTest, NoRebuildRunsOnceTheTeardownStoppedTheInstancesJobs)
{
    // A host destroys the instance on a thread of its own; the message thread is free meanwhile.
    // Once the most derived destructor has stopped the jobs, a rebuild asked for from any thread (a
    // latency mark's, a late connection change's) must not run while the rest is torn down.
    std::unique_ptr<TeardownProbe> probe;
    QVXTestMessageThread::get().run ([&] { probe = std::make_unique<TeardownProbe>(); });
    probe->prepareToPlay (44100.0, 256);

    /** Told on the message thread after each rebuild. */
    struct RebuildCounter : public QVXAudioGraphManagerInterface::GraphListener
    {
        void graphRenderingSequenceRebuilt() override { ++rebuilds; }
        std::atomic<int> rebuilds { 0 };
    } counter;

    auto* graph = probe->getAudioGraphManager();
    probe->afterJobsStopped = [&]
    {
        QVXTestMessageThread::get().run ([&] { graph->addGraphListener (&counter); });
        graph->rebuildGraph();   // from this host thread: an asynchronous rebuild
        for (int look = 0; look < 3; ++look)
        {
            QVXTestMessageThread::get().flush();
            juce::Thread::sleep (50);
        }
        QVXTestMessageThread::get().run ([&] { graph->removeGraphListener (&counter); });
    };

    std::thread host ([&] { probe.reset(); });
    host.join();
    EXPECT_EQ (counter.rebuilds.load(), 0);
}
