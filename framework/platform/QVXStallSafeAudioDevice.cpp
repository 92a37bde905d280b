#include "framework/platform/QVXStallSafeAudioDevice.h"

#include "framework/platform/QVXPlatform.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/** Stands between the inner device's thread and the client. Its lock is held by the message thread
    only to swap the client pointer; the inner thread holds it for one block. */
class QVXStallSafeAudioDevice::Relay : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        if (threadId.load (std::memory_order_relaxed) == 0)
            threadId.store (QVXPlatform::getCurrentThreadSystemId(), std::memory_order_relaxed);

        blocks.fetch_add (1, std::memory_order_relaxed);
        // The client goes on being called while they fail, until the close: without its work the
        // thread would only spin faster, with a line of libasound's output for each block.
        _measurePace (numSamples);

        {
            const juce::ScopedLock sl (clientLock);

            if (client != nullptr)
            {
                client->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                          numOutputChannels, numSamples, context);
            }
            else
            {
                for (int channel = 0; channel < numOutputChannels; ++channel)
                    if (outputChannelData[channel] != nullptr)
                        juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
            }
        }

        _holdFailingBlockToRealTime (numSamples);
    }

    // The client hears of starts and stops from the outer device, with the outer device.
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    void audioDeviceError (const juce::String& errorMessage) override
    {
        const juce::ScopedLock sl (clientLock);

        if (client != nullptr)
            client->audioDeviceError (errorMessage);
    }

    /** Message thread, while no thread delivers to this relay (before the inner device starts on
        it): the pace is measured afresh at this sample rate. */
    void restartPace (double sampleRate)
    {
        paceSampleRate.store (sampleRate, std::memory_order_relaxed);
        runawayPace.store (0.0f, std::memory_order_relaxed);
        paceGeneration.fetch_add (1, std::memory_order_release);
    }

    /** Message thread. Returns the client it replaced, which gets no block after this returns. */
    juce::AudioIODeviceCallback* setClient (juce::AudioIODeviceCallback* newClient)
    {
        const juce::ScopedLock sl (clientLock);
        return std::exchange (client, newClient);
    }

    std::atomic<std::uint64_t> blocks { 0 };
    // The system id of the thread that delivered the first block since the last reset; 0 before.
    std::atomic<int> threadId { 0 };
    // How many times faster than real time the blocks came through the last paceWindowsToFail
    // windows, when every one of them was at least failingPace; 0 otherwise.
    std::atomic<float> runawayPace { 0.0f };

private:
    /** Audio thread: counts the block's samples against the steady clock, window by window, and
        publishes the pace once the blocks come so fast that every one must be failing. No
        allocation, no lock. */
    void _measurePace (int numSamples) noexcept
    {
        const auto now = std::chrono::steady_clock::now();
        const auto generation = paceGeneration.load (std::memory_order_acquire);

        if (generation != windowGeneration)
        {
            windowGeneration = generation;
            windowStart = now;
            samplesInWindow = 0;
            fastWindows = 0;
            return;
        }

        // Judged failing, a device stays so until it is opened again: the device watch closes it.
        if (fastWindows >= paceWindowsToFail)
            return;

        samplesInWindow += numSamples;
        const auto elapsed = std::chrono::duration<double> (now - windowStart).count();

        if (elapsed < paceWindowSeconds)
            return;

        const auto sampleRate = paceSampleRate.load (std::memory_order_relaxed);
        const auto pace = sampleRate > 0.0 ? static_cast<double> (samplesInWindow) / (sampleRate * elapsed) : 0.0;
        fastWindows = pace >= failingPace ? fastWindows + 1 : 0;
        runawayPace.store (fastWindows >= paceWindowsToFail ? static_cast<float> (pace) : 0.0f, std::memory_order_relaxed);
        windowStart = now;
        samplesInWindow = 0;
    }

    /** Audio thread, after the client: once the device is judged failing, each further block takes
        its own length in real time, until the device watch closes the device. Nothing is heard from
        such a device; held back, its thread neither spins a core nor prints libasound's line for
        each failed write many thousand times a second meanwhile. */
    void _holdFailingBlockToRealTime (int numSamples) noexcept
    {
        if (fastWindows < paceWindowsToFail)
            return;

        const auto sampleRate = paceSampleRate.load (std::memory_order_relaxed);
        if (sampleRate <= 0.0 || numSamples <= 0)
            return;

        const auto seconds = juce::jmin (static_cast<double> (numSamples) / sampleRate, maxHoldSeconds);
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    }

    // A device whose clock drives it delivers one second of samples a second; after an underrun it
    // fills its buffer at once (four of JUCE's blocks), a burst that follows a wait and lifts one
    // window past twice real time at most, never two in a row. Blocks at twice real time through
    // two windows come from a device whose writes fail and return at once: such a thread prints a
    // line and grows the sound server's client library at each block, so the verdict is quick.
    static constexpr double paceWindowSeconds = 0.05;
    static constexpr int paceWindowsToFail = 2;
    static constexpr double failingPace = 2.0;
    // A failing block is held back by its length, up to this: the close waits for the thread.
    static constexpr double maxHoldSeconds = 0.05;

    std::atomic<double> paceSampleRate { 0.0 };
    std::atomic<std::uint32_t> paceGeneration { 0 };
    // The audio thread's own.
    std::uint32_t windowGeneration = 0;
    std::chrono::steady_clock::time_point windowStart;
    std::int64_t samplesInWindow = 0;
    int fastWindows = 0;

    juce::CriticalSection clientLock;
    juce::AudioIODeviceCallback* client = nullptr;
};

namespace
{
/** A stalled device, with the relay its thread may still call, kept until the process ends. */
struct ParkedDevice
{
    std::unique_ptr<juce::AudioIODevice> device;
    std::unique_ptr<juce::AudioIODeviceCallback> relay;
};

struct ParkingLot
{
    std::mutex lock;
    std::vector<ParkedDevice> devices;
};

ParkingLot& parkingLot()
{
    // Never destroyed: freeing the devices at exit would close them under their threads.
    static auto* lot = new ParkingLot();
    return *lot;
}

// What JUCE 7.0.5's ALSA device reports when its thread delivered no block within five seconds of
// the open: the thread was started and may be sitting in libasound.
const juce::String innerThreadDidNotStartError { "device didn't start" };

constexpr int closeGracePollMs = 2;
} // namespace

QVXStallSafeAudioDevice::QVXStallSafeAudioDevice (std::unique_ptr<juce::AudioIODevice> innerDevice,
                                                  InnerDeviceMaker innerDeviceMaker,
                                                  const juce::String& outputName,
                                                  const juce::String& inputName,
                                                  int graceMs)
    : juce::AudioIODevice (innerDevice->getName(), innerDevice->getTypeName()),
      makeInner (std::move (innerDeviceMaker)),
      outputDeviceName (outputName),
      inputDeviceName (inputName),
      closeGraceMs (graceMs),
      inner (std::move (innerDevice)),
      relay (std::make_unique<Relay>())
{
}

QVXStallSafeAudioDevice::~QVXStallSafeAudioDevice()
{
    close();
}

juce::StringArray QVXStallSafeAudioDevice::getOutputChannelNames()
{
    return inner != nullptr ? inner->getOutputChannelNames() : juce::StringArray();
}

juce::StringArray QVXStallSafeAudioDevice::getInputChannelNames()
{
    return inner != nullptr ? inner->getInputChannelNames() : juce::StringArray();
}

juce::Array<double> QVXStallSafeAudioDevice::getAvailableSampleRates()
{
    return inner != nullptr ? inner->getAvailableSampleRates() : juce::Array<double>();
}

juce::Array<int> QVXStallSafeAudioDevice::getAvailableBufferSizes()
{
    return inner != nullptr ? inner->getAvailableBufferSizes() : juce::Array<int>();
}

int QVXStallSafeAudioDevice::getDefaultBufferSize()
{
    return inner != nullptr ? inner->getDefaultBufferSize() : 512;
}

juce::String QVXStallSafeAudioDevice::open (const juce::BigInteger& inputChannels,
                                            const juce::BigInteger& outputChannels,
                                            double sampleRate, int bufferSizeSamples)
{
    close();
    lastError.clear();

    if (inner == nullptr)
    {
        juce::String whyNot;
        inner = makeInner (whyNot);

        if (inner == nullptr)
            return lastError = whyNot.isNotEmpty() ? whyNot : "The device \"" + getName() + "\" is not available.";
    }

    auto error = inner->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);

    if (error.isNotEmpty())
    {
        if (error == innerThreadDidNotStartError)
            _park();

        return lastError = error;
    }

    relay->threadId.store (0, std::memory_order_relaxed);
    relay->restartPace (inner->getCurrentSampleRate());
    inner->start (relay.get());
    innerRunning = true;
    return {};
}

void QVXStallSafeAudioDevice::close()
{
    stop();
    _closeOrPark();
}

bool QVXStallSafeAudioDevice::isOpen()
{
    return innerRunning;
}

void QVXStallSafeAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (! innerRunning || callback == nullptr)
        return;

    callback->audioDeviceAboutToStart (this);
    relay->setClient (callback);
    started = true;
}

void QVXStallSafeAudioDevice::stop()
{
    started = false;

    if (auto* previous = relay->setClient (nullptr))
        previous->audioDeviceStopped();
}

bool QVXStallSafeAudioDevice::isPlaying()
{
    return started && inner != nullptr && inner->isPlaying();
}

juce::String QVXStallSafeAudioDevice::getLastError()
{
    if (lastError.isNotEmpty() || inner == nullptr)
        return lastError;

    return inner->getLastError();
}

int QVXStallSafeAudioDevice::getCurrentBufferSizeSamples()
{
    return inner != nullptr ? inner->getCurrentBufferSizeSamples() : 0;
}

double QVXStallSafeAudioDevice::getCurrentSampleRate()
{
    return inner != nullptr ? inner->getCurrentSampleRate() : 0.0;
}

int QVXStallSafeAudioDevice::getCurrentBitDepth()
{
    return inner != nullptr ? inner->getCurrentBitDepth() : 0;
}

juce::BigInteger QVXStallSafeAudioDevice::getActiveOutputChannels() const
{
    return inner != nullptr ? inner->getActiveOutputChannels() : juce::BigInteger();
}

juce::BigInteger QVXStallSafeAudioDevice::getActiveInputChannels() const
{
    return inner != nullptr ? inner->getActiveInputChannels() : juce::BigInteger();
}

int QVXStallSafeAudioDevice::getOutputLatencyInSamples()
{
    return inner != nullptr ? inner->getOutputLatencyInSamples() : 0;
}

int QVXStallSafeAudioDevice::getInputLatencyInSamples()
{
    return inner != nullptr ? inner->getInputLatencyInSamples() : 0;
}

bool QVXStallSafeAudioDevice::hasControlPanel() const
{
    return inner != nullptr && inner->hasControlPanel();
}

bool QVXStallSafeAudioDevice::showControlPanel()
{
    return inner != nullptr && inner->showControlPanel();
}

bool QVXStallSafeAudioDevice::setAudioPreprocessingEnabled (bool shouldBeEnabled)
{
    return inner != nullptr && inner->setAudioPreprocessingEnabled (shouldBeEnabled);
}

int QVXStallSafeAudioDevice::getXRunCount() const noexcept
{
    return inner != nullptr ? inner->getXRunCount() : -1;
}

std::uint64_t QVXStallSafeAudioDevice::getNumBlocksDelivered() const noexcept
{
    return blocksOfEarlierRelays + relay->blocks.load (std::memory_order_relaxed);
}

float QVXStallSafeAudioDevice::getRunawayPace() const noexcept
{
    return relay->runawayPace.load (std::memory_order_relaxed);
}

int QVXStallSafeAudioDevice::getNumParkedDevices()
{
    auto& lot = parkingLot();
    const std::lock_guard<std::mutex> lock (lot.lock);
    return static_cast<int> (lot.devices.size());
}

void QVXStallSafeAudioDevice::_closeOrPark()
{
    if (! innerRunning)
    {
        if (inner != nullptr)
            inner->close();   // a failed open may have left handles, never a thread

        return;
    }

    innerRunning = false;

    if (_isSafeToClose())
        inner->close();
    else
        _park();
}

bool QVXStallSafeAudioDevice::_isSafeToClose() const
{
    // A healthy device delivers a block every few milliseconds; the grace leaves a busy machine room.
    const auto seen = relay->blocks.load (std::memory_order_relaxed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (closeGraceMs);

    for (;;)
    {
        if (relay->blocks.load (std::memory_order_relaxed) != seen)
            return true;

        // Its thread gone (an I/O error ends JUCE's ALSA thread), nothing runs under the close.
        const auto thread = relay->threadId.load (std::memory_order_relaxed);

        if (thread != 0 && ! QVXPlatform::isThreadOfThisProcessRunning (thread))
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (closeGracePollMs));
    }
}

void QVXStallSafeAudioDevice::_park()
{
    // JUCE's ALSA stop only takes the lock around its callback, which a thread stuck in I/O does not
    // hold: the slot is cleared, and the thread, should it ever wake, finds no callback to call.
    inner->stop();

    blocksOfEarlierRelays += relay->blocks.load (std::memory_order_relaxed);

    {
        auto& lot = parkingLot();
        const std::lock_guard<std::mutex> lock (lot.lock);
        lot.devices.push_back ({ std::move (inner), std::move (relay) });
    }

    relay = std::make_unique<Relay>();
    innerRunning = false;

    DBG ("Parked the stalled audio device \"" << getName() << "\": it stays, with its thread, until the process ends, "
         "so the leak check at exit lists its objects");
}
