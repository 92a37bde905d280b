#include "framework/platform/QVXStallSafeAudioDevice.h"

#include "framework/platform/QVXStallSafeAudioDeviceType.h"
#include "tests/support/QVXAlsaLikeAudioDevice.h"
#include "tests/support/QVXMockAudioDevice.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace
{
// A stalled device is stalled for good: how long a close waits for its block does not change the
// verdict, so those tests wait briefly. Where the device is healthy, or its thread has ended, the
// close must see so itself: the grace is long enough that waiting it out fails the test's time-out.
constexpr int briefGraceMs = 20;
constexpr int longGraceMs = 60000;
// A device being made gives up after the probe limit; one that hangs answers only far beyond it.
constexpr int probeLimitMs = 200;
constexpr int farBeyondTheLimitMs = 20000;

juce::BigInteger stereo()
{
    juce::BigInteger channels;
    channels.setRange (0, 2, true);
    return channels;
}

long long msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
}

/** Lets the devices being made go far beyond the probe limit, or as it goes: a type that waits for
    one fails the test instead of hanging it. */
class AnswerAtLast
{
public:
    explicit AnswerAtLast (QVXMockAudioControls& controls)
        : thread ([this, &controls]
          {
              done.wait (farBeyondTheLimitMs);
              controls.releaseCreates();
          })
    {
    }

    ~AnswerAtLast()
    {
        done.signal();
        thread.join();
    }

private:
    juce::WaitableEvent done;
    std::thread thread;
};

class QVXStallSafeAudioDeviceTest : public testing::Test
{
protected:
    ~QVXStallSafeAudioDeviceTest() override
    {
        // Threads a test left stalled (parked, or abandoned under a faulty close) go on and end.
        controls->releaseCreates();
        controls->wake();
        controls->endThreads();
    }

    std::unique_ptr<QVXStallSafeAudioDeviceType> makeType (int graceMs, const juce::String& name = "Mock")
    {
        return std::make_unique<QVXStallSafeAudioDeviceType> (std::make_unique<QVXMockAudioDeviceType> (name, controls), graceMs);
    }

    std::shared_ptr<QVXMockAudioControls> controls = std::make_shared<QVXMockAudioControls>();
};
} // namespace

TEST_F (QVXStallSafeAudioDeviceTest, RelaysBlocksToItsClientUntilStoppedAndClosesAHealthyDeviceItself)
{
    auto type = makeType (longGraceMs);
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Mock Out", "Mock In"));
    auto* stallSafe = dynamic_cast<QVXStallSafeAudioDevice*> (device.get());
    ASSERT_NE (stallSafe, nullptr);
    EXPECT_EQ (type->getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (type->getIndexOfDevice (device.get(), true), 0);

    ASSERT_EQ (device->open (stereo(), stereo(), 48000.0, 16), juce::String());
    QVXRecordingAudioCallback client;
    device->start (&client);
    EXPECT_EQ (client.startedWith.load(), device.get());
    ASSERT_TRUE (qvxWaitUntil ([&] { return client.blocks >= 20; }));
    EXPECT_GE (stallSafe->getNumBlocksDelivered(), 20u);

    device->stop();
    const auto heard = client.blocks.load();
    const auto delivered = stallSafe->getNumBlocksDelivered();
    ASSERT_TRUE (qvxWaitUntil ([&] { return stallSafe->getNumBlocksDelivered() >= delivered + 20; }))
        << "the inner device's blocks are counted whether or not a client is started";
    EXPECT_EQ (client.blocks.load(), heard) << "a block reached the client after stop() returned";
    EXPECT_EQ (client.stops.load(), 1);

    const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();
    device.reset();
    EXPECT_EQ (controls->closes.load(), 1);
    EXPECT_EQ (controls->threadsEnded.load(), 1);
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked);
}

// Every way the Standalone's device manager lets go of its device: the device must never be closed
// under its stalled thread, and the thread, should it wake, must find no one to call.
TEST_F (QVXStallSafeAudioDeviceTest, NeverClosesAStalledDeviceUnderItsThreadWhateverLetsItGo)
{
    using Manager = std::unique_ptr<juce::AudioDeviceManager>;

    struct Case
    {
        const char* name;
        std::function<void (Manager&)> letGo;
        bool reopensTheSameDevice;
    };

    const auto chooseSetup = [] (juce::AudioDeviceManager& manager, auto change)
    {
        auto setup = manager.getAudioDeviceSetup();
        change (setup);
        EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    };

    const Case cases[] = {
        { "the application quits", [] (Manager& manager) { manager.reset(); }, false },
        { "the device is closed", [] (Manager& manager) { manager->closeAudioDevice(); }, false },
        { "another device is chosen",
          [&] (Manager& manager) { chooseSetup (*manager, [] (auto& setup) { setup.outputDeviceName = "Mock Out 2"; }); },
          false },
        { "the sample rate changes",
          [&] (Manager& manager) { chooseSetup (*manager, [] (auto& setup) { setup.sampleRate = setup.sampleRate == 44100.0 ? 48000.0 : 44100.0; }); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controls = std::make_shared<QVXMockAudioControls>();
        const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();
        QVXRecordingAudioCallback client;

        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            auto manager = std::make_unique<juce::AudioDeviceManager>();
            manager->addAudioDeviceType (makeType (briefGraceMs));
            ASSERT_EQ (manager->initialise (2, 2, nullptr, true), juce::String());
            ASSERT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "Mock Out");
            manager->addAudioCallback (&client);
            ASSERT_TRUE (qvxWaitUntil ([&] { return client.blocks > 0; }));

            controls->stall();
            ASSERT_TRUE (qvxWaitUntil ([&] { return controls->threadsStalled == 1; }));
            const auto heardBeforeLettingGo = client.blocks.load();

            c.letGo (manager);
            EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
            EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked + 1);

            if (c.reopensTheSameDevice)
            {
                EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heardBeforeLettingGo; }))
                    << "a fresh inner device delivers again";
            }

            if (manager != nullptr)
                manager->removeAudioCallback (&client);
        }));

        EXPECT_EQ (controls->closesUnderStalledThread.load(), 0) << "the manager's end closed it";
        const auto heard = client.blocks.load();
        controls->wake();
        ASSERT_TRUE (qvxWaitUntil ([&]
        {
            const std::lock_guard<std::mutex> guard (controls->lock);
            return controls->threadsStalled == 0 && controls->threadsEnded == controls->threadsStarted;
        }));
        EXPECT_EQ (controls->blocksAfterWaking.load(), 0) << "the woken thread called its old callback";
        EXPECT_EQ (client.blocks.load(), heard);
    }
}

TEST_F (QVXStallSafeAudioDeviceTest, ClosesADeviceWhoseThreadHasEndedWithoutWaitingForABlock)
{
    auto type = makeType (longGraceMs);
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Mock Out", "Mock In"));
    ASSERT_EQ (device->open (stereo(), stereo(), 48000.0, 16), juce::String());
    QVXRecordingAudioCallback client;
    device->start (&client);
    ASSERT_TRUE (qvxWaitUntil ([&] { return client.blocks > 0; }));

    controls->endThreads();   // as after an I/O error: an interface unplugged
    ASSERT_TRUE (qvxWaitUntil ([&] { return controls->threadsEnded == 1; }));

    const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();
    device.reset();
    EXPECT_EQ (controls->closes.load(), 1) << "its handles stay open for good, and a card that returns gets another name";
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked);
}

TEST_F (QVXStallSafeAudioDeviceTest, ParksAnInnerDeviceWhoseThreadNeverDelivered)
{
    controls->threadNeverDelivers = true;
    auto type = makeType (briefGraceMs);
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Mock Out", "Mock In"));
    const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();

    EXPECT_EQ (device->open (stereo(), stereo(), 48000.0, 16), "device didn't start");
    EXPECT_FALSE (device->isOpen());
    ASSERT_TRUE (qvxWaitUntil ([&] { return controls->threadsStalled == 1; }));
    device.reset();

    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked + 1);
}

TEST_F (QVXStallSafeAudioDeviceTest, LeavesOutADeviceNotMadeWithinTheProbeLimitSaysWhichAndTriesItAgainOnceItAnswers)
{
    juce::StringArray reported;
    QVXStallSafeAudioDeviceType type (std::make_unique<QVXMockAudioDeviceType> ("Mock", controls), briefGraceMs,
                                      probeLimitMs, [&] (const juce::String& line) { reported.add (line); });
    controls->createsHang = true;
    const AnswerAtLast answerAtLast (*controls);

    const auto asked = std::chrono::steady_clock::now();
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Mock Out", "Mock In"));
    EXPECT_EQ (device, nullptr);
    EXPECT_LT (msSince (asked), farBeyondTheLimitMs / 2)
        << "the type waited for a device that did not answer";
    ASSERT_EQ (reported.size(), 1);
    EXPECT_TRUE (reported[0].contains ("\"Mock Out\" / \"Mock In\"") && reported[0].contains ("did not answer"))
        << reported[0];

    // Asked again while it still hangs: given up at once, with no second wait and no second line.
    EXPECT_EQ (type.createDevice ("Mock Out 2", "Mock In"), nullptr);
    EXPECT_EQ (controls->createsStarted.load(), 1);
    EXPECT_EQ (reported.size(), 1);

    controls->releaseCreates();
    ASSERT_TRUE (qvxWaitUntil ([&]
    {
        device.reset (type.createDevice ("Mock Out", "Mock In"));
        return device != nullptr;
    })) << "a device that answers again stays left out";
    EXPECT_EQ (device->open (stereo(), stereo(), 48000.0, 16), juce::String());
}

TEST_F (QVXStallSafeAudioDeviceTest, AScanAsksEveryDeviceAtOnceSoDevicesThatAllHangCostOneLimitTogether)
{
    constexpr int limitMs = 1000;   // a thread's start is far shorter; three limits in a row far longer
    juce::StringArray reported;
    QVXStallSafeAudioDeviceType type (std::make_unique<QVXMockAudioDeviceType> ("Mock", controls), briefGraceMs,
                                      limitMs, [&] (const juce::String& line) { reported.add (line); });
    controls->createsHang = true;
    const AnswerAtLast answerAtLast (*controls);

    const auto scanned = std::chrono::steady_clock::now();
    type.scanForDevices();
    EXPECT_TRUE (qvxWaitUntil ([&] { return controls->createsStarted == 3; })) << "the scan did not ask every device";

    for (const auto& [output, input] : { std::pair<juce::String, juce::String> { "Mock Out", "" }, { "Mock Out 2", "" }, { "", "Mock In" } })
        EXPECT_EQ (type.createDevice (output, input), nullptr);

    EXPECT_LT (msSince (scanned), 2 * limitMs)
        << "each device that hangs was waited for in turn";
    EXPECT_EQ (controls->createsStarted.load(), 3) << "a device that hangs was asked again";
    EXPECT_EQ (reported.size(), 3) << reported.joinIntoString ("\n");
}

// A probe left hanging ends when its device answers, perhaps long after its type went (the settings
// dialog remade the types, the application quit): what it reads must stay until then, and go after.
TEST_F (QVXStallSafeAudioDeviceTest, ProbesLeftHangingKeepTheInnerTypeUntilTheyEndThoughTheirTypeIsGone)
{
    controls->createsHang = true;
    {
        const auto type = makeType (briefGraceMs);
        type->scanForDevices();
        ASSERT_TRUE (qvxWaitUntil ([&] { return controls->createsStarted == 3; })) << "the scan did not ask every device";
    }

    ASSERT_EQ (controls->typesDestroyed.load(), 0)
        << "the inner type went while its probes were making devices in it";
    controls->releaseCreates();
    EXPECT_TRUE (qvxWaitUntil ([&] { return controls->typesDestroyed == 1; })) << "the probes kept the inner type after they ended";
    EXPECT_EQ (controls->createsFinished.load(), 3);
}

TEST_F (QVXStallSafeAudioDeviceTest, ADeviceOpenedAgainAfterItsInnerDeviceWasParkedIsMadeWithinTheProbeLimit)
{
    QVXStallSafeAudioDeviceType type (std::make_unique<QVXMockAudioDeviceType> ("Mock", controls), briefGraceMs, probeLimitMs);
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Mock Out", "Mock In"));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open (stereo(), stereo(), 48000.0, 16), juce::String());
    QVXRecordingAudioCallback client;
    device->start (&client);
    ASSERT_TRUE (qvxWaitUntil ([&] { return client.blocks > 0; }));
    controls->stall();
    ASSERT_TRUE (qvxWaitUntil ([&] { return controls->threadsStalled == 1; }));

    controls->createsHang = true;
    const AnswerAtLast answerAtLast (*controls);
    const auto asked = std::chrono::steady_clock::now();
    const auto error = device->open (stereo(), stereo(), 48000.0, 16);   // parks the stalled one, makes another
    EXPECT_LT (msSince (asked), farBeyondTheLimitMs / 2);
    EXPECT_TRUE (error.contains ("did not answer")) << error;
    EXPECT_FALSE (device->isOpen());
}

TEST_F (QVXStallSafeAudioDeviceTest, ADeviceThatCannotBeOpenedAgainThroughTheStallSafeTypeIsReported)
{
    QVXMockAudioDeviceManager manager ([&] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new QVXMockAudioDeviceType ("First", controls));
    });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

        controls->opensFail = true;   // gone between the manager's opening and the remaking
        juce::String reopenError;
        ASSERT_TRUE (QVXStallSafeAudioDeviceType::makeStallSafe (manager, "First", &reopenError));
        EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_NE (reopenError, juce::String()) << "the device that was playing is gone without a word";
    }));
}

TEST_F (QVXStallSafeAudioDeviceTest, MakesOneTypeOfTheManagerStallSafeInItsPlaceAndReopensTheDeviceThroughIt)
{
    const auto otherControls = std::make_shared<QVXMockAudioControls>();
    QVXRecordingAudioCallback client;
    QVXMockAudioDeviceManager manager ([&] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new QVXMockAudioDeviceType ("First", controls));
        types.add (new QVXMockAudioDeviceType ("Second", otherControls));
        types.add (new QVXMockAudioDeviceType ("Third", otherControls));
    });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());   // the user's choice
        manager.addAudioCallback (&client);
        const auto choice = manager.createStateXml();
        ASSERT_NE (choice, nullptr);

        const auto* firstBefore = manager.getAvailableDeviceTypes().getFirst();
        EXPECT_FALSE (QVXStallSafeAudioDeviceType::makeStallSafe (manager, "Fourth"));
        EXPECT_EQ (manager.getAvailableDeviceTypes().getFirst(), firstBefore) << "an unknown name changed the types";

        juce::String reopenError ("not set");
        ASSERT_TRUE (QVXStallSafeAudioDeviceType::makeStallSafe (manager, "First", &reopenError));
        EXPECT_EQ (reopenError, juce::String());
        juce::StringArray names;
        for (auto* type : manager.getAvailableDeviceTypes())
            names.add (type->getTypeName() + (dynamic_cast<QVXStallSafeAudioDeviceType*> (type) != nullptr ? " (safe)" : ""));
        EXPECT_EQ (names.joinIntoString (", "), "First (safe), Second, Third");

        auto* device = dynamic_cast<QVXStallSafeAudioDevice*> (manager.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr) << "the open device was not opened again through the stall-safe type";
        EXPECT_EQ (device->getName(), "Mock Out");
        EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
        const auto heard = client.blocks.load();
        EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heard; }));
        EXPECT_TRUE (manager.createStateXml()->isEquivalentTo (choice.get(), false)) << "the user's choice changed";

        manager.removeAudioCallback (&client);
        manager.closeAudioDevice();
    }));
}

// A device whose every write fails and "recovers" at once (JUCE's ALSA thread on ALSA's pipewire
// plugin once its server is gone) delivers block after block, faster than real time: counted as
// failing until it is back at its pace, and measured afresh at each opening.
TEST_F (QVXStallSafeAudioDeviceTest, CountsBlocksFasterThanRealTimeAsFailingAndMeasuresEachOpeningAfresh)
{
    auto type = makeType (longGraceMs);
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Mock Out", "Mock In"));
    auto* stallSafe = dynamic_cast<QVXStallSafeAudioDevice*> (device.get());
    ASSERT_NE (stallSafe, nullptr);
    QVXRecordingAudioCallback client;

    // Blocks of 16 samples at 48 kHz: 333 us apart in real time. A device running slow (a third of
    // real time), or fast as one catching up (1.6 times), delivers; a thread that never waits fails.
    struct Case
    {
        const char* name;
        int intervalUs;
        bool fails;
    };

    for (const auto& c : { Case { "a third of real time", 1000, false },
                           Case { "1.6 times real time", 208, false },
                           Case { "no wait at all", 0, true },
                           Case { "opened again at a third of real time", 1000, false } })
    {
        SCOPED_TRACE (c.name);
        controls->blockIntervalUs = c.intervalUs;

        if (! device->isOpen())
        {
            ASSERT_EQ (device->open (stereo(), stereo(), 48000.0, 16), juce::String());
            device->start (&client);
        }

        if (c.fails)
        {
            ASSERT_TRUE (qvxWaitUntil ([&] { return stallSafe->getRunawayPace() > 0.0f; }));
            EXPECT_GT (stallSafe->getRunawayPace(), 2.0f);

            // Judged failing, its blocks are held to real time until it is closed: 600 blocks in a
            // fifth of a second at most, however fast the thread would spin.
            const auto before = client.blocks.load();
            juce::Thread::sleep (200);
            EXPECT_LT (client.blocks.load() - before, 2 * 600) << "a failing device's thread spins on";
            EXPECT_GT (stallSafe->getRunawayPace(), 2.0f) << "a failing device was let off before it was opened again";
            device->close();
            continue;
        }

        // A pace is judged after a fifth of a second; a second gives every window its say.
        ASSERT_TRUE (qvxWaitUntil ([&] { return stallSafe->getRunawayPace() == 0.0f; }));
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        float worst = 0.0f;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            worst = std::max (worst, stallSafe->getRunawayPace());
            juce::Thread::sleep (5);
        }
        EXPECT_EQ (worst, 0.0f);
        const auto heard = client.blocks.load();
        EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heard + 20; })) << "the client is not driven";
    }

    // Opened again: measured afresh, not failing from what the last opening did.
    controls->blockIntervalUs = 0;
    ASSERT_TRUE (qvxWaitUntil ([&] { return stallSafe->getRunawayPace() > 0.0f; }));
    controls->blockIntervalUs = 1000;
    ASSERT_EQ (device->open (stereo(), stereo(), 48000.0, 16), juce::String());
    EXPECT_EQ (stallSafe->getRunawayPace(), 0.0f);
    device.reset();
    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
}

namespace
{
/** Records the sizes of the blocks it hears, and where in the device's buffer each of the first ones
    began. Read once no block reaches it any more. */
class PieceRecordingClient : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        largest = std::max (largest.load(), numSamples);
        smallest = std::min (smallest.load(), numSamples);
        const auto index = static_cast<std::size_t> (blocks++);

        if (index < starts.size() && numOutputs > 0)
            starts[index] = outputs[0];
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts_; }
    void audioDeviceStopped() override { ++stops; }

    /** Where the recorded blocks began, from the lowest. */
    std::set<std::ptrdiff_t> offsets() const
    {
        const auto recorded = std::min (static_cast<std::size_t> (blocks.load()), starts.size());
        const auto lowest = *std::min_element (starts.begin(), starts.begin() + static_cast<std::ptrdiff_t> (recorded));
        std::set<std::ptrdiff_t> found;
        for (std::size_t i = 0; i < recorded; ++i)
            found.insert (starts[i] - lowest);
        return found;
    }

    std::atomic<int> blocks { 0 }, largest { 0 }, smallest { std::numeric_limits<int>::max() }, starts_ { 0 }, stops { 0 };

private:
    std::array<const float*, 64> starts {};
};

std::set<std::ptrdiff_t> piecesOf (int innerBlock, int piece)
{
    std::set<std::ptrdiff_t> offsets;
    for (int offset = 0; offset < innerBlock; offset += piece)
        offsets.insert (offset);
    return offsets;
}

/** Looks at the device's dropouts (on the calling thread, as its timer would) until done() or the time-out. */
bool lookUntil (QVXStallSafeAudioDevice& device, const std::function<bool()>& done, int timeoutMs = 10000)
{
    return qvxWaitUntil ([&]
    {
        device.checkDropouts();
        return done();
    }, timeoutMs);
}

/** A stall-safe device over the mock type, made and not yet opened, with the lines its type reports and
    a client that outlives it (the device tells it of the stop as it goes). */
struct ReportingDevice
{
    ReportingDevice (std::shared_ptr<QVXMockAudioControls> controls, int graceMs)
        : type (std::make_unique<QVXMockAudioDeviceType> ("Mock", std::move (controls)), graceMs,
                QVXStallSafeAudioDeviceType::defaultProbeLimitMs,
                [this] (const juce::String& line) { reported.add (line); }),
          device (dynamic_cast<QVXStallSafeAudioDevice*> (type.createDevice ("Mock Out", "Mock In")))
    {
    }

    /** Opens it in stereo at 48 kHz with blocks of `block` and starts the client; the opening's error. */
    juce::String start (int block)
    {
        auto error = device->open (stereo(), stereo(), 48000.0, block);
        if (error.isEmpty())
            device->start (&client);
        return error;
    }

    juce::StringArray reported;
    QVXStallSafeAudioDeviceType type;
    PieceRecordingClient client;
    std::unique_ptr<QVXStallSafeAudioDevice> device;
};
} // namespace

// ALSA's plug layer over the jack plugin refuses block sizes below JACK's period while it converts
// the rate: the device opens with the smallest doubled size it takes, and its client still hears
// blocks of the size it chose.
TEST_F (QVXStallSafeAudioDeviceTest, OpensWithLargerBlocksWhereTheDeviceRefusesTheChosenSizeAndPassesThemOnInPiecesOfIt)
{
    struct Case
    {
        const char* name;
        int smallestBlock, innerBlock;
    };

    for (const auto& c : { Case { "taken as chosen", 0, 16 },
                           Case { "refused below 64", 64, 64 },
                           Case { "refused below 48", 48, 64 },
                           Case { "refused up to the largest block", 2 * QVXStallSafeAudioDevice::maxInnerBlockSize, 0 } })
    {
        SCOPED_TRACE (c.name);
        controls = std::make_shared<QVXMockAudioControls>();
        controls->smallestBlock = c.smallestBlock;
        ReportingDevice made (controls, longGraceMs);
        ASSERT_NE (made.device, nullptr);

        const auto error = made.device->open (stereo(), stereo(), 48000.0, 16);

        if (c.innerBlock == 0)
        {
            EXPECT_EQ (error, "Invalid argument");
            EXPECT_FALSE (made.device->isOpen());
            continue;
        }

        ASSERT_EQ (error, juce::String());
        EXPECT_EQ (made.device->getCurrentBufferSizeSamples(), 16) << "the size the device chose is taken for the client's";
        EXPECT_EQ (made.device->getInnerBlockSize(), c.innerBlock);
        EXPECT_EQ (made.reported.size(), c.innerBlock > 16 ? 1 : 0) << made.reported.joinIntoString ("\n");

        made.device->start (&made.client);
        ASSERT_TRUE (qvxWaitUntil ([&] { return made.client.blocks >= 64; }));
        made.device->stop();
        EXPECT_EQ (made.client.largest.load(), 16);
        EXPECT_EQ (made.client.smallest.load(), 16);
        EXPECT_EQ (made.client.offsets(), piecesOf (c.innerBlock, 16)) << "the pieces do not cover the device's blocks in order";
    }
}

namespace
{
// Blocks of 256 at 48 kHz (5.3 ms) and server periods of thousands of samples: the bursts the device
// measures stand far above the jitter of a loaded machine's scheduling.
constexpr int chosenBlock = 256;
constexpr int longPeriod = 4096;   // beyond the buffer of blocks of 256 (1024): every period drops out

/** The device's looks on a clock the test moves on by whole seconds between them, while the mock's
    blocks (and the looks) take real time. */
class MovableClock
{
public:
    QVXStallSafeAudioDevice::Clock clock()
    {
        return [this] { return steadyMs() + offsetMs.load(); };
    }

    std::int64_t now() const { return steadyMs() + offsetMs.load(); }
    void moveTo (std::int64_t ms) { offsetMs += ms - now(); }

private:
    static std::int64_t steadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::atomic<std::int64_t> offsetMs { 0 };
};

/** A stall-safe device over ALSA-like devices, each opening made on the same controls. */
std::unique_ptr<QVXStallSafeAudioDevice> makeAlsaLikeDevice (const std::shared_ptr<QVXAlsaLikeControls>& alsaLike, int graceMs)
{
    return std::make_unique<QVXStallSafeAudioDevice> (std::make_unique<QVXAlsaLikeAudioDevice> (alsaLike),
                                                      [alsaLike] (juce::String&) { return std::make_unique<QVXAlsaLikeAudioDevice> (alsaLike); },
                                                      "ALSA-like", juce::String(), graceMs);
}
} // namespace

// A JACK period raised past the device's buffer (four of its periods) while it plays: it drops out at
// every period, its blocks in bursts a server period apart. From a look after its first second it
// runs with the smallest blocks whose buffer holds two of those periods, and the client and the
// settings keep the size the user chose.
TEST_F (QVXStallSafeAudioDeviceTest, GrowsItsBlocksForTheServersPeriodWhileTheClientAndTheSettingsKeepTheChosenSize)
{
    controls->blockIntervalUs = 333;   // real time at 48 kHz
    juce::StringArray reported;
    QVXMockAudioDeviceManager manager ([&] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new QVXMockAudioDeviceType ("Mock", controls));
    });
    PieceRecordingClient client;
    QVXStallSafeAudioDevice* device = nullptr;
    std::unique_ptr<juce::XmlElement> choice;

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
        ASSERT_TRUE (QVXStallSafeAudioDeviceType::makeStallSafe (manager, "Mock", nullptr,
                                                                 [&] (const juce::String& line) { reported.add (line); }));
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = chosenBlock;
        setup.sampleRate = 48000.0;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());   // the user's choice
        manager.addAudioCallback (&client);
        choice = manager.createStateXml();
        ASSERT_NE (choice, nullptr);
        ASSERT_EQ (choice->getIntAttribute ("audioDeviceBufferSize"), chosenBlock);
        device = dynamic_cast<QVXStallSafeAudioDevice*> (manager.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getInnerBlockSize(), chosenBlock);
    }));

    const auto innerBlock = [&]
    {
        auto size = 0;
        qvxOnMessageThread ([&] { size = device->getInnerBlockSize(); });
        return size;
    };

    // Twice the buffer of blocks of 256: blocks of 1024 hold two of its periods, as large as needed
    // and no larger.
    constexpr int period = 2048;
    controls->serverPeriod = period;
    ASSERT_TRUE (qvxWaitUntil ([&] { return innerBlock() != chosenBlock; }, 20000)) << reported.joinIntoString ("\n");
    EXPECT_EQ (innerBlock(), period / 2);

    // Grown once, the device plays on as it is: no dropout, no other opening.
    const auto opens = controls->opens.load();
    juce::Thread::sleep (2 * QVXStallSafeAudioDevice::settleMs);
    EXPECT_EQ (controls->opens.load(), opens);
    EXPECT_EQ (innerBlock(), period / 2);

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        EXPECT_EQ (manager.getAudioDeviceSetup().bufferSize, chosenBlock);
        EXPECT_TRUE (manager.createStateXml()->isEquivalentTo (choice.get(), false)) << "the device's size was stored as the user's";
        // What sets the latency is the period it measures, longer than its blocks.
        EXPECT_NEAR (device->getSizeInUse(), period, period * QVXStallSafeAudioDevice::periodJitter);
        EXPECT_EQ (device->getSizeCause(), QVXStallSafeAudioDevice::SizeCause::measured);
        EXPECT_EQ (reported.size(), 1) << reported.joinIntoString ("\n");
        EXPECT_TRUE (reported[0].contains ("now with blocks of 1024")) << reported[0];
        manager.removeAudioCallback (&client);
        manager.closeAudioDevice();
    }));

    EXPECT_EQ (client.largest.load(), chosenBlock);
    EXPECT_EQ (client.smallest.load(), chosenBlock);
    EXPECT_EQ (client.starts_.load(), 1) << "the client was started again for the new blocks";
    EXPECT_EQ (client.stops.load(), 1);
    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
}

// The measured period runs long on a busy machine (its thread wakes late for a burst): a JACK
// period of 4096 measured a few percent over still makes blocks of 2048, not twice that latency;
// a period an eighth longer than 4096 is no jitter, and makes blocks of 4096.
TEST_F (QVXStallSafeAudioDeviceTest, TakesAPeriodMeasuredALittleLongForItsSize)
{
    struct Case
    {
        const char* name;
        int blockIntervalUs, serverPeriod, grownBlock;
    };

    for (const auto& c : { Case { "4096 on a clock 3 % slow", 343, longPeriod, longPeriod / 2 },
                           Case { "4608", 333, longPeriod + longPeriod / 8, longPeriod } })
    {
        SCOPED_TRACE (c.name);
        controls = std::make_shared<QVXMockAudioControls>();
        controls->blockIntervalUs = c.blockIntervalUs;
        ReportingDevice made (controls, longGraceMs);
        ASSERT_EQ (made.start (chosenBlock), juce::String());

        controls->serverPeriod = c.serverPeriod;
        ASSERT_TRUE (lookUntil (*made.device, [&] { return made.device->getInnerBlockSize() != chosenBlock; }, 20000))
            << made.reported.joinIntoString ("\n");
        EXPECT_EQ (made.device->getInnerBlockSize(), c.grownBlock) << made.reported.joinIntoString ("\n");
        made.device->stop();
    }
}

// Dropouts with the blocks at the device's own period are a busy machine's (or a sound server's that
// cannot keep up): larger blocks would drop out as well, later, and only add latency. The device keeps
// its blocks, opens nothing, and says once why.
TEST_F (QVXStallSafeAudioDeviceTest, NeverReopensForDropoutsThatComeAtItsOwnPeriod)
{
    struct Case
    {
        const char* name;
        bool periodFixedAtOpen;
        int serverPeriod;
    };

    for (const auto& c : { Case { "blocks evenly spaced", false, 0 },
                           Case { "opened with a server period of two blocks", true, 2 * chosenBlock } })
    {
        SCOPED_TRACE (c.name);
        controls = std::make_shared<QVXMockAudioControls>();
        controls->blockIntervalUs = 333;
        controls->periodFixedAtOpen = c.periodFixedAtOpen;
        controls->serverPeriod = c.serverPeriod;
        controls->dropsOutBelow = 2 * chosenBlock;   // every block
        ReportingDevice made (controls, longGraceMs);
        ASSERT_EQ (made.start (chosenBlock), juce::String());

        lookUntil (*made.device, [] { return false; }, 3 * QVXStallSafeAudioDevice::settleMs);
        EXPECT_EQ (controls->opens.load(), 1);
        EXPECT_EQ (made.device->getInnerBlockSize(), chosenBlock);
        ASSERT_EQ (made.reported.size(), 1) << made.reported.joinIntoString ("\n");
        EXPECT_TRUE (made.reported[0].contains ("cannot keep up; it keeps them")) << made.reported[0];
        made.device->stop();
        EXPECT_EQ (made.client.starts_.load(), 1);
    }
}

// The device's dropouts are its server's to tell, not the block's, when its blocks all fail (they
// come faster than real time, and the device watch closes the device): from the start, or from the
// moment its writes begin to fail, before the failing is judged.
TEST_F (QVXStallSafeAudioDeviceTest, LeavesTheBlocksOfADeviceWhoseBlocksAllFailAsTheyAre)
{
    struct Case
    {
        const char* name;
        int intervalUs;
        bool failsLater, grows;
    };

    for (const auto& c : { Case { "dropping out at real time", 333, false, true },
                           Case { "every block failing at once", 0, false, false },
                           Case { "every block failing, four times real time, from a moment on", 83, true, false } })
    {
        SCOPED_TRACE (c.name);
        controls = std::make_shared<QVXMockAudioControls>();
        controls->blockIntervalUs = c.failsLater ? 333 : c.intervalUs;
        controls->serverPeriod = c.failsLater ? 0 : longPeriod;
        QVXRecordingAudioCallback client;   // outlives the device, which tells it of the stop as it goes
        auto type = makeType (longGraceMs);
        std::unique_ptr<QVXStallSafeAudioDevice> device (dynamic_cast<QVXStallSafeAudioDevice*> (type->createDevice ("Mock Out", "Mock In")));
        ASSERT_EQ (device->open (stereo(), stereo(), 48000.0, chosenBlock), juce::String());
        device->start (&client);

        if (c.failsLater)
        {
            // Looked at through its settling, then failing from just before a look, too briefly
            // for the blocks' pace over the last second to show it: by the next look (however slow
            // the machine), it is judged failing.
            lookUntil (*device, [] { return false; }, QVXStallSafeAudioDevice::settleMs + 200);
            controls->blockIntervalUs = c.intervalUs;
            controls->serverPeriod = longPeriod;
            juce::Thread::sleep (20);
            device->checkDropouts();
            ASSERT_TRUE (qvxWaitUntil ([&] { return device->getRunawayPace() > 0.0f; }));
        }

        const auto grew = lookUntil (*device, [&] { return device->getInnerBlockSize() > chosenBlock; },
                                     3 * QVXStallSafeAudioDevice::settleMs);
        EXPECT_EQ (grew, c.grows);
        EXPECT_EQ (controls->opens.load(), c.grows ? 2 : 1);
    }
}

// The server's period back under the device's buffer: the device that ran with the client's size,
// kept open beside the larger one, measures it and takes over again at once, with no opening, and
// its short latency; the larger one goes. Whether the larger device's period is the one asked for
// (ALSA's pipewire plugin) or the server's at its open (ALSA's jack plugin), which never shows the
// server's period shrink.
TEST_F (QVXStallSafeAudioDeviceTest, ComesBackToTheChosenSizeWithoutAnOpeningOnceTheServersPeriodShrinks)
{
    for (const bool periodFixedAtOpen : { false, true })
    {
        SCOPED_TRACE (periodFixedAtOpen ? "the period fixed at the open" : "the period asked for");
        controls = std::make_shared<QVXMockAudioControls>();
        controls->blockIntervalUs = 333;
        controls->periodFixedAtOpen = periodFixedAtOpen;
        ReportingDevice made (controls, longGraceMs);
        ASSERT_EQ (made.start (chosenBlock), juce::String());

        controls->serverPeriod = longPeriod;
        ASSERT_TRUE (lookUntil (*made.device, [&] { return made.device->getInnerBlockSize() == longPeriod / 2; }, 20000))
            << made.reported.joinIntoString ("\n");
        // What sets the latency is the server's period: read from the device where the jack plugin
        // fixed it at the open, measured where the device asked its own.
        EXPECT_TRUE (lookUntil (*made.device, [&] { return std::abs (made.device->getSizeInUse() - longPeriod)
                                                           <= longPeriod * QVXStallSafeAudioDevice::periodJitter; }))
            << made.device->getSizeInUse();
        EXPECT_EQ (made.device->getSizeCause(), periodFixedAtOpen ? QVXStallSafeAudioDevice::SizeCause::period
                                                                  : QVXStallSafeAudioDevice::SizeCause::measured);

        // While the period stays, so do the larger blocks.
        lookUntil (*made.device, [] { return false; }, 2 * QVXStallSafeAudioDevice::settleMs);
        EXPECT_EQ (made.device->getInnerBlockSize(), longPeriod / 2);
        const auto opens = controls->opens.load();
        const auto closes = controls->closes.load();

        controls->serverPeriod = 0;
        ASSERT_TRUE (lookUntil (*made.device, [&] { return made.device->getInnerBlockSize() == chosenBlock; })) << made.reported.joinIntoString ("\n");
        EXPECT_EQ (controls->opens.load(), opens) << "the chosen size came back through a new opening";
        EXPECT_EQ (controls->closes.load(), closes + 1) << "the larger device was not closed";
        EXPECT_EQ (made.device->getSizeInUse(), chosenBlock);
        EXPECT_EQ (made.device->getSizeCause(), QVXStallSafeAudioDevice::SizeCause::chosen);
        ASSERT_EQ (made.reported.size(), 2) << made.reported.joinIntoString ("\n");
        EXPECT_TRUE (made.reported[1].contains ("now with blocks of 256 again")) << made.reported[1];

        const auto heard = made.client.blocks.load();
        EXPECT_TRUE (qvxWaitUntil ([&] { return made.client.blocks > heard + 64; })) << "the client is not driven";
        made.device->stop();
        EXPECT_EQ (made.client.largest.load(), chosenBlock);
        EXPECT_EQ (made.client.smallest.load(), chosenBlock);
        EXPECT_EQ (made.client.starts_.load(), 1);
        made.device.reset();
        EXPECT_EQ (controls->closes.load(), closes + 2);
        EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
    }
}

// A standby whose thread stops delivering (ALSA's pipewire plugin left one that had dropped out at
// every period waiting for good as the server's period changed) would never take over: it goes,
// parked, never closed under its thread, and the client's size is tried instead, which takes over
// once the server's period shrinks.
TEST_F (QVXStallSafeAudioDeviceTest, LetsAStandbyThatStopsDeliveringGoAndTriesTheChosenSizeInstead)
{
    controls->blockIntervalUs = 333;
    // The Standalone's grace: the larger device, healthy, delivers within it when it goes.
    ReportingDevice made (controls, QVXStallSafeAudioDeviceType::defaultCloseGraceMs);
    ASSERT_EQ (made.start (chosenBlock), juce::String());

    controls->serverPeriod = longPeriod;
    ASSERT_TRUE (lookUntil (*made.device, [&] { return made.device->getInnerBlockSize() == longPeriod / 2; }, 20000))
        << made.reported.joinIntoString ("\n");

    const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();
    const auto opens = controls->opens.load();
    controls->stallThread (0);   // the first device's, standing by
    ASSERT_TRUE (lookUntil (*made.device, [&] { return controls->opens > opens; }, 3 * QVXStallSafeAudioDevice::standbyStallMs))
        << made.reported.joinIntoString ("\n");
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked + 1);
    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
    ASSERT_GE (made.reported.size(), 2);
    EXPECT_TRUE (made.reported[1].contains ("delivered nothing for 3.0 s")) << made.reported[1];

    controls->serverPeriod = 0;
    ASSERT_TRUE (lookUntil (*made.device, [&] { return made.device->getInnerBlockSize() == chosenBlock; })) << made.reported.joinIntoString ("\n");
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked + 1) << "the larger made.device, healthy, was parked";
    const auto heard = made.client.blocks.load();
    EXPECT_TRUE (qvxWaitUntil ([&] { return made.client.blocks > heard + 64; })) << "the client is not driven";
    made.device->stop();
    EXPECT_EQ (made.client.largest.load(), chosenBlock);
    EXPECT_EQ (made.client.starts_.load(), 1);
}

// A growth none of whose sizes opens, and a try at the client's size that opens no shorter period
// (a device opened while the server's period was long, which ALSA's jack plugin keeps), cost the sound
// server a client and the window its wait each time: the next of each comes 5 s later, then twice as
// long each time up to 160 s. Once the server's period shrinks, the next try finds the client's size
// and it takes over.
TEST_F (QVXStallSafeAudioDeviceTest, TriesAgainAfterFiveSecondsThenTwiceAsLongEachTimeUpTo160Seconds)
{
    struct Case
    {
        const char* name;
        bool oneAtATime, periodFixedAtOpen;
        int periodAtOpen;
    };

    constexpr int period = 2048;   // a burst every 43 ms, and a dropout with each at blocks of 256

    for (const auto& c : { Case { "a growth none of whose sizes opens", true, false, 0 },
                           Case { "a try at the client's size that opens no shorter period", false, true, period } })
    {
        SCOPED_TRACE (c.name);
        controls = std::make_shared<QVXMockAudioControls>();
        controls->blockIntervalUs = 333;
        controls->oneAtATime = c.oneAtATime;
        controls->periodFixedAtOpen = c.periodFixedAtOpen;
        controls->serverPeriod = c.periodAtOpen;
        QVXMockAudioDeviceType mockType ("Mock", controls);
        MovableClock clock;
        const auto makeMock = [&mockType] { return std::unique_ptr<juce::AudioIODevice> (mockType.createDevice ("Mock Out", "Mock In")); };
        PieceRecordingClient client;   // outlives the device, which tells it of the stop as it goes
        QVXStallSafeAudioDevice device (makeMock(), [&] (juce::String&) { return makeMock(); }, "Mock Out", "Mock In",
                                        longGraceMs, {}, clock.clock());
        ASSERT_EQ (device.open (stereo(), stereo(), 48000.0, chosenBlock), juce::String());
        device.start (&client);
        controls->serverPeriod = period;

        // Looks, as the device's timer would, from the clock's time `from` while it is before
        // `until`: the clock's time just before the look that opened another device, if one did.
        const auto opensBetween = [&] (std::int64_t from, std::int64_t until) -> std::optional<std::int64_t>
        {
            clock.moveTo (from);
            const auto opens = controls->opens.load();

            while (clock.now() < until)
            {
                const auto before = clock.now();
                device.checkDropouts();

                if (controls->opens.load() > opens)
                    return before;

                juce::Thread::sleep (5);
            }

            return std::nullopt;
        };

        auto tried = opensBetween (clock.now(), clock.now() + 10000);
        ASSERT_TRUE (tried.has_value()) << "no first try";

        for (const int waitMs : { 5000, 10000, 20000, 40000, 80000, 160000, 160000 })
        {
            SCOPED_TRACE (testing::Message() << "the try after " << waitMs << " ms");
            EXPECT_FALSE (opensBetween (*tried + waitMs - 500, *tried + waitMs - 100).has_value()) << "tried again too soon";
            tried = opensBetween (*tried + waitMs, *tried + waitMs + 3000);
            ASSERT_TRUE (tried.has_value()) << "not tried again";
        }

        EXPECT_EQ (device.getInnerBlockSize(), chosenBlock);
        EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);

        if (c.periodFixedAtOpen)
        {
            controls->serverPeriod = 0;
            ASSERT_TRUE (opensBetween (*tried + 160000, *tried + 163000).has_value());
            clock.moveTo (clock.now() + QVXStallSafeAudioDevice::settleMs);
            ASSERT_TRUE (lookUntil (device, [&] { return device.getSizeInUse() == chosenBlock; }));
            EXPECT_EQ (device.getSizeCause(), QVXStallSafeAudioDevice::SizeCause::chosen);
        }

        device.stop();
        EXPECT_EQ (client.starts_.load(), 1);
    }
}

// A device that takes one program at a time (a sound card's own) cannot be opened beside the one that
// drops out: that one plays on, never closed (a closed device would be out of the device watch's
// sight, should its dropouts be its sound server going away), and the log says why.
TEST_F (QVXStallSafeAudioDeviceTest, ADeviceThatTakesOneProgramAtATimePlaysOnWithItsBlocksWhenItKeepsDroppingOut)
{
    controls->blockIntervalUs = 333;
    controls->oneAtATime = true;
    controls->serverPeriod = longPeriod;
    ReportingDevice made (controls, longGraceMs);
    ASSERT_EQ (made.start (chosenBlock), juce::String());

    ASSERT_TRUE (lookUntil (*made.device, [&] { return ! made.reported.isEmpty(); }));
    EXPECT_TRUE (made.reported[0].contains ("no other size opens now (Device or resource busy)")) << made.reported[0];
    EXPECT_EQ (made.device->getInnerBlockSize(), chosenBlock);
    EXPECT_EQ (controls->closes.load(), 0);
    const auto heard = made.client.blocks.load();
    EXPECT_TRUE (qvxWaitUntil ([&] { return made.client.blocks > heard + 64; })) << "the client is not driven";
    made.device->stop();
    EXPECT_EQ (made.client.starts_.load(), 1);
    EXPECT_EQ (made.client.stops.load(), 1);
}

// JUCE 7.0.5's ALSA device, closed while its thread sits in a write longer than its stop time-out (one
// the sound server holds up), closes its PCMs under the thread and then cancels it, and the forced
// unwind aborts the process. Whatever replaces or closes the inner device, it is closed only once its
// thread has ended: asked to end, the thread writes no more and ends once its held write returns; one
// that has not ended within the grace is left to end by itself, its device parked, and closed at a
// later look once it has. A thread that never delivered a block is not known: its device stays parked.
TEST_F (QVXStallSafeAudioDeviceTest, ClosesAnInnerDeviceOnlyOnceItsThreadHasEndedWhateverReplacesOrClosesIt)
{
    // What lets the held device go: the client's size coming back (the device of the chosen size,
    // standing by since a growth for the server's period, takes over from the larger one), an opening
    // at another rate (the audio settings), the client's close.
    enum class Action { chosenSizeBack, openAtAnotherRate, close };
    enum class Hold { whilePlaying, beforeFirstBlock };

    struct Case
    {
        const char* name;
        Action action;
        Hold hold;
        int graceMs;
        bool parks, closedOnceEnded;
    };

    const Case cases[] = {
        { "the chosen size back, the larger device's write held", Action::chosenSizeBack, Hold::whilePlaying,
          longGraceMs, false, true },
        { "the chosen size back, the larger device's held write outlasting the grace", Action::chosenSizeBack,
          Hold::whilePlaying, briefGraceMs, true, true },
        { "opened again at another rate (the audio settings), a write held", Action::openAtAnotherRate, Hold::whilePlaying,
          longGraceMs, false, true },
        { "closed by its client, the held write outlasting the grace", Action::close, Hold::whilePlaying,
          briefGraceMs, true, true },
        { "closed by its client, stalled before its first block", Action::close, Hold::beforeFirstBlock,
          briefGraceMs, true, false },
    };

    constexpr int clientBlock = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto alsaLike = std::make_shared<QVXAlsaLikeControls>();
        const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();
        QVXRecordingAudioCallback client;   // outlives the device, which tells it of the stop as it goes

        {
            const auto made = makeAlsaLikeDevice (alsaLike, c.graceMs);
            auto& device = *made;
            // Threads are numbered as they start: the first opening's is 0, a growth's device 1.
            const auto heldThread = c.action == Action::chosenSizeBack ? 1 : 0;
            const auto heldBit = std::uint32_t { 1 } << heldThread;

            if (c.hold == Hold::beforeFirstBlock)
                alsaLike->holdThread = 0;   // its first write, before the client was started

            // A server period of eight client blocks, twice the device's buffer: it grows for it.
            if (c.action == Action::chosenSizeBack)
                alsaLike->serverPeriod = 8 * clientBlock;

            ASSERT_EQ (device.open ({}, stereo(), 48000.0, clientBlock), juce::String());
            device.start (&client);

            if (c.action == Action::chosenSizeBack)
            {
                ASSERT_TRUE (lookUntil (device, [&] { return device.getInnerBlockSize() > clientBlock; }));
            }

            if (c.hold == Hold::whilePlaying)
            {
                ASSERT_TRUE (qvxWaitUntil ([&] { return client.blocks > 0; }));
                alsaLike->holdThread = heldThread;
                ASSERT_TRUE (qvxWaitUntil ([&] { return alsaLike->writesHeld == 1; }));
            }

            if (c.action == Action::chosenSizeBack)
            {
                alsaLike->serverPeriod = 0;
                ASSERT_TRUE (lookUntil (device, [&] { return device.getInnerBlockSize() == clientBlock; }));
            }
            else if (c.action == Action::openAtAnotherRate)
            {
                ASSERT_EQ (device.open ({}, stereo(), 44100.0, clientBlock), juce::String());
                device.start (&client);
            }
            else
            {
                device.close();
            }

            EXPECT_GE (alsaLike->writesHeldSoFar.load(), 1) << "no write was held: nothing was judged";
            EXPECT_EQ (alsaLike->wouldHaveKilled.load(), 0) << "a device was closed under a thread that had not ended";
            EXPECT_EQ (alsaLike->closesUnderWrite.load(), 0);
            EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked + (c.parks ? 1 : 0));
            EXPECT_EQ ((alsaLike->closed & heldBit) != 0, ! c.parks);

            if (c.action != Action::close)
            {
                const auto heard = client.blocks.load();
                EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heard + 20; })) << "the client is not driven";
            }

            if (c.parks && c.closedOnceEnded)
            {
                EXPECT_TRUE (qvxWaitUntil ([&] { return alsaLike->hasEnded (heldThread); }))
                    << "the parked device's thread, asked to end, did not end once its write returned";
            }

            // An opening looks at the parked devices.
            ASSERT_EQ (device.open ({}, stereo(), 48000.0, clientBlock), juce::String());
            EXPECT_EQ ((alsaLike->closed & heldBit) != 0, c.closedOnceEnded);
            EXPECT_EQ (alsaLike->wouldHaveKilled.load(), 0);
            EXPECT_EQ (alsaLike->closesUnderWrite.load(), 0);
        }

        alsaLike->endThreads();
    }
}

namespace
{
/** A steady clock that runs `speed` times as fast as the machine's from the moment that is set, for
    the device's looks and its blocks alike: a minute of a device's life in a few seconds. Any
    thread; what the device's functions hold of it stays valid as long as they do. */
class FastClock
{
public:
    FastClock() { setSpeed (1); }

    QVXStallSafeAudioDevice::Clock looks() const
    {
        return [state = state] { return state->nowUs() / 1000; };
    }

    QVXStallSafeAudioDevice::BlockClock blocks() const
    {
        return [state = state] { return state->nowUs(); };
    }

    std::int64_t nowMs() const { return state->nowUs() / 1000; }

    /** Test thread. */
    void setSpeed (int speed)
    {
        auto next = std::make_unique<Anchor> (Anchor { steadyUs(), state->anchor != nullptr ? state->nowUs() : 0, speed });
        state->anchor.store (next.get(), std::memory_order_release);
        state->anchors.push_back (std::move (next));
    }

private:
    struct Anchor
    {
        std::int64_t realUs, clockUs;
        int speed;
    };

    struct State
    {
        std::int64_t nowUs() const
        {
            const auto* from = anchor.load (std::memory_order_acquire);
            return from->clockUs + (steadyUs() - from->realUs) * from->speed;
        }

        std::atomic<const Anchor*> anchor { nullptr };
        std::vector<std::unique_ptr<Anchor>> anchors;   // the test thread's; kept while a reader may hold one
    };

    static std::int64_t steadyUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace

// The server's period held at 2048 for a minute while a busy machine splits and merges the bursts
// the device times, then dropped to 256: one growth, no way back while it holds, then one way back.
// The device's clocks run ten times as fast through the minute (the mock's blocks with them), and
// twice as fast for the way back, whose blocks of 256 come every 5.3 ms.
TEST_F (QVXStallSafeAudioDeviceTest, SwitchesOnceForEachChangeOfTheServersPeriodHoweverItsBurstsSplitAndMerge)
{
    constexpr int block = chosenBlock;
    constexpr int realTimeIntervalUs = 333;   // per 16 samples at 48 kHz
    FastClock clock;
    const auto setSpeed = [&] (int speed)
    {
        clock.setSpeed (speed);
        controls->blockIntervalUs = realTimeIntervalUs / speed;
    };

    setSpeed (10);
    // A machine that kept the mock's thread waiting loses the time rather than making up more than
    // a millisecond of it at once: at ten times the pace, a tenth of a second's turns made up at once
    // would be blocks many times faster than the clock, which the device takes for writes that fail.
    controls->catchUpLimitUs = 1000;
    controls->burstsSplitOneIn = 1;
    controls->burstsMergedOneIn = 16;
    QVXMockAudioDeviceType mockType ("Mock", controls);
    const auto makeMock = [&mockType] { return std::unique_ptr<juce::AudioIODevice> (mockType.createDevice ("Mock Out", "Mock In")); };
    juce::StringArray reported;
    PieceRecordingClient client;   // outlives the device, which tells it of the stop as it goes
    QVXStallSafeAudioDevice device (makeMock(), [&] (juce::String&) { return makeMock(); }, "Mock Out", "Mock In", longGraceMs,
                                    [&] (const juce::String& line) { reported.add (line); }, clock.looks(), clock.blocks());
    ASSERT_EQ (device.open (stereo(), stereo(), 48000.0, block), juce::String());
    device.start (&client);

    const auto count = [&] (const char* what) { return static_cast<int> (std::count_if (reported.begin(), reported.end(),
                                                                                        [what] (const juce::String& line) { return line.contains (what); })); };
    const auto growths = [&] { return count (" for its sound server's period"); };
    const auto waysBack = [&] { return count (" again, passed on in pieces of "); };

    // Looks every 100 ms of the device's clock, as its timer does, until done() or the clock has
    // gone on for durationMs.
    const auto lookFor = [&] (int durationMs, const std::function<bool()>& done)
    {
        const auto until = clock.nowMs() + durationMs;

        for (auto next = clock.nowMs(); clock.nowMs() < until && ! done(); next += QVXStallSafeAudioDevice::dropoutCheckMs)
        {
            device.checkDropouts();

            while (clock.nowMs() < next + QVXStallSafeAudioDevice::dropoutCheckMs)
                juce::Thread::sleep (1);
        }
    };

    controls->serverPeriod = 2048;
    lookFor (60000, [] { return false; });
    EXPECT_EQ (growths(), 1) << reported.joinIntoString ("\n");
    EXPECT_EQ (waysBack(), 0) << reported.joinIntoString ("\n");
    EXPECT_GT (device.getInnerBlockSize(), block);

    setSpeed (2);
    controls->serverPeriod = 256;
    lookFor (30000, [&] { return device.getInnerBlockSize() == block; });
    lookFor (2000, [] { return false; });
    EXPECT_EQ (device.getInnerBlockSize(), block) << reported.joinIntoString ("\n");
    EXPECT_EQ (growths(), 1) << reported.joinIntoString ("\n");
    EXPECT_EQ (waysBack(), 1) << reported.joinIntoString ("\n");

    // Each line names the device, as the device watch's do.
    for (const auto& line : reported)
        EXPECT_TRUE (line.startsWith ("the Mock device \"Mock Out\" ")) << line;

    device.stop();
    EXPECT_EQ (client.starts_.load(), 1);
    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
}

// JUCE's ALSA thread waits in libasound's poll for room in its PCM; through ALSA's pipewire plugin,
// a stream the server no longer runs leaves it there for good (a standby that dropped out at every
// period, as the quantum changed). Whatever lets such a device go, the wait is ended without a
// close under it or a cancel, its thread ends, and its device is closed within a few seconds:
// nothing parked, nothing killed.
TEST_F (QVXStallSafeAudioDeviceTest, EndsTheWaitOfAThreadStuckInItsPcmThenClosesItsDevice)
{
    enum class Goes { standbyThatStopsDelivering, grownDeviceGivenUp };

    struct Case
    {
        const char* name;
        Goes goes;
        int stuckThread;   // threads are numbered as they start: the first opening's 0, a growth's 1
    };

    constexpr int clientBlock = 256;

    for (const auto& c : { Case { "the standby, which stops delivering", Goes::standbyThatStopsDelivering, 0 },
                           Case { "the grown device, given up for the chosen size", Goes::grownDeviceGivenUp, 1 } })
    {
        SCOPED_TRACE (c.name);
        const auto alsaLike = std::make_shared<QVXAlsaLikeControls>();
        const auto parked = QVXStallSafeAudioDevice::getNumParkedDevices();
        QVXRecordingAudioCallback client;   // outlives the device, which tells it of the stop as it goes

        {
            // The Standalone's grace.
            const auto made = makeAlsaLikeDevice (alsaLike, QVXStallSafeAudioDeviceType::defaultCloseGraceMs);
            auto& device = *made;
            // A server period of eight client blocks, twice the device's buffer: it grows for it, and
            // the device of the chosen size stands by.
            alsaLike->serverPeriod = 8 * clientBlock;
            ASSERT_EQ (device.open ({}, stereo(), 48000.0, clientBlock), juce::String());
            device.start (&client);
            ASSERT_TRUE (lookUntil (device, [&] { return device.getInnerBlockSize() > clientBlock; }));

            alsaLike->waitInPcmThread = c.stuckThread;
            ASSERT_TRUE (lookUntil (device, [&] { return alsaLike->isWaitingInPcm(); }));
            const auto stuck = std::chrono::steady_clock::now();
            const auto stuckBit = std::uint32_t { 1 } << c.stuckThread;

            if (c.goes == Goes::grownDeviceGivenUp)
                alsaLike->serverPeriod = 0;   // the chosen size fits again: it takes over

            // The standby goes standbyStallMs after its last block; the grown device once the
            // chosen size has fitted for the way back's hold.
            EXPECT_TRUE (lookUntil (device, [&] { return (alsaLike->closed & stuckBit) != 0; },
                                    QVXStallSafeAudioDevice::standbyStallMs + QVXStallSafeAudioDevice::wayBackHoldMs + 5000))
                << "the device was not closed";
            const auto letGoWithinMs = msSince (stuck);
            EXPECT_TRUE (alsaLike->hasEnded (c.stuckThread));
            EXPECT_EQ (alsaLike->wouldHaveKilled.load(), 0);
            EXPECT_EQ (alsaLike->closesUnderWrite.load(), 0);
            EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parked) << "a device was parked, its thread still waiting";
            EXPECT_LT (letGoWithinMs, QVXStallSafeAudioDevice::standbyStallMs + QVXStallSafeAudioDevice::wayBackHoldMs + 3000);

            // The device that plays on plays.
            const auto heard = client.blocks.load();
            EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heard + 20; })) << "the client is not driven";
        }

        alsaLike->endThreads();
    }
}
