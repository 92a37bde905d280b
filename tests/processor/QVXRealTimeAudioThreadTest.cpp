// Counts what the processor's audio callback does that a real-time thread must not (see
// QVXAudioCallCounts.h): only inside the processor's callback, after it took the callback lock as a
// wrapper does, inside the real-time switch JUCE's VST3 and LV2 wrappers call every block (VST3 inside
// the callback lock, LV2 before it), and inside the host's parameter writes those wrappers make on the
// audio thread before the lock, through every kind of change, among them a host-state restore and a
// prepare on threads of the host's own (the prepare beside a preset load in the window, with the
// audio stopped meanwhile as the wrappers stop it). Every block that comes out silent while the
// output fade rests, the processor is not suspended and the host does not bypass is counted as well:
// nothing but a fade may silence the effect.
//
// setValueNotifyingHost and the gestures lock a mutex inside the parameter object to walk its JUCE
// listeners: JUCE's, in functions that are not virtual, so every plug-in under a wrapper takes it.
// Locks of mutexes inside a parameter object are therefore left out; every other lock counts.

#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXLogger.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/processor/QVXProcessorProfiling.h"
#include "tests/processor/QVXAudioCallCounts.h"
#include "tests/support/QVXMidiTestProcessor.h"

#include <array>
#include <atomic>
#include <thread>

namespace
{
QVXAudioCallCounts& counts = QVXAudioCallCounts::get();
using AudioCallbackScope = QVXAudioCallCounts::Scope;
} // namespace

class QVXRealTimeAudioThreadTest : public QVXProcessorFixture
{
protected:
    void runAudio()
    {
        // Everything the host side needs is made before the loop: only the processor is counted.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::AudioBuffer<float> noise = makeNoise (4096);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);   // empty, with the room JUCE's VST3 wrapper reserves
        const auto noteOn = juce::MidiMessage::noteOn (1, 60, 0.8f);
        static constexpr int blockSizes[] = { 512, 1, 17, 333, 0, 256, 64, 480, 128, 511 };
        auto* graph = processor->getAudioGraphManagerInterface();
        QVXTestPlayHead playHead;
        processor->setPlayHead (&playHead);
        juce::int64 position = 0;

        for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
        {
            // A host stops calling the processor while it prepares it (see hostPrepares).
            if (paused.load())
            {
                pausedAck.store (true);
                while (paused.load() && ! stop.load (std::memory_order_relaxed))
                    std::this_thread::yield();
                pausedAck.store (false);
            }

            const auto n = blockSizes[i % (int) std::size (blockSizes)];
            const auto offset = (i * 131) % (4096 - 512);
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, noise, channel, offset, 512);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            const auto inputMagnitude = n > 0 ? block.getMagnitude (0, n) : 0.0f;

            midi.clear();
            if (i % 4 == 0 && n > 0)
                midi.addEvent (noteOn, 0);

            // The transport plays, stops now and then, and jumps (the graph is then reset).
            if (i % 300 == 0)
                position += 1000000;
            playHead.set (i % 500 < 400, position);
            position += n;

            if (automate)
            {
                // As JUCE's VST3 (process) and LV2 (run) wrappers deliver a host's automation: on the
                // audio thread, before the callback lock, a new value per parameter every block.
                const AudioCallbackScope scope;
                for (size_t p = 0; p < automated.size(); ++p)
                {
                    auto* parameter = automated[p];
                    if (i % 8 == 0)
                        parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost (0.5f + 0.45f * std::sin (0.05f * (float) i + (float) p));
                    if (i % 8 == 7)
                        parameter->endChangeGesture();
                }
            }

            // Every block, the real-time switch: JUCE's LV2 wrapper calls it before the callback lock,
            // its VST3 wrapper inside it. Blocks alternate between the two.
            const auto lv2Order = i % 2 == 1;
            if (lv2Order)
            {
                const AudioCallbackScope scope;
                processor->setNonRealtime (false);
            }

            const auto fadeBefore = processor->isOutputFadeActive();
            const auto hostBypass = i % 97 == 0;
            bool suspended = false;

            {
                const juce::ScopedLock lock (processor->getCallbackLock());

                if (! lv2Order)
                {
                    const AudioCallbackScope scope;
                    processor->setNonRealtime (false);
                }

                if (processor->isSuspended())
                {
                    block.clear();
                    suspended = true;
                }
                else
                {
                    const AudioCallbackScope scope;

                    // A node reporting a latency change, as a node would from its block.
                    if (i % 50 == 0)
                        graph->notifyLatencyChangeInGraphNode();

                    if (hostBypass)
                        processor->processBlockBypassed (block, midi);
                    else
                        processor->processBlock (block, midi);
                }
            }

            if (n > 0)
            {
                const auto magnitude = block.getMagnitude (0, n);
                nonFinite.store (nonFinite.load() || ! std::isfinite (magnitude));
                lastMagnitude.store (magnitude);

                // The host's own bypass may be silent while its delay line refills; a fade or a
                // suspension is silent by design.
                const auto designed = hostBypass || suspended || fadeBefore || processor->isOutputFadeActive();
                if (magnitude == 0.0f && inputMagnitude > 0.0f && ! designed)
                    silentBlocks.fetch_add (1, std::memory_order_relaxed);
            }

            blocks.fetch_add (1, std::memory_order_release);
        }

        for (auto* parameter : automated)
            if (blocks.load() % 8 != 0)   // the last block opened a gesture that is still open
                parameter->endChangeGesture();

        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (nullptr);
    }

    void expectNothingCounted()
    {
        EXPECT_EQ (counts.allocations.get(), 0);
        EXPECT_EQ (counts.frees.get(), 0);
        EXPECT_EQ (counts.locks.get(), 0);
        EXPECT_EQ (counts.waits.get(), 0);
        EXPECT_EQ (counts.writes.get(), 0);
        EXPECT_EQ (counts.waitedLocks.get(), 0);
        EXPECT_EQ (silentBlocks.load(), 0) << "silent blocks outside a fade, of " << blocks.load();

        if (HasFailure())
            counts.printFirstOffences();
    }

    /** Waits for the audio thread to run another number of blocks after a change. */
    void letBlocksRun (int count)
    {
        const auto target = blocks.load() + count;
        ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() >= target; }, 60000));
    }

    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    /** As a wrapper does when the host changes its setup: the audio thread stops between two blocks,
        a thread of the host's own prepares the processor once loadInWindow, on the message thread,
        has begun its fade, and the audio thread plays on as soon as the prepare has returned, whether
        or not the window is done. */
    void hostPrepares (double sampleRate, const std::function<void()>& loadInWindow)
    {
        paused.store (true);
        ASSERT_TRUE (qvxWaitUntil ([this] { return pausedAck.load(); }, 60000));
        std::atomic<bool> windowDone { false };
        std::thread window ([&]
        {
            onMessageThread (loadInWindow);
            windowDone.store (true);
        });
        // The host prepares once the load is under way: its fade has begun, and with the audio
        // stopped the load waits the fade's whole bound for it.
        EXPECT_TRUE (qvxWaitUntil ([&] { return processor->isOutputFadeActive() || windowDone.load(); }, 60000));
        std::thread host ([&] { processor->prepareToPlay (sampleRate, 512); });
        host.join();
        paused.store (false);
        window.join();
    }

    bool automate = false;                    // set before the audio thread starts
    std::vector<juce::AudioProcessorParameter*> automated;
    std::atomic<bool> stop { false }, paused { false }, pausedAck { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> nonFinite { false };
    std::atomic<float> lastMagnitude { 0.0f };
    std::atomic<int> silentBlocks { 0 };
};

TEST_F (QVXRealTimeAudioThreadTest, CallbackNeitherAllocatesNorLocksNorWaitsNorPostsThroughEveryKindOfChange)
{
    ASSERT_TRUE (QVXAudioCallCounts::areHooksInstalled());
    counts.reset();
    processor->prepareToPlay (48000.0, 512);
    processor->setShouldOutputMidiFromGraph (true);

    // Two host states and a preset to load while playing; the second state oversamples 4x.
    juce::MemoryBlock hostStates[2];
    juce::ValueTree presetState;
    onMessageThread ([&]
    {
        processor->getStateInformation (hostStates[0]);
        processor->getParameters()[2]->setValueNotifyingHost (0.3f);
        processor->getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 2, nullptr);
        processor->getStateInformation (hostStates[1]);
        const auto text = QVXHostStateFrame::read (hostStates[1].getData(), (int) hostStates[1].getSize());
        presetState = juce::ValueTree::fromXml (text.value_or (juce::String()));
        processor->getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 0, nullptr);
    });
    ASSERT_TRUE (presetState.isValid());

    std::thread audio ([this] { runAudio(); });
    letBlocksRun (20);

    auto& node = processor->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree();
    juce::Random random (77);
    const auto rounds = 48;

    for (int round = 0; round < rounds; ++round)
    {
        switch (round % 8)
        {
            case 0:   // parameter changes, as from a host's automation or the editor
                onMessageThread ([&]
                {
                    for (auto* parameter : processor->getParameters())
                        parameter->setValueNotifyingHost (random.nextFloat());
                });
                break;
            case 1:   // node properties: mode, notches, random stereo, cross-feedback, limiter, a mapping
                onMessageThread ([&]
                {
                    using namespace QVXTovrenNodeInfo;
                    node.setProperty (PhaserModePropertyIdentifier, random.nextInt (7), nullptr);
                    node.setProperty (NumberOfNotchesPropertyIdentifier, 1 + random.nextInt (24), nullptr);
                    node.setProperty (StereoRandomizeActivePropertyIdentifier, random.nextBool(), nullptr);
                    node.setProperty (CrossFeedbackActivePropertyIdentifier, random.nextBool(), nullptr);
                    node.setProperty (OutputLimiterModePropertyIdentifier, random.nextInt (2), nullptr);
                    node.setProperty (ModRateCurrentMappingPropertyIdentifier, random.nextInt (2), nullptr);
                });
                break;
            case 2:   // a preset load
                onMessageThread ([&]
                {
                    processor->getPresetManagerInterface()->getPresetActions()->setCurrentPresetData (
                        presetState, false, {}, "Loaded", "NA", "User");
                });
                break;
            case 3:   // a host-state load from a host thread (oversampling and latency change with it)
            {
                const auto& state = hostStates[(round / 8) % 2];
                processor->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 4:   // oversampling, and with it the latency
                onMessageThread ([&]
                {
                    processor->getProcessorSettings()->getSettingsTree().setProperty (
                        QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, (round / 8) % 3, nullptr);
                });
                break;
            case 5:   // the graph's block size
                onMessageThread ([&]
                {
                    processor->getProcessorSettings()->getSettingsTree().setProperty (
                        QVXProcessorSettings::INTERNAL_BLOCK_SIZE, (round / 8) % 6, nullptr);
                });
                break;
            case 6:   // the node bypassed and back: released and prepared while playing
                onMessageThread ([&] { processor->getAudioGraphManagerInterface()->setNodeBypassed (3, (round / 8) % 2 == 0); });
                break;
            default:   // the host prepares on a thread of its own, at another rate, while the window loads a preset
                hostPrepares ((round / 8) % 2 == 0 ? 44100.0 : 48000.0, [&]
                {
                    processor->getPresetManagerInterface()->getPresetActions()->setCurrentPresetData (
                        presetState, false, {}, "Loaded", "NA", "User");
                });
                break;
        }

        letBlocksRun (60);
    }

    // After all of it the effect still sounds.
    onMessageThread ([&] { processor->getAudioGraphManagerInterface()->setNodeBypassed (3, false); });
    letBlocksRun (60);
    EXPECT_TRUE (qvxWaitUntil ([this] { return lastMagnitude.load() > 0.01f; }));
    stop.store (true);
    audio.join();

    EXPECT_GE (blocks.load(), rounds * 60);
    EXPECT_FALSE (nonFinite.load());
    expectNothingCounted();
}

TEST_F (QVXRealTimeAudioThreadTest, HostAutomationOnTheAudioThreadReachesTheListenersOnTheMessageThreadOnly)
{
    ASSERT_TRUE (QVXAudioCallCounts::areHooksInstalled());
    counts.reset();
    processor->prepareToPlay (48000.0, 512);

    // The two parameters with several mappings among them, switched meanwhile on the message thread.
    const auto& parameters = processor->getParameters();
    for (const int index : { 4, 6, 9, 11 })
        automated.push_back (parameters[index]);
    for (auto* parameter : parameters)
    {
        const auto* object = dynamic_cast<QVXParameter*> (parameter);
        ASSERT_NE (object, nullptr);
        counts.ignoreLocksInside (object, sizeof (QVXParameter));
    }

    /** Notes, on the message thread, the value each parameter has when its listeners are told. */
    struct ValueListener : public QVXParameter::Listener
    {
        void parameterChanged (const juce::String& id) override
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++offMessageThread;
            for (auto* parameter : *watched)
                if (static_cast<QVXParameter*> (parameter)->getParameterID() == id)
                    lastTold[(size_t) (parameter->getParameterIndex())] = parameter->getValue();
            ++calls;
        }

        const std::vector<juce::AudioProcessorParameter*>* watched = nullptr;
        std::array<std::atomic<float>, 16> lastTold {};
        std::atomic<int> calls { 0 }, offMessageThread { 0 };
    } listener;
    listener.watched = &automated;
    onMessageThread ([&]
    {
        for (auto* parameter : automated)
            static_cast<QVXParameter*> (parameter)->addListener (&listener);
    });

    automate = true;
    std::thread audio ([this] { runAudio(); });
    letBlocksRun (20);

    auto& node = processor->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree();
    for (int round = 0; round < 12; ++round)
    {
        onMessageThread ([&]
        {
            using namespace QVXTovrenNodeInfo;
            node.setProperty (ModRateCurrentMappingPropertyIdentifier, round % 2, nullptr);
            node.setProperty (ModShapeCurrentMappingPropertyIdentifier, (round / 2) % 2, nullptr);
        });
        letBlocksRun (40);
    }

    stop.store (true);
    audio.join();

    // Every automated parameter's listeners hear of its last value, on the message thread.
    for (auto* parameter : automated)
    {
        const auto index = (size_t) parameter->getParameterIndex();
        EXPECT_TRUE (qvxWaitUntil ([&] { return listener.lastTold[index].load() == parameter->getValue(); }))
            << parameter->getName (64);
    }
    EXPECT_GT (listener.calls.load(), 0);
    EXPECT_EQ (listener.offMessageThread.load(), 0);
    EXPECT_FALSE (nonFinite.load());
    expectNothingCounted();

    onMessageThread ([&]
    {
        for (auto* parameter : automated)
            static_cast<QVXParameter*> (parameter)->removeListener (&listener);
    });
    counts.clearIgnoredLocks();
}

TEST (QVXRealTimeAudioThreadMidiTest, CallbackStaysRealTimeSafeWithMidiFlowingAndProfilingPrinting)
{
    // MIDI through the graph at 1x, 2x and 4x, events on the last samples of blocks of random sizes
    // (so they wait as pending MIDI), host MIDI output on into a buffer that holds only the block's
    // events in the room the VST3 wrapper reserves, the performance counter completing its 10000
    // runs, then bypassed blocks handing the waiting events to the host: every event comes back, and
    // the counter's print-out reaches the log from the message thread, never from here.
    ASSERT_TRUE (QVXAudioCallCounts::areHooksInstalled());
    QVXTemporarySupportFolder supportFolder;

    for (const int stages : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << stages << " stages");
        std::unique_ptr<QVXMidiTestProcessor> processor;
        ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
            processor = std::make_unique<QVXMidiTestProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            processor->getProcessorSettings()->getSettingsTree().setProperty (
                QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, stages, nullptr);
            processor->prepareToPlay (48000.0, 256);
            processor->setShouldOutputMidiFromGraph (true);
            processor->setCPUProfilingActive (true);
        }));

        const auto before = counts.total();
        int sent = 0, returned = 0;
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (2048);   // as the VST3 wrapper reserves it
            juce::Random random (stages);

            for (int i = 0; i < QVXProcessorProfiling::runsPerPrintOut + 400; ++i)
            {
                // Once the counter has its runs, every third block is bypassed while events are still on
                // their way through the graph; the last 200 blocks send none, so every event comes back.
                const auto last = i >= QVXProcessorProfiling::runsPerPrintOut + 200;
                const auto bypassed = ! last && i >= QVXProcessorProfiling::runsPerPrintOut && i % 3 == 2;
                const auto n = i % 7 == 0 ? 0 : 1 + random.nextInt (48);
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                block.clear();
                midi.clear();
                for (int back = 1; back <= juce::jmin (n, 3) && ! last; ++back, ++sent)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + back, 0.5f), n - back);

                {
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    const AudioCallbackScope scope;
                    if (bypassed)
                        processor->processBlockBypassed (block, midi);
                    else
                        processor->processBlock (block, midi);
                }
                returned += midi.getNumEvents();
            }
        });
        audio.join();

        EXPECT_EQ (returned, sent);
        EXPECT_EQ (counts.total(), before);
        EXPECT_GT (processor->getMidiNode().received.size(), (std::size_t) QVXProcessorProfiling::runsPerPrintOut);

        const juce::String printOut ("Performance count for \"Main Processor\" over 10000 run(s)");
        EXPECT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (printOut); }, 10000));
        ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { processor.reset(); }, 30000));
        QVXLogger::getLogFile().deleteFile();
    }

    if (HasFailure())
        counts.printFirstOffences();
}
