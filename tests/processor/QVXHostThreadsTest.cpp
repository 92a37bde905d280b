#include "tests/processor/QVXProcessorFixture.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "tests/support/QVXProjectAssertions.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
/** Everything written to the standard error stream (where JUCE prints its assertions) between
    construction and finish(). */
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        saved = dup (STDERR_FILENO);
        file = std::tmpfile();
        if (file != nullptr)
            dup2 (fileno (file), STDERR_FILENO);
    }

    ~StderrCapture() { (void) finish(); }

    juce::String finish()
    {
        if (file == nullptr)
            return text;

        std::fflush (stderr);
        dup2 (saved, STDERR_FILENO);
        close (saved);
        std::rewind (file);
        char chunk[4096];
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            text += juce::String::fromUTF8 (chunk, (int) n);
        std::fclose (file);
        file = nullptr;
        return text;
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
    juce::String text;
};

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

    StderrCapture capture;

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

        StderrCapture capture;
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

struct WrapperCase
{
    juce::AudioProcessor::WrapperType wrapper;
    size_t valuesTold;
};

std::ostream& operator<< (std::ostream& out, const WrapperCase& wrapperCase)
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
