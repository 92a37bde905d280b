// When a load waits for the output's fade-out: while the host delivers blocks, and only then.
#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/processor/QVXHostStateFrame.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
const juce::Identifier notches { "NumberOfNotches" };
constexpr double fadeOutWaitMs = 200.0;   // how long a load waits for the fade-out at most

double nowMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Times a load's wait for the fade-out from inside the load: from the load's announcement, posted
    right before the wait, to the first property of the phaser node it changes, right after it.
    onApply runs at that change. Made, used and destroyed on the message thread. */
class LoadWaitProbe : private QVXMessageListener,
                      private juce::ValueTree::Listener
{
public:
    LoadWaitProbe (TovrenAudioProcessor& processor, std::function<void()> onApplyToUse)
        : QVXMessageListener (&processor),
          nodeTree (processor.getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree()),
          onApply (std::move (onApplyToUse))
    {
        listenToMessage (QVXMessageIDs::PRESET_LOAD_STARTED);
        nodeTree.addListener (this);
    }

    ~LoadWaitProbe() override { nodeTree.removeListener (this); }

    /** From the announcement to the first change; negative while either is missing. */
    double waitedMs() const { return startedMs < 0.0 || appliedMs < 0.0 ? -1.0 : appliedMs - startedMs; }
    double startedMs = -1.0, appliedMs = -1.0;

private:
    void messageReceived (const QVXMessage*) override { startedMs = nowMs(); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (appliedMs >= 0.0)
            return;

        appliedMs = nowMs();
        if (onApply != nullptr)
            onApply();
    }

    juce::ValueTree nodeTree;
    std::function<void()> onApply;
};

/** The two loads that wait for the fade-out: the host's restore and a preset file. */
enum class Load
{
    hostState,
    presetFile
};

const char* nameOf (Load load)
{
    return load == Load::hostState ? "host state" : "preset file";
}

/** The host's audio thread, paced: blocks of a steady 441 Hz sine at 0.25 start gapMs apart (a late
    one does not rush the next), each as JUCE's wrappers run it (the real-time switch, then the block
    under the callback lock, silence while suspended), until stopped. Each block is played holding
    the host's own lock (hold), which a test takes to keep the audio thread away as a host does
    around a restore. Records channel 0 of the output and when each block started, for the first
    maxBlocks blocks. The test thread starts and stops it; it reads the records once it stopped. */
class PacedHost
{
public:
    static constexpr int maxBlocks = 1000;

    /** How a wrapper runs one block under the callback lock (the fixture's hostBlock). */
    using PlayBlock = void (*) (TovrenAudioProcessor&, juce::AudioBuffer<float>&);

    PacedHost (TovrenAudioProcessor& processorToPlay, PlayBlock playBlockToUse, double rateToUse, int blockSizeToUse,
               double gapMsToUse, bool offlineToUse)
        : processor (processorToPlay), playBlock (playBlockToUse), rate (rateToUse), blockSize (blockSizeToUse),
          gapMs (gapMsToUse), offline (offlineToUse), output (1, maxBlocks * blockSizeToUse), startMs ((size_t) maxBlocks, 0.0)
    {
        thread = std::thread ([this] { _run(); });
    }

    ~PacedHost() { stop(); }

    void stop()
    {
        stopRequested.store (true);
        if (thread.joinable())
            thread.join();
    }

    /** Waits until count blocks were played in all; false after a minute. */
    bool waitForBlocks (int count) const
    {
        return qvxWaitUntil ([&] { return played.load() >= count; }, 60000);
    }

    /** After stop: the longest time between two recorded block starts that overlaps [fromMs, toMs]. */
    double longestGapMs (double fromMs, double toMs) const
    {
        double longest = 0.0;
        for (int i = 1; i < juce::jmin (played.load(), maxBlocks); ++i)
            if (startMs[(size_t) i] > fromMs && startMs[(size_t) i - 1] < toMs)
                longest = juce::jmax (longest, startMs[(size_t) i] - startMs[(size_t) i - 1]);
        return longest;
    }

    TovrenAudioProcessor& processor;
    const PlayBlock playBlock;
    const double rate;
    const int blockSize;
    const double gapMs;
    const bool offline;
    juce::AudioBuffer<float> output;      // read after stop
    std::vector<double> startMs;          // read after stop
    std::atomic<int> played { 0 };
    std::atomic<float> lastTail { 1.0f };   // the magnitude of the last block's last 32 samples
    std::atomic<float> lastSample { 0.0f };   // the last block's last sample
    std::atomic<double> lastStartMs { 0.0 };
    std::mutex hold;   // held by the audio thread for each block, and by a host keeping it away

private:
    void _run()
    {
        auto nextMs = nowMs();
        double phase = 0.0;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int index = 0; ! stopRequested.load(); ++index)
        {
            std::this_thread::sleep_until (std::chrono::steady_clock::time_point (
                std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::milli> (nextMs))));
            const std::lock_guard<std::mutex> held (hold);
            const auto start = nowMs();
            lastStartMs.store (start);
            const auto recorded = index < maxBlocks;
            if (recorded)
                startMs[(size_t) index] = start;
            nextMs = juce::jmax (nextMs, start) + gapMs;

            for (int i = 0; i < blockSize; ++i, phase += 441.0 / rate)
                block.setSample (0, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * phase));
            block.copyFrom (1, 0, block, 0, 0, blockSize);

            processor.setNonRealtime (offline);
            {
                // The tail is stored before the callback lock is let go: a load that saw this block's
                // fade end takes that lock before it changes anything, so it reads this block's tail.
                const juce::ScopedLock lock (processor.getCallbackLock());
                playBlock (processor, block);
                lastTail.store (block.getMagnitude (0, blockSize - 32, 32));
                lastSample.store (block.getSample (0, blockSize - 1));
            }
            if (recorded)
                output.copyFrom (0, index * blockSize, block, 0, 0, blockSize);
            played.store (index + 1);
        }
    }

    std::thread thread;
    std::atomic<bool> stopRequested { false };
};

/** The largest step from one sample to the next in channel 0 from sample from to sample to. */
float largestStep (const juce::AudioBuffer<float>& output, int from, int to)
{
    const auto* y = output.getReadPointer (0);
    float largest = 0.0f;
    for (int i = juce::jmax (1, from + 1); i <= to; ++i)
        largest = juce::jmax (largest, std::abs (y[i] - y[i - 1]));
    return largest;
}

/** What a block after a cut to silence adds to the faded-in state, sinceCut samples after the cut:
    the last value played before it, ramped out over the fade's length. */
float rampedOut (float lastPlayed, int sinceCut, int fadeLength)
{
    return lastPlayed * juce::jmax (0.0f, 1.0f - (float) (sinceCut + 1) / (float) fadeLength);
}
} // namespace

class QVXFadeOutWaitTest : public QVXProcessorFixture
{
protected:
    juce::ValueTree& nodeTree() { return processor->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree(); }

    /** Message thread: the present state, as a host saves it and as a preset file holds it. */
    juce::String stateText()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return *QVXHostStateFrame::read (block.getData(), (int) block.getSize());
    }

    /** Message thread: applies the state text through the load. */
    void load (Load kind, const juce::String& text)
    {
        if (kind == Load::hostState)
        {
            juce::MemoryBlock block;
            QVXHostStateFrame::write (text, block);
            processor->setStateInformation (block.getData(), (int) block.getSize());
            return;
        }

        const auto file = supportFolder->getRoot().getChildFile ("Loaded.xml");
        ASSERT_TRUE (file.replaceWithText (text));
        processor->getPresetManagerInterface()->getPresetActions()->loadDiskBasedPresetFile (file, "User");
    }

    /** Prepares for blocks of 256 at 44.1 kHz and plays them in real time while loads (on the test
        thread, which hands them to the threads it likes) run, expecting each load to fade. A thread
        of a loaded machine may be kept off the processor longer than the gap limit, and then the
        processor rightly takes the host for stopped: a round with fewer fades and such a pause
        proves nothing and is repeated (up to 5 rounds). The fades of the round that counts. */
    int fadesOfLoadsWhileBlocksCome (int expectedFades, const std::function<void (PacedHost&)>& loads)
    {
        constexpr double rate = 44100.0;
        constexpr int blockSize = 256;
        // A round judges the loads only when its blocks came close enough that each wait could both
        // see them coming (the gap limit) and see a whole fade played before the wait gives up.
        const auto blocksPerFade = (int) std::ceil (0.04 * rate / blockSize) + 2;
        const auto conclusiveGapMs = juce::jmin (QVXProcessorBase::getBlockGapLimitMs ({ (float) rate, blockSize }, false),
                                                 (double) fadeOutWaitMs / blocksPerFade);
        processor->prepareToPlay (rate, blockSize);

        for (int round = 0; round < 5; ++round)
        {
            PacedHost host (*processor, &hostBlock, rate, blockSize, 1000.0 * blockSize / rate, false);
            if (! host.waitForBlocks (50))
                break;

            const auto fadesBefore = processor->getFadeOutsWaitedFor();
            const auto startMs = nowMs();
            loads (host);
            const auto endMs = nowMs();
            host.waitForBlocks (host.played.load() + 20);
            host.stop();

            const auto fades = processor->getFadeOutsWaitedFor() - fadesBefore;
            const auto longestGapMs = host.longestGapMs (startMs, endMs);
            if (fades == expectedFades || longestGapMs <= conclusiveGapMs)
                return fades;

            std::printf ("round %d inconclusive: %.1f ms between two blocks\n", round, longestGapMs);
        }

        ADD_FAILURE() << "in every round the audio thread fell behind, or stalled";
        return -1;
    }

    /** Message thread: a state with a notch count other than the present one, so the load changes the
        node (and the probe sees when). */
    juce::String stateWithOtherNotches()
    {
        const auto present = (int) nodeTree().getProperty (notches);
        const auto other = present == 4 ? 6 : 4;
        nodeTree().setProperty (notches, other, nullptr);
        auto text = stateText();
        nodeTree().setProperty (notches, present, nullptr);
        return text;
    }
};

TEST_F (QVXFadeOutWaitTest, ALoadWhileNoBlocksComeGoesAheadWithoutWaitingForTheFadeOut)
{
    // The host played one block, then none: its engine stopped, or it released or prepared the
    // plug-in again. Nothing will play a fade-out, so a restore or a preset load must not wait for
    // one (a wait that runs out takes 200 ms). Released or prepared again, the blocks are so long
    // that the one just played would hold the wait to its 200 ms if it still counted.
    enum class Then { stopped, released, preparedAgain };
    struct Case { Then then; const char* name; double rate; int blockSize; };

    for (const auto c : { Case { Then::stopped, "blocks stopped", 44100.0, 512 },
                          Case { Then::released, "released", 22050.0, 4096 },
                          Case { Then::preparedAgain, "prepared again", 22050.0, 4096 } })
    {
        if (c.then != Then::stopped)
        {
            ASSERT_GT (QVXProcessorBase::getBlockGapLimitMs ({ (float) c.rate, c.blockSize }, false), fadeOutWaitMs);
        }

        for (const auto kind : { Load::hostState, Load::presetFile })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << nameOf (kind));
            processor->prepareToPlay (c.rate, c.blockSize);
            auto block = makeNoise (c.blockSize);
            hostBlock (*processor, block);

            if (c.then == Then::stopped)
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (
                    QVXProcessorBase::getBlockGapLimitMs ({ (float) c.rate, c.blockSize }, false) + 20.0));
            else if (c.then == Then::released)
                processor->releaseResources();
            else
                processor->prepareToPlay (c.rate, c.blockSize);

            const auto fadesBefore = processor->getFadeOutsWaitedFor();
            double waitedMs = -1.0;
            int notchesLoaded = 0, notchesBefore = 0;
            QVXTestMessageThread::get().run ([&]
            {
                notchesBefore = (int) nodeTree().getProperty (notches);
                const auto text = stateWithOtherNotches();
                LoadWaitProbe probe (*processor, nullptr);
                load (kind, text);
                waitedMs = probe.waitedMs();
                notchesLoaded = (int) nodeTree().getProperty (notches);
            });

            ASSERT_NE (notchesLoaded, notchesBefore) << "the load did not apply";
            ASSERT_GE (waitedMs, 0.0);
            EXPECT_LT (waitedMs, 0.5 * fadeOutWaitMs) << "the load waited for a fade-out no block would play";
            EXPECT_EQ (processor->getFadeOutsWaitedFor(), fadesBefore);

            // The host plays again: neither suspended nor fading, it sounds from the first samples.
            if (c.then == Then::released)
                processor->prepareToPlay (c.rate, c.blockSize);
            EXPECT_FALSE (processor->isSuspended());
            block = makeNoise (c.blockSize);
            hostBlock (*processor, block);
            EXPECT_FALSE (processor->isOutputFadeActive());
            EXPECT_GT (block.getMagnitude (0, 64), 0.0f);
        }
    }
}

TEST_F (QVXFadeOutWaitTest, ALoadWhileBlocksComeFadesOutAndBackInRealTimeAndInASlowOfflineRender)
{
    // Blocks come on a host audio thread of the test's own while the message thread loads a preset
    // file. In real time they come at the pace of their length; offline, a render slower than real
    // time leaves gaps longer than two blocks and the floor between them, and the fade must happen
    // there too (it would stay in the rendered file). A steady sine goes in and the effect is set to
    // dry, so the output shows the fade's shape: down to silence, the load, back up.
    struct Case
    {
        const char* name;
        bool offline;
        int blockSize;
        double gapMs;        // between block starts
        double gapLimitMs;   // a longer gap lets the processor take the host for stopped
    };
    constexpr double rate = 44100.0;
    const auto fadeLength = (int) (0.04f * (float) rate);
    const auto realTimeLimitMs = [] (int size) { return 2000.0 * size / rate + 30.0; };   // two blocks and the floor

    // Offline: one block of 2048 holds the whole fade-out (1764 samples), so the fade ends with the
    // first block after the request, however late within the wait it comes.
    const Case cases[] = {
        { "real time", false, 256, 1000.0 * 256 / rate, realTimeLimitMs (256) },
        { "offline, slower than real time", true, 2048, realTimeLimitMs (2048) + 20.0, fadeOutWaitMs },
    };
    ASSERT_LT (cases[1].gapMs, fadeOutWaitMs - 40.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setNonRealtime (c.offline);
        processor->prepareToPlay (rate, c.blockSize);
        QVXTestMessageThread::get().run ([this] { processor->getParameters()[QVXTovrenNodeInfo::DryWet]->setValueNotifyingHost (0.0f); });

        // A thread of a loaded machine may be kept off the processor longer than the gap limit, and
        // then the processor rightly takes the host for stopped: such a round proves nothing and is
        // repeated. A load that went ahead unfaded while the blocks kept coming is the fault.
        bool conclusive = false;
        for (int round = 0; round < 5 && ! conclusive; ++round)
        {
            PacedHost host (*processor, &hostBlock, rate, c.blockSize, c.gapMs, c.offline);

            // Steady first; then the load, and the blocks that fade back in.
            ASSERT_TRUE (host.waitForBlocks ((int) std::ceil (300.0 / c.gapMs) + 2));
            const auto fadesBefore = processor->getFadeOutsWaitedFor();
            const auto loadBlock = host.played.load();   // the fade-out starts in this block or later
            double startedMs = 0.0, appliedMs = 0.0;
            float tailAtApply = -1.0f;
            QVXTestMessageThread::get().run ([&]
            {
                const auto text = stateWithOtherNotches();
                LoadWaitProbe probe (*processor, [&] { tailAtApply = host.lastTail.load(); });
                load (Load::presetFile, text);
                startedMs = probe.startedMs;
                appliedMs = probe.appliedMs;
            });
            const auto finished = host.waitForBlocks (host.played.load() + (int) std::ceil ((2.0 * fadeLength + 4000.0) / c.blockSize) + 2);
            host.stop();
            ASSERT_TRUE (finished) << "the audio thread stalled";
            ASSERT_GT (appliedMs, 0.0);
            ASSERT_LT (host.played.load(), PacedHost::maxBlocks);

            const auto longestGapMs = host.longestGapMs (startedMs, appliedMs);
            const auto faded = processor->getFadeOutsWaitedFor() == fadesBefore + 1;
            if (! faded && (longestGapMs > c.gapLimitMs || appliedMs - startedMs >= fadeOutWaitMs - 5.0))
            {
                std::printf ("round %d inconclusive: %.1f ms between two blocks, the load waited %.1f ms\n", round,
                             longestGapMs, appliedMs - startedMs);
                continue;
            }

            conclusive = true;
            EXPECT_TRUE (faded) << "the load went ahead after " << appliedMs - startedMs << " ms with blocks "
                                << longestGapMs << " ms apart at most";
            // The last block before the load changed the node ended in silence, or within the fade's
            // last 32 samples (gains below 32 / 1764); unfaded, 32 samples of the sine peak above 0.2.
            EXPECT_LT (tailAtApply, 0.01f) << "the load changed the node while the output sounded";

            // Only a gain of 0 makes an exact zero of the sine: the first is where the fade-out ended.
            // The load happened in the silence from there (it may be as short as one sample, the
            // fade-in's first) to the first sound after it.
            const auto* y = host.output.getReadPointer (0);
            const auto played = host.played.load() * c.blockSize;
            auto silenceStart = (loadBlock - 1) * c.blockSize;
            while (silenceStart < played && y[silenceStart] != 0.0f)
                ++silenceStart;
            ASSERT_GT (silenceStart, fadeLength + 2000) << "no silence after a steady lead-in";
            auto soundAgain = silenceStart;
            while (soundAgain < played && y[soundAgain] == 0.0f)
                ++soundAgain;
            ASSERT_LT (soundAgain + fadeLength + 2000, played) << "the output never came back";

            const auto peak = [&host] (int from, int length) { return host.output.getMagnitude (0, from, length); };
            const auto steady = peak (silenceStart - fadeLength - 2000, 2000);
            ASSERT_GT (steady, 0.1f);

            // The fade-out's 1764 samples in four quarters fall; the fade-in's rise, to the steady level.
            const auto quarter = fadeLength / 4;
            for (int q = 0; q < 4; ++q)
            {
                SCOPED_TRACE (q);
                EXPECT_NEAR (peak (silenceStart - fadeLength + q * quarter, quarter) / steady, 1.0f - 0.25f * (float) q, 0.1f);
                EXPECT_NEAR (peak (soundAgain + q * quarter, quarter) / steady, 0.25f * (float) (q + 1), 0.1f);
            }
            EXPECT_NEAR (peak (soundAgain + fadeLength, 2000) / steady, 1.0f, 0.05f);
        }

        EXPECT_TRUE (conclusive) << "in every round the audio thread fell behind the gap limit";
    }
}

TEST_F (QVXFadeOutWaitTest, AWaitRightAfterASlowLoadStillWaitsForItsFadeWhileBlocksCome)
{
    // While a load holds processing suspended, the host's blocks do not reach the processor. A load
    // whose work takes longer than the gap limit, and the next one's wait straight after its fade-in
    // (a host's restore queued behind the user's preset), before any block: the host still plays, so
    // that wait finds its fade too. The processor's own calls, so nothing comes between the two.
    const auto slowMs = QVXProcessorBase::getBlockGapLimitMs ({ 44100.0f, 256 }, false) + 30.0;
    double secondWaitMs = -1.0;
    float tailAfterSecondWait = -1.0f;

    const auto fades = fadesOfLoadsWhileBlocksCome (2, [&] (PacedHost& host)
    {
        QVXTestMessageThread::get().run ([&]
        {
            processor->waitForFadeout();
            std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (slowMs));
            processor->fadeIn();

            const auto startMs = nowMs();
            processor->waitForFadeout();
            secondWaitMs = nowMs() - startMs;
            tailAfterSecondWait = host.lastTail.load();
            processor->fadeIn();
        });
    });

    EXPECT_EQ (fades, 2) << "the second wait gave up after " << secondWaitMs << " ms";
    EXPECT_LT (tailAfterSecondWait, 0.01f) << "the second wait ended while the output sounded";
}

TEST_F (QVXFadeOutWaitTest, LoadsOnTheHostsThreadAndTheMessageThreadWhileBlocksComeEachFade)
{
    // The threads a host uses: its audio thread plays in real time, a thread of its own restores the
    // state (handing the load to the message thread, or running it itself while it holds the message
    // manager's lock), and the message thread loads the presets the user picks. Every load waits for
    // a fade-out of its own and finds the output faded.
    constexpr int loadsEach = 4;
    juce::MemoryBlock hostState;
    juce::String presetText;
    QVXTestMessageThread::get().run ([&]
    {
        QVXHostStateFrame::write (stateWithOtherNotches(), hostState);
        presetText = stateText();
    });

    const auto fades = fadesOfLoadsWhileBlocksCome (2 * loadsEach, [&] (PacedHost&)
    {
        std::thread restorer ([&]
        {
            for (int i = 0; i < loadsEach; ++i)
            {
                if (i % 2 == 0)
                {
                    processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
                }
                else
                {
                    const juce::MessageManagerLock lock;
                    processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
                }
            }
        });
        for (int i = 0; i < loadsEach; ++i)
            QVXTestMessageThread::get().run ([&] { load (Load::presetFile, presetText); });
        restorer.join();
    });

    EXPECT_EQ (fades, 2 * loadsEach);
}

TEST_F (QVXFadeOutWaitTest, AWaitThatBeganWhileBlocksCameEndsWithinTheGapLimitOnceTheyStop)
{
    // The host plays blocks back to back until the wait has begun, then no more: its engine stopped
    // mid-wait. No block plays the fade, so the wait must end once the last block is older than the
    // gap limit, not run out its 200 ms. The host checks for the wait under the callback lock, which
    // the wait holds while it requests the fade and looks at the blocks: every block it plays comes
    // before that, none after, and the wait began while blocks came when the host saw it within the
    // gap limit of its last block's start; a round where the host was kept off the processor longer
    // proves nothing and is repeated.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto gapLimitMs = QVXProcessorBase::getBlockGapLimitMs ({ (float) rate, blockSize }, false);
    ASSERT_LT (gapLimitMs, 0.25 * fadeOutWaitMs);
    processor->prepareToPlay (rate, blockSize);

    bool conclusive = false;
    for (int round = 0; round < 5 && ! conclusive; ++round)
    {
        std::atomic<int> played { 0 };
        std::atomic<double> lastStartMs { 0.0 }, waitSeenMs { 0.0 };
        std::thread host ([&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int index = 0;; ++index)
            {
                {
                    // The first blocks end the fade-in of an earlier round.
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    if (index >= 20 && processor->isOutputFadeActive())
                    {
                        waitSeenMs.store (nowMs());
                        return;
                    }
                    lastStartMs.store (nowMs());
                    block.clear();
                    hostBlock (*processor, block);
                    played.fetch_add (1);
                }
                // About a block's length between blocks, as a real-time host leaves them.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

        const auto blocksCame = qvxWaitUntil ([&] { return played.load() >= 25 || waitSeenMs.load() > 0.0; }, 60000);
        const auto startMs = nowMs();
        processor->waitForFadeout();
        const auto waitedMs = nowMs() - startMs;
        host.join();
        processor->fadeIn();
        ASSERT_TRUE (blocksCame);

        if (waitSeenMs.load() < startMs || waitSeenMs.load() - lastStartMs.load() > gapLimitMs)
        {
            std::printf ("round %d inconclusive: the wait was seen %.1f ms after the last block\n", round,
                         waitSeenMs.load() - lastStartMs.load());
            continue;
        }

        conclusive = true;
        // Out of time, it takes 200 ms; within the gap limit, about 40 ms here.
        EXPECT_LT (waitedMs, fadeOutWaitMs - 30.0) << "the wait went on after the blocks stopped (gap limit "
                                                   << gapLimitMs << " ms)";
    }

    EXPECT_TRUE (conclusive) << "in every round the host was kept off the processor past the gap limit";
}

TEST_F (QVXFadeOutWaitTest, ARestoreWhileTheHostHoldsItsAudioThreadAwayWaitsForNoBlockAndFadesTheStateIn)
{
    // A host that keeps its audio thread away from the instance for the length of a restore, as LV2
    // asks of a host that does not take the restore as thread-safe (JUCE's LV2 host holds its callback
    // lock, jalv pauses its audio): blocks of 10.7 ms came in real time until the restore, none comes
    // during it. Waiting for a fade-out no block can play would hold the host's audio thread to the
    // gap limit (51 ms here); the restore goes ahead at once, and the first block after it plays the
    // restored state faded in from silence, as after any restore. The effect is dry, so the output is
    // the input sine times the fade. The wait is timed from inside the load (LoadWaitProbe): a round
    // whose restore came after the gap limit (the processor rightly takes the host for stopped), or
    // whose thread was kept off the processor past the bound, proves nothing and is repeated.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double boundMs = 5.0;
    const auto gapLimitMs = QVXProcessorBase::getBlockGapLimitMs ({ (float) rate, blockSize }, false);
    const auto fadeLength = (int) (0.04f * (float) rate);
    processor->prepareToPlay (rate, blockSize);
    QVXTestMessageThread::get().run ([this] { processor->getParameters()[QVXTovrenNodeInfo::DryWet]->setValueNotifyingHost (0.0f); });

    bool conclusive = false;
    for (int round = 0; round < 5 && ! conclusive; ++round)
    {
        juce::MemoryBlock state;
        int notchesLoaded = 0, notchesRestored = 0;
        QVXTestMessageThread::get().run ([&]
        {
            QVXHostStateFrame::write (stateWithOtherNotches(), state);
            notchesRestored = (int) nodeTree().getProperty (notches) == 4 ? 6 : 4;
        });

        PacedHost host (*processor, &hostBlock, rate, blockSize, 1000.0 * blockSize / rate, false);
        ASSERT_TRUE (host.waitForBlocks (30));

        std::unique_ptr<LoadWaitProbe> probe;
        QVXTestMessageThread::get().run ([&] { probe = std::make_unique<LoadWaitProbe> (*processor, nullptr); });
        int blocksBefore = 0;
        double sinceLastBlockMs = 0.0, restoreMs = 0.0;
        {
            // After a block that ended loud: a restore there that cut the output would step by the
            // output's level.
            std::unique_lock<std::mutex> held (host.hold);
            for (int skipped = 0; std::abs (host.lastSample.load()) < 0.15f && skipped < 50; ++skipped)
            {
                const auto next = host.played.load() + 1;
                held.unlock();
                host.waitForBlocks (next);
                held.lock();
            }
            blocksBefore = host.played.load();
            const auto startMs = nowMs();
            sinceLastBlockMs = startMs - host.lastStartMs.load();
            const QVXProcessorBase::AudioHeldByHost audioHeld (*processor);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            restoreMs = nowMs() - startMs;
        }
        double waitedMs = -1.0;
        QVXTestMessageThread::get().run ([&]
        {
            waitedMs = probe->waitedMs();
            probe.reset();
            notchesLoaded = (int) nodeTree().getProperty (notches);
        });
        const auto finished = host.waitForBlocks (blocksBefore + 10);
        host.stop();
        ASSERT_TRUE (finished) << "the audio thread stalled";
        ASSERT_GE (waitedMs, 0.0) << "the restore changed nothing";

        if (sinceLastBlockMs > gapLimitMs - 5.0 || (waitedMs > boundMs && round < 4))
        {
            std::printf ("round %d inconclusive: the restore came %.1f ms after the last block and waited %.1f ms\n",
                         round, sinceLastBlockMs, waitedMs);
            continue;
        }

        conclusive = true;
        std::printf ("restore %.2f ms, of which the wait %.2f ms, %.1f ms after the last block\n", restoreMs, waitedMs,
                     sinceLastBlockMs);
        EXPECT_LE (waitedMs, boundMs) << "the restore waited for blocks its host held back";
        EXPECT_EQ (notchesLoaded, notchesRestored);

        // The block before the restore sounded in full; from the one after, the restored state starts
        // from silence (after the latency) and rises over the fade's 40 ms to the same level, while
        // the last value played before the restore ramps out over the same length: from one sample
        // to the next the output moves no more than the sine itself does, at the boundary or after.
        const auto* y = host.output.getReadPointer (0);
        const auto boundary = blocksBefore * blockSize;
        const auto lastPlayed = y[boundary - 1];
        const auto restoredAt = boundary + processor->getReportedLatency();
        const auto restoredPeak = [&] (int from, int length)
        {
            float result = 0.0f;
            for (int i = from; i < from + length; ++i)
                result = juce::jmax (result, std::abs (y[i] - rampedOut (lastPlayed, i - boundary, fadeLength)));
            return result;
        };
        const auto steady = host.output.getMagnitude (0, boundary - blockSize, blockSize);
        ASSERT_GT (steady, 0.2f);
        ASSERT_GT (std::abs (lastPlayed), 0.15f) << "no block ended loud";
        EXPECT_LT (restoredPeak (restoredAt, 32), 0.05f * steady) << "the restored state came in at full level";
        EXPECT_NEAR (restoredPeak (restoredAt + fadeLength / 2 - 100, 200) / steady, 0.5f, 0.1f);
        EXPECT_NEAR (restoredPeak (restoredAt + fadeLength + 100, 2000) / steady, 1.0f, 0.05f);

        const auto steadyStep = largestStep (host.output, boundary - 2 * blockSize, boundary - 1);
        const auto step = largestStep (host.output, boundary - 1, restoredAt + fadeLength + blockSize);
        std::printf ("largest step %.4f at and after the restore (%.4f played last), %.4f while steady\n", step,
                     lastPlayed, steadyStep);
        EXPECT_LE (step, 1.25f * steadyStep) << "the output stepped at the restore";
    }

    EXPECT_TRUE (conclusive) << "in every round the restore came too late after the last block";
}

TEST_F (QVXFadeOutWaitTest, ARestoreBesideTheAudioThreadOfAHostThatSaysItHoldsItAwayGoesToTheRestoredStateWithoutAStep)
{
    // A host that restores while its audio thread plays on, yet passes no worker schedule, which
    // tells the plug-in that it keeps the audio thread away (Ardour 7 loading a plug-in preset while
    // it plays): the restore goes ahead at once as a held one does, and the blocks that come through
    // it carry the output from what it played to the restored state without a step, no larger from
    // one sample to the next than the sine's own. Each load holds on until two blocks have played
    // inside it, so the audio thread runs through the cut and the load however the machine schedules
    // the threads; three restores, so that not every one of them meets the sine near a zero.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int restores = 3;
    const auto fadeLength = (int) (0.04f * (float) rate);
    processor->prepareToPlay (rate, blockSize);
    QVXTestMessageThread::get().run ([this] { processor->getParameters()[QVXTovrenNodeInfo::DryWet]->setValueNotifyingHost (0.0f); });

    PacedHost host (*processor, &hostBlock, rate, blockSize, 1000.0 * blockSize / rate, false);
    ASSERT_TRUE (host.waitForBlocks (30));
    const auto firstRestoreBlock = host.played.load();
    const auto fadesBefore = processor->getFadeOutsWaitedFor();

    for (int restore = 0; restore < restores; ++restore)
    {
        SCOPED_TRACE (restore);
        juce::MemoryBlock state;
        std::unique_ptr<LoadWaitProbe> probe;
        std::atomic<bool> blocksInLoad { false };
        QVXTestMessageThread::get().run ([&]
        {
            QVXHostStateFrame::write (stateWithOtherNotches(), state);
            probe = std::make_unique<LoadWaitProbe> (*processor, [&] { blocksInLoad.store (host.waitForBlocks (host.played.load() + 2)); });
        });
        {
            const QVXProcessorBase::AudioHeldByHost audioHeld (*processor);
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        double waitedMs = -1.0;
        QVXTestMessageThread::get().run ([&]
        {
            waitedMs = probe->waitedMs();
            probe.reset();
        });
        ASSERT_GE (waitedMs, 0.0) << "the restore changed nothing";
        EXPECT_TRUE (blocksInLoad.load()) << "the audio thread stalled";
        // The fade-in and the ramp of the last value played end, and the sine plays on steadily.
        ASSERT_TRUE (host.waitForBlocks (host.played.load() + (2 * fadeLength + processor->getReportedLatency()) / blockSize + 4));
    }
    host.stop();
    ASSERT_LT (host.played.load(), PacedHost::maxBlocks);

    EXPECT_EQ (processor->getFadeOutsWaitedFor(), fadesBefore) << "a restore waited for a fade-out";
    const auto steadyStep = largestStep (host.output, 20 * blockSize, firstRestoreBlock * blockSize - 1);
    const auto step = largestStep (host.output, firstRestoreBlock * blockSize - 1, host.played.load() * blockSize - 1);
    std::printf ("largest step %.4f through %d restores, %.4f while steady\n", step, restores, steadyStep);
    ASSERT_GT (steadyStep, 0.01f);
    EXPECT_LE (step, 1.25f * steadyStep) << "the output stepped at a restore";
}
