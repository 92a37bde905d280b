#include "tests/support/QVXMockAudioDevice.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

void QVXMockAudioControls::stall()
{
    const std::lock_guard<std::mutex> guard (lock);
    stallBelow = threadsStarted;
    woken = false;
}

void QVXMockAudioControls::stallThread (int number)
{
    const std::lock_guard<std::mutex> guard (lock);
    stallOnly = number;
    woken = false;
}

void QVXMockAudioControls::wake()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        woken = true;
    }
    changed.notify_all();
}

void QVXMockAudioControls::endThreads()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending = true;
    }
    changed.notify_all();
}

void QVXMockAudioControls::releaseCreates()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        createsHang = false;
    }
    changed.notify_all();
}

namespace
{
constexpr int defaultBlockSize = 16;

class MockAudioDevice : public juce::AudioIODevice
{
public:
    MockAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName,
                     std::shared_ptr<QVXMockAudioControls> controlsToUse)
        : juce::AudioIODevice (deviceName, deviceTypeName),
          shared (std::make_shared<Shared>())
    {
        shared->controls = std::move (controlsToUse);
    }

    ~MockAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 16, 32, 64, 128, 256, 512 }; }
    int getDefaultBufferSize() override { return defaultBlockSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate, int bufferSize) override
    {
        close();
        auto& controls = *shared->controls;
        ++controls.opens;

        if (controls.opensFail)
            return "The device \"" + getName() + "\" is not available.";

        blockSize = bufferSize > 0 ? bufferSize : defaultBlockSize;

        if (blockSize < controls.smallestBlock)
            return "Invalid argument";   // JUCE's ALSA device's words for ALSA's EINVAL

        if (controls.oneAtATime && controls.devicesOpen > 0)
            return "Device or resource busy";

        shared->xruns = 0;
        const auto period = controls.serverPeriod.load();
        ownPeriod = controls.periodFixedAtOpen && period > 0 ? (blockSize + period - 1) / period * period : blockSize;
        rate = sampleRate;
        activeInputs = inputs.getHighestBit() + 1;
        activeOutputs = outputs.getHighestBit() + 1;
        shared->exitRequested = false;
        shared->ended = false;
        const bool stalledFromTheStart = controls.threadNeverDelivers;
        // Detached, as JUCE's threads are: a parked device's thread is never joined.
        std::thread (run, shared, stalledFromTheStart, blockSize, ownPeriod).detach();
        threadRunning = true;

        if (stalledFromTheStart)
            return "device didn't start";   // JUCE 7.0.5's ALSA device's words for it

        isOpenNow = true;
        ++controls.devicesOpen;
        return {};
    }

    void close() override
    {
        stop();

        if (threadRunning)
        {
            threadRunning = false;
            auto& controls = *shared->controls;
            std::unique_lock<std::mutex> guard (controls.lock);
            shared->exitRequested = true;
            controls.changed.notify_all();

            if (shared->inStalledIo)
                ++controls.closesUnderStalledThread;   // JUCE's device would free itself under the thread here
            else
                controls.changed.wait (guard, [&] { return shared->ended; });
        }

        if (isOpenNow)
        {
            ++shared->controls->closes;
            --shared->controls->devicesOpen;
        }

        isOpenNow = false;
    }

    bool isOpen() override { return isOpenNow; }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (! isOpenNow || callback == nullptr)
            return;

        callback->audioDeviceAboutToStart (this);
        const std::lock_guard<std::mutex> guard (shared->callbackLock);
        shared->callback = callback;
    }

    void stop() override
    {
        juce::AudioIODeviceCallback* previous = nullptr;

        {
            const std::lock_guard<std::mutex> guard (shared->callbackLock);
            previous = std::exchange (shared->callback, nullptr);
        }

        if (previous != nullptr)
            previous->audioDeviceStopped();
    }

    bool isPlaying() override { return isOpenNow; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    // Read on the thread that counts them, as JUCE's ALSA device's are.
    int getXRunCount() const noexcept override { return shared->xruns.load(); }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return firstChannels (activeOutputs); }
    juce::BigInteger getActiveInputChannels() const override { return firstChannels (activeInputs); }
    int getOutputLatencyInSamples() override { return 3 * ownPeriod; }
    int getInputLatencyInSamples() override { return 3 * ownPeriod; }

private:
    /** What the thread uses: it may outlive the device when a close leaves it stalled. */
    struct Shared
    {
        std::shared_ptr<QVXMockAudioControls> controls;
        std::mutex callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;   // under callbackLock
        bool exitRequested = false, inStalledIo = false, ended = false;   // under controls->lock
        std::atomic<int> xruns { 0 };
    };

    static juce::BigInteger firstChannels (int count)
    {
        juce::BigInteger channels;
        channels.setRange (0, count, true);
        return channels;
    }

    static void deliver (Shared& shared, std::vector<float>& samples, int blockSize, int& blocksShort, bool afterWaking)
    {
        const auto& controls = *shared.controls;
        const auto above = controls.dropsOutAbove.load();

        if ((blockSize < controls.dropsOutBelow || (above > 0 && blockSize > above))
            && ++blocksShort % std::max (1, controls.dropsOutOneIn.load()) == 0)
            ++shared.xruns;

        std::array<float*, 2> outputs { samples.data(), samples.data() + blockSize };
        const std::lock_guard<std::mutex> guard (shared.callbackLock);

        if (shared.callback == nullptr)
            return;

        shared.callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, blockSize, {});

        if (afterWaking)
            ++shared.controls->blocksAfterWaking;
    }

    static void run (std::shared_ptr<Shared> shared, bool stalledFromTheStart, int blockSize, int ownPeriod)
    {
        auto& controls = *shared->controls;
        const auto number = [&]
        {
            const std::lock_guard<std::mutex> guard (controls.lock);
            return controls.threadsStarted++;
        }();

        auto nextBlock = std::chrono::steady_clock::now();
        std::vector<float> samples (static_cast<std::size_t> (2 * blockSize));
        int blocksShort = 0;
        double blocksDue = 0.0;
        int bursts = 0, burstsOfMore = 0;

        for (;;)
        {
            std::unique_lock<std::mutex> io (controls.lock);

            if (shared->exitRequested || controls.ending)
                break;

            if (((number < controls.stallBelow || number == controls.stallOnly) && ! controls.woken) || stalledFromTheStart)
            {
                shared->inStalledIo = true;
                ++controls.threadsStalled;
                controls.changed.wait (io, [&] { return controls.woken; });
                --controls.threadsStalled;
                shared->inStalledIo = false;
                const bool closedMeanwhile = shared->exitRequested;
                io.unlock();

                if (! closedMeanwhile)
                    deliver (*shared, samples, blockSize, blocksShort, true);

                break;
            }

            // One burst per period, the device's own or the server's when that is longer: the device
            // waits for a period's room, and the server makes room a whole period at a time. The
            // interval is per 16 samples: a larger block keeps the same pace.
            const auto serverPeriod = controls.serverPeriod.load();
            const auto wake = std::max (ownPeriod, serverPeriod);
            const auto intervalUs = controls.blockIntervalUs.load() * wake / defaultBlockSize;
            const auto interval = std::chrono::microseconds (intervalUs);

            // On a schedule, as a device's clock paces it: a turn the machine made late is made up at
            // once (as a device refills its buffer), so the pace is the interval's however loaded the
            // machine, unless it falls behind by more than catchUpLimitUs.
            const auto now = std::chrono::steady_clock::now();

            if (intervalUs > 0)
            {
                nextBlock = std::max (nextBlock + interval, now - std::chrono::microseconds (controls.catchUpLimitUs.load()));
                controls.changed.wait_until (io, nextBlock, [&] { return shared->exitRequested || controls.ending; });
            }
            else
            {
                nextBlock = now;
            }

            if (shared->exitRequested || controls.ending)
                break;

            io.unlock();

            // A server period longer than the buffer of four periods leaves it empty once a period.
            if (serverPeriod > 4 * ownPeriod)
                ++shared->xruns;

            blocksDue += static_cast<double> (wake) / blockSize;
            const auto mergedOneIn = controls.burstsMergedOneIn.load(), splitOneIn = controls.burstsSplitOneIn.load();

            if (intervalUs > 0 && mergedOneIn > 0 && ++bursts % mergedOneIn == 0)
                continue;   // its blocks come with the next burst's

            const auto burst = static_cast<int> (blocksDue);
            blocksDue -= burst;
            const auto split = intervalUs > 0 && splitOneIn > 0 && burst > 1 && ++burstsOfMore % splitOneIn == 0;

            // Without a wait, a burst of blocks per turn: a thread whose writes all fail at once
            // outpaces the clock many times over, however loaded the machine (or slow the sanitizer).
            for (int i = 0; i < (intervalUs > 0 ? burst : 64); ++i)
            {
                if (split && i == 1)
                {
                    std::unique_lock<std::mutex> pause (controls.lock);
                    controls.changed.wait_for (pause, interval / 3, [&] { return shared->exitRequested || controls.ending; });
                }

                deliver (*shared, samples, blockSize, blocksShort, false);
            }
        }

        {
            const std::lock_guard<std::mutex> guard (controls.lock);
            shared->ended = true;
        }

        ++controls.threadsEnded;
        controls.changed.notify_all();
    }

    std::shared_ptr<Shared> shared;
    bool threadRunning = false;
    bool isOpenNow = false;
    double rate = 0.0;
    int blockSize = defaultBlockSize;
    int ownPeriod = defaultBlockSize;   // samples between its wakes while the server's period is shorter
    // Counts, not BigIntegers: a parked device is never freed, and JUCE's leak check lists those.
    int activeInputs = 0, activeOutputs = 0;
};
} // namespace

QVXMockAudioDeviceType::QVXMockAudioDeviceType (const juce::String& name, std::shared_ptr<QVXMockAudioControls> controlsToUse)
    : juce::AudioIODeviceType (name),
      controls (std::move (controlsToUse))
{
}

QVXMockAudioDeviceType::~QVXMockAudioDeviceType()
{
    ++controls->typesDestroyed;
}

juce::StringArray QVXMockAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray (inputName) : outputNames;
}

int QVXMockAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (dynamic_cast<MockAudioDevice*> (device) == nullptr || device->getTypeName() != getTypeName())
        return -1;

    return getDeviceNames (asInput).indexOf (device->getName());
}

juce::AudioIODevice* QVXMockAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    ++controls->createsStarted;

    {
        std::unique_lock<std::mutex> hold (controls->lock);
        controls->changed.wait (hold, [this] { return ! controls->createsHang; });
    }

    ++controls->createsFinished;

    if (! outputNames.contains (outputDeviceName) && inputDeviceName != inputName)
        return nullptr;

    return new MockAudioDevice (outputNames.contains (outputDeviceName) ? outputDeviceName : inputDeviceName,
                                getTypeName(), controls);
}
