#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/ui/toolkit/QVXCPUMeter.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXProjectAssertions.h"
#include "tests/support/QVXStderrCapture.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
/** Runs fn on a thread that is neither the message thread nor the test's; with holdingLock, that
    thread holds JUCE's message-manager lock meanwhile (the message thread is parked), as JUCE's VST3
    wrapper does when it releases an instance. */
void onHostThread (std::function<void()> fn, bool holdingLock = false)
{
    std::thread host ([&]
    {
        if (holdingLock)
        {
            const juce::MessageManagerLock lock;
            fn();
        }
        else
        {
            fn();
        }
    });
    host.join();
}

/** Records the load messages of the bus as they are delivered, with what a state validator sees. */
struct LoadRecorder : public QVXMessageListener
{
    struct Entry
    {
        juce::String id;
        juce::var value1;
        bool withMessageThreadRights = false;   // on it, or holding its lock while it is parked
        juce::String presetVersion;   // the current preset record's version at delivery
    };

    explicit LoadRecorder (QVXProcessorInterface* processorInterface) : QVXMessageListener (processorInterface)
    {
        for (const auto& id : { QVXMessageIDs::PRESET_LOAD_STARTED, QVXMessageIDs::PERFORM_PRESET_LOAD_STATE_VALIDATIONS,
                                QVXMessageIDs::PRESET_LOAD_FINISHED })
            listenToMessage (id);
    }

    void messageReceived (const QVXMessage* message) override
    {
        auto* info = mProcessorInterface->getPresetManagerInterface()->getCurrentPresetInfo();
        const std::lock_guard<std::mutex> lock (entriesLock);
        entries.push_back ({ message->mId, message->mValue1, juce::MessageManager::existsAndIsLockedByCurrentThread(),
                             info->version });
    }

    std::vector<Entry> take()
    {
        const std::lock_guard<std::mutex> lock (entriesLock);
        return std::exchange (entries, {});
    }

    std::mutex entriesLock;
    std::vector<Entry> entries;
};

/** Counts what a host learns of parameter changes, as JUCE's wrappers listen for them. */
struct HostParameterListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (changesLock);
        changes[index] = value;
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::mutex changesLock;
    std::map<int, float> changes;
    bool offMessageThread = false;
};
} // namespace

class QVXHostThreadsTest : public QVXProcessorFixture
{
protected:
    /** The host's audio thread: blocks of noise, as a wrapper runs them, until stopAudio(). */
    void startAudio()
    {
        audio = std::thread ([this]
        {
            auto block = makeNoise (256);
            while (! stopRequested.load())
            {
                hostBlock (*processor, block);
                lastMagnitude.store (block.getMagnitude (0, 256));
                ++blocks;
                block = makeNoise (256, 0.5f, blocks.load());
            }
        });
    }

    void stopAudio()
    {
        stopRequested.store (true);
        if (audio.joinable())
            audio.join();
    }

    void TearDown() override
    {
        stopAudio();
        QVXProcessorFixture::TearDown();
    }

    std::thread audio;
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> lastMagnitude { 0.0f };
};

TEST_F (QVXHostThreadsTest, RestoresOnHostThreadsWhileAudioRunsMatchRestoresOnTheMessageThread)
{
    processor->prepareToPlay (44100.0, 256);
    auto* dryWet = processor->getParameters()[2];

    // Two states to alternate between; the first claims an older version of the product, which a
    // state validator must see while the load is in progress.
    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        QVXTestMessageThread::get().run ([&, i]
        {
            dryWet->setValueNotifyingHost (i == 0 ? 0.2f : 0.8f);
            processor->getStateInformation (states[i]);
        });
    }
    const auto olderText = QVXHostStateFrame::read (states[0].getData(), (int) states[0].getSize())
                               ->replace ("VERSION=\"" + TovrenAudioProcessor::productVersion + "\"", "VERSION=\"1.2.0\"");
    ASSERT_TRUE (olderText.contains ("VERSION=\"1.2.0\""));
    QVXHostStateFrame::write (olderText, states[0]);

    std::unique_ptr<LoadRecorder> recorder;
    QVXTestMessageThread::get().run ([&] { recorder = std::make_unique<LoadRecorder> (processor.get()); });

    startAudio();
    ASSERT_TRUE (qvxWaitUntil ([this] { return blocks.load() > 10; }));

    QVXStderrCapture capture;

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        const auto which = round % 2;
        onHostThread ([&] { processor->setStateInformation (states[which].getData(), (int) states[which].getSize()); },
                      round % 3 == 2);

        // Delivered before the restore returned, on the message thread (or under its lock), in order,
        // each with the values its listeners must see.
        const auto entries = recorder->take();
        ASSERT_EQ (entries.size(), 3u);
        EXPECT_EQ (entries[0].id, QVXMessageIDs::PRESET_LOAD_STARTED);
        EXPECT_EQ (entries[1].id, QVXMessageIDs::PERFORM_PRESET_LOAD_STATE_VALIDATIONS);
        EXPECT_EQ (entries[2].id, QVXMessageIDs::PRESET_LOAD_FINISHED);
        EXPECT_TRUE ((bool) entries[1].value1);
        EXPECT_TRUE ((bool) entries[2].value1);
        for (const auto& entry : entries)
            EXPECT_TRUE (entry.withMessageThreadRights) << entry.id;
        EXPECT_EQ (entries[1].presetVersion, which == 0 ? juce::String ("1.2.0") : TovrenAudioProcessor::productVersion);
        EXPECT_EQ (entries[2].presetVersion, TovrenAudioProcessor::productVersion);

        EXPECT_NEAR (dryWet->getValue(), which == 0 ? 0.2f : 0.8f, 1.0e-6f);

        // Faded back in: the audio comes back.
        const auto before = blocks.load();
        EXPECT_TRUE (qvxWaitUntil ([&] { return blocks.load() > before + 40 && lastMagnitude.load() > 0.01f; }));
    }

    stopAudio();
    QVXTestMessageThread::get().run ([&] { recorder.reset(); });
    EXPECT_TRUE (qvxProjectAssertions (capture.finish()).isEmpty()) << qvxProjectAssertions (capture.finish()).joinIntoString ("\n");
}

TEST_F (QVXHostThreadsTest, StateReadOnAHostThreadIsTheMessageThreadsState)
{
    processor->prepareToPlay (44100.0, 256);
    startAudio();

    // The first audio the analytics timer sees starts the session, which marks it no longer new in
    // the saved state: both reads come after that, however slowly the timer gets to it.
    ASSERT_TRUE (qvxWaitUntil ([this]
    {
        auto isNew = true;
        QVXTestMessageThread::get().run ([&]
            { isNew = (bool) processor->getSessionInfo()->tree.getProperty (QVXSessionInfoDefines::IsNewSession, true); });
        return ! isNew;
    }));

    juce::MemoryBlock onMessageThread, onHost;
    QVXTestMessageThread::get().run ([&] { processor->getStateInformation (onMessageThread); });
    onHostThread ([&] { processor->getStateInformation (onHost); });
    EXPECT_EQ (onHost, onMessageThread);
}

TEST_F (QVXHostThreadsTest, DestructionOnAHostThreadTearsDownAsOnTheMessageThread)
{
    processor->prepareToPlay (44100.0, 256);
    startAudio();
    ASSERT_TRUE (qvxWaitUntil ([this] { return blocks.load() > 5; }));
    stopAudio();

    for (const auto holdingLock : { false, true })
    {
        SCOPED_TRACE (holdingLock ? "holding the message-manager lock" : "plain host thread");
        if (processor == nullptr)
            processor = makeProcessor();

        QVXStderrCapture capture;
        onHostThread ([this] { processor.reset(); }, holdingLock);
        const auto captured = capture.finish();

        EXPECT_TRUE (qvxProjectAssertions (captured).isEmpty()) << qvxProjectAssertions (captured).joinIntoString ("\n");
    }

    // Each instance's logger closed the log, as a teardown on the message thread does.
    const auto log = QVXLogger::getLogFile().loadFileAsString();
    int ends = 0;
    for (auto index = log.indexOf ("END LOG"); index >= 0; index = log.indexOf (index + 1, "END LOG"))
        ++ends;
    EXPECT_EQ (ends, 2);
}

/** Calls onBlockSizeChange when the internal block size changes in the tree it listens to. */
struct BlockSizeChangeHook : public juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property == QVXProcessorSettings::INTERNAL_BLOCK_SIZE && onBlockSizeChange != nullptr)
            onBlockSizeChange();
    }

    std::function<void()> onBlockSizeChange;
};

TEST_F (QVXHostThreadsTest, OfflineRenderDuringAStateLoadThatChangesOversamplingAndBlockSizeFinishes)
{
    processor->setNonRealtime (true);
    processor->prepareToPlay (44100.0, 256);

    juce::MemoryBlock state;
    QVXTestMessageThread::get().run ([&] { processor->getStateInformation (state); });
    auto text = *QVXHostStateFrame::read (state.getData(), (int) state.getSize());
    ASSERT_TRUE (text.contains ("OversamplingFactor=\"0\"") && text.contains ("InternalBlockSize=\"5\""));
    text = text.replace ("OversamplingFactor=\"0\"", "OversamplingFactor=\"1\"").replace ("InternalBlockSize=\"5\"", "InternalBlockSize=\"2\"");
    QVXHostStateFrame::write (text, state);

    // The host starts its offline render while the load is between the two settings: the hook hears
    // of the block size before the processor does (JUCE tells the listener added last first), lets
    // the render go and returns once a block is under way (the callback lock taken) or done.
    juce::WaitableEvent renderGo, renderFinished;
    std::atomic<bool> loadDone { false }, hookCalled { false };
    std::atomic<int> rendered { 0 }, audibleAfterLoad { 0 };
    BlockSizeChangeHook hook;
    hook.onBlockSizeChange = [&]
    {
        hookCalled.store (true);
        renderGo.signal();
        (void) qvxWaitUntil ([&]
        {
            if (rendered.load() > 0)
                return true;
            auto& lock = processor->getCallbackLock();
            if (! lock.tryEnter())
                return true;
            lock.exit();
            return false;
        });
    };
    QVXTestMessageThread::get().run ([&] { processor->getProcessorSettings()->getSettingsTree().addListener (&hook); });

    std::thread render ([&]
    {
        renderGo.wait (-1);
        auto block = makeNoise (256);
        for (int afterLoad = 0; afterLoad < 200;)
        {
            hostBlock (*processor, block);
            ++rendered;

            if (loadDone.load())
                if (++afterLoad > 150 && block.getMagnitude (0, 256) > 0.01f)
                    ++audibleAfterLoad;

            block = makeNoise (256, 0.5f, rendered.load());
        }
        renderFinished.signal();
    });

    const auto loaded = QVXTestMessageThread::get().run ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); },
                                                         30000);
    loadDone.store (true);
    renderGo.signal();   // in case the hook never ran

    if (! loaded || ! renderFinished.wait (30000))
    {
        // The render and the load wait for each other: nothing can be torn down any more.
        std::fprintf (stderr, "%s:%d: Failure\nthe offline render and the state load deadlocked\n", __FILE__, __LINE__);
        std::fflush (stderr);
        std::_Exit (1);
    }

    render.join();
    QVXTestMessageThread::get().run ([&] { processor->getProcessorSettings()->getSettingsTree().removeListener (&hook); });

    EXPECT_TRUE (hookCalled.load());
    EXPECT_EQ (processor->getOversamplingFactor(), 2);
    EXPECT_EQ (processor->getGraphBlockSize(), 64);   // 32 at 44.1 kHz, doubled at 88.2 kHz
    EXPECT_GT (audibleAfterLoad.load(), 40);          // faded back in, the effect renders again
}

TEST_F (QVXHostThreadsTest, PreparesOnAHostThreadWhileTheMessageThreadRebuildsLeaveEveryNodeAtTheHostsRateAndSize)
{
    // As under JUCE's Linux VST3 wrapper: the host prepares on a thread of its own at alternating
    // rates and block sizes while audio runs and the message thread rebuilds the graph on a node's
    // latency mark and on bypass changes. After each prepare every prepared node runs at the graph's
    // rate and block size for that prepare.
    processor->prepareToPlay (44100.0, 256);
    auto* graph = processor->getAudioGraphManager();
    QVXOverlap overlap ({ 60, 5, 60 });   // the host's prepares, the message thread's changes, blocks

    audio = std::thread ([&]
    {
        auto block = makeNoise (256);
        while (overlap.next (2))
        {
            hostBlock (*processor, block);
            block = makeNoise (256, 0.5f, overlap.steps (2));
        }
    });

    std::thread host ([&]
    {
        struct Setting { double rate; int blockSize; };
        while (overlap.next (0))
        {
            const auto round = overlap.steps (0);
            const auto setting = std::array<Setting, 4> { { { 44100.0, 256 }, { 96000.0, 64 }, { 48000.0, 512 }, { 88200.0, 128 } } }
                                     [(size_t) round % 4];
            processor->prepareToPlay (setting.rate, setting.blockSize);

            const auto expectedRate = processor->getGraphSampleRate();
            const auto expectedSize = processor->getGraphBlockSize();
            EXPECT_EQ (expectedRate, setting.rate);
            for (auto* node : graph->getNodes())
            {
                const juce::ScopedLock nodeLock (node->getLock());
                if (! node->isPrepared())
                    continue;   // bypassed just now
                EXPECT_EQ (node->getProcessor()->getSampleRate(), expectedRate) << "node " << node->nodeID << ", round " << round;
                EXPECT_EQ (node->getProcessor()->getBlockSize(), expectedSize) << "node " << node->nodeID << ", round " << round;
            }
        }
    });

    while (overlap.next (1))
    {
        const auto change = overlap.steps (1);
        if (! QVXTestMessageThread::get().run ([&]
            {
                graph->notifyLatencyChangeInGraphNode();   // the marks timer rebuilds on it
                if (change % 3 == 0)
                    graph->setNodeBypassed (3, change % 2 == 0);
                else
                    graph->rebuildGraph();
            }))
        {
            ADD_FAILURE() << "the message thread did not make change " << change;
            overlap.stop();
        }
    }
    host.join();
    audio.join();
    EXPECT_TRUE (overlap.overlapped());
    QVXTestMessageThread::get().run ([&] { graph->setNodeBypassed (3, false); });
}

struct WrapperCase
{
    juce::AudioProcessor::WrapperType wrapper;
    size_t valuesTold;
};

static std::ostream& operator<< (std::ostream& out, const WrapperCase& wrapperCase)
{
    return out << juce::AudioProcessor::getWrapperTypeDescription (wrapperCase.wrapper);
}

class QVXHostThreadsWrapperTest : public QVXHostThreadsTest, public testing::WithParamInterface<WrapperCase>
{
};

TEST_P (QVXHostThreadsWrapperTest, RestoreTellsTheHostEveryValueOnlyUnderTheLV2Wrapper)
{
    // A state with every parameter away from its default.
    juce::MemoryBlock saved;
    QVXTestMessageThread::get().run ([&]
    {
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
        processor->getStateInformation (saved);
    });

    std::unique_ptr<TovrenAudioProcessor> fresh;
    HostParameterListener host;
    QVXTestMessageThread::get().run ([&]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (GetParam().wrapper);
        fresh = std::make_unique<TovrenAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        fresh->prepareToPlay (44100.0, 256);
        fresh->addListener (&host);
    });
    ASSERT_EQ (fresh->wrapperType, GetParam().wrapper);

    onHostThread ([&] { fresh->setStateInformation (saved.getData(), (int) saved.getSize()); });

    {
        const std::lock_guard<std::mutex> lock (host.changesLock);
        EXPECT_EQ (host.changes.size(), GetParam().valuesTold);
        EXPECT_FALSE (host.offMessageThread);

        // Told once the restore is applied: the restored values, none of them a default.
        for (const auto& [index, value] : host.changes)
        {
            EXPECT_EQ (value, fresh->getParameters()[index]->getValue()) << index;
            EXPECT_NE (value, fresh->getParameters()[index]->getDefaultValue()) << index;
        }
    }

    QVXTestMessageThread::get().run ([&]
    {
        fresh->removeListener (&host);
        fresh.reset();
    });
}

INSTANTIATE_TEST_SUITE_P (Wrappers, QVXHostThreadsWrapperTest,
                          testing::Values (WrapperCase { juce::AudioProcessor::wrapperType_LV2, 14 },
                                           WrapperCase { juce::AudioProcessor::wrapperType_VST3, 0 }));

struct HostRaceCase
{
    const char* name;
    bool bounce;
};

static std::ostream& operator<< (std::ostream& out, const HostRaceCase& raceCase)
{
    return out << raceCase.name;
}

class QVXHostRaceTest : public QVXHostThreadsTest, public testing::WithParamInterface<HostRaceCase>
{
protected:
    /** Message thread. Saved states that differ in what a load re-prepares: the oversampling, the
        internal block size and the phaser's notch count. Each is kept as a host state and as a
        preset file of the user's. */
    void makeStates()
    {
        struct Variant { int oversampling, blockSizeIndex, notches; };
        const Variant variants[] { { 0, 5, 4 }, { 1, 3, 12 }, { 0, 2, 20 } };

        auto& settings = processor->getProcessorSettings()->getSettingsTree();
        auto& node = processor->getParameterManagerInterface()->getNodeValueTree (3);
        const auto folder = QVXFolderManager::getPresetsFolder().getChildFile ("User");
        ASSERT_TRUE (folder.createDirectory());

        for (size_t i = 0; i < std::size (variants); ++i)
        {
            settings.setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, variants[i].oversampling, nullptr);
            settings.setProperty (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, variants[i].blockSizeIndex, nullptr);
            node.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, variants[i].notches, nullptr);

            presetFiles.push_back (folder.getChildFile ("Variant " + juce::String ((int) i) + ".xml"));
            ASSERT_TRUE (presetFiles.back().replaceWithText (processor->createStateText()));
            hostStates.emplace_back();
            processor->getStateInformation (hostStates.back());
        }

        // One none of whose connections can be made: its load clears the wiring, then puts the fixed
        // wiring back, each under the graph's own rewiring.
        const auto state = processor->createStateText();
        const auto unwired = state.replace ("SourceNode=\"AudioInputNode\"", "SourceNode=\"Nowhere\"")
                                  .replace ("DestinationNode=\"AudioOutputNode\"", "DestinationNode=\"Nowhere\"");
        ASSERT_NE (unwired, state);
        unwiredPreset = folder.getChildFile ("Unwired.xml");
        ASSERT_TRUE (unwiredPreset.replaceWithText (unwired));
        presetFiles.push_back (unwiredPreset);
        hostStates.emplace_back();
        QVXHostStateFrame::write (unwired, hostStates.back());
    }

    juce::File unwiredPreset;

    std::vector<juce::File> presetFiles;
    std::vector<juce::MemoryBlock> hostStates;
};

TEST_P (QVXHostRaceTest, AHostPreparingAndRestoringOnThreadsOfItsOwnBesideTheUsersLoadsLeavesTheGraphWhole)
{
    // As a DAW on Linux drives it: audio plays (or is bounced) on the host's audio thread, the host
    // prepares at changing rates and block sizes on a thread of its own and restores saved states on
    // another, while the user loads presets, toggles the phaser's bypass, clicks Sync and looks at
    // the processing meter's figures in the window. A rebuild on the host's thread reads the
    // connections a load rewires, and a prepare sets what the load's fade and the meter read:
    // ThreadSanitizer sees any of them unguarded. No side may stall the others, and afterwards the
    // graph is wired as the states say and sounds.
    const auto bounce = GetParam().bounce;
    processor->prepareToPlay (44100.0, 256);
    auto* graph = processor->getAudioGraphManager();
    std::vector<Quorvel::AudioProcessorGraph::Connection> wiring;
    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        makeStates();
        wiring = graph->getConnections();
    }));
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_EQ (wiring.size(), 4u);   // the input to the phaser to the output, in stereo

    QVXStderrCapture capture;
    enum Side { audioSide, userSide, prepareSide, restoreSide };
    QVXOverlap overlap ({ 300, 9, 16, 6 });

    audio = std::thread ([&]
    {
        auto block = makeNoise (256);
        while (overlap.next (audioSide))
        {
            processor->setNonRealtime (bounce);   // as the wrappers do before every block
            hostBlock (*processor, block);
            block = makeNoise (256, 0.5f, overlap.steps (audioSide));
        }
    });

    std::thread preparer ([&]
    {
        struct Setting { double rate; int blockSize; };
        constexpr Setting settings[] { { 48000.0, 512 }, { 96000.0, 64 }, { 44100.0, 256 }, { 88200.0, 128 } };
        while (overlap.next (prepareSide))
        {
            const auto& setting = settings[(size_t) overlap.steps (prepareSide) % std::size (settings)];
            processor->prepareToPlay (setting.rate, setting.blockSize);

            // A host prepares when its setup changes, not without pause: one that never lets go of the
            // re-prepare's lock would starve the loads it is meant to meet.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    std::thread restorer ([&]
    {
        while (overlap.next (restoreSide))
        {
            const auto& state = hostStates[(size_t) overlap.steps (restoreSide) % hostStates.size()];
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
    });

    while (overlap.next (userSide))
    {
        const auto step = overlap.steps (userSide);
        const auto done = QVXTestMessageThread::get().run ([&]
        {
            // The window's processing meter lists the rate, block size and latency on every click.
            EXPECT_EQ (QVXCPUMeter::getInformationTexts (*processor).size(), 3);

            auto& node = processor->getParameterManagerInterface()->getNodeValueTree (3);
            switch (step % 3)
            {
                case 0:
                    processor->getPresetManagerInterface()->getPresetActions()->loadDiskBasedPresetFile (
                        presetFiles[(size_t) (step / 3) % presetFiles.size()], "User");
                    break;
                case 1:
                    graph->setNodeBypassed (3, ! graph->getNodeBypassed (3));
                    break;
                default:
                    node.setProperty (QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier,
                                      ! static_cast<bool> (node.getProperty (QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier)),
                                      nullptr);
                    break;
            }
        });

        if (! done)
        {
            ADD_FAILURE() << "the message thread did not take step " << step;
            overlap.stop();
        }
    }

    preparer.join();
    restorer.join();
    audio.join();
    EXPECT_TRUE (overlap.overlapped());

    // Whole: the wiring every state names, the phaser playing, and the effect audible once the last
    // load has faded in.
    QVXTestMessageThread::get().run ([&]
    {
        processor->getPresetManagerInterface()->getPresetActions()->loadDiskBasedPresetFile (unwiredPreset, "User");
        graph->setNodeBypassed (3, false);
        EXPECT_EQ (graph->getConnections(), wiring);
    });
    processor->setNonRealtime (false);
    processor->prepareToPlay (44100.0, 256);
    blocks.store (0);
    startAudio();
    EXPECT_TRUE (qvxWaitUntil ([this] { return blocks.load() > 40 && lastMagnitude.load() > 0.01f; }));
    stopAudio();

    const auto captured = capture.finish();
    EXPECT_TRUE (qvxProjectAssertions (captured).isEmpty()) << qvxProjectAssertions (captured).joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Playback, QVXHostRaceTest,
                          testing::Values (HostRaceCase { "RealTime", false }, HostRaceCase { "Bounce", true }),
                          [] (const testing::TestParamInfo<HostRaceCase>& raceCase) { return std::string (raceCase.param.name); });
