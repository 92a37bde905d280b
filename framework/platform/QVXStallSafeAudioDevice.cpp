#include "framework/platform/QVXStallSafeAudioDevice.h"

#include "framework/platform/QVXAlsaOpenedPcms.h"
#include "framework/platform/QVXPlatform.h"

#if JUCE_ALSA
 #include <alsa/asoundlib.h>
#endif

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The recoveries libasound told its error handler of on this thread (JUCE's ALSA thread of one inner
// device calls both snd_pcm_recover and the relay), and whether the handler keeps them from the
// handler it replaced: a standby device's, which drops out at every period of a long one, unheard.
// Plain thread_local: the Standalone, which alone makes these devices, links them statically, and its
// threads reach them with no allocation.
thread_local std::uint64_t recoveriesOnThisThread = 0;
thread_local bool recoveriesUnheardOnThisThread = false;
} // namespace

/** Stands between the inner device's thread and the client. Its lock is held by the message thread
    only to swap the client pointer; the inner thread holds it for one block. */
class QVXStallSafeAudioDevice::Relay : public juce::AudioIODeviceCallback
{
public:
    /** blockClock: what the blocks are timed by, on the inner device's thread. */
    explicit Relay (BlockClock timing) : clock (std::move (timing)) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        if (threadId.load (std::memory_order_relaxed) == 0)
        {
            // JUCE's ALSA thread is a juce::Thread, whose slot for getCurrentThread exists from its
            // start: the look allocates nothing (on a thread of another kind it would, once).
            thread.store (juce::Thread::getCurrentThread(), std::memory_order_relaxed);
            threadId.store (QVXPlatform::getCurrentThreadSystemId(), std::memory_order_release);
        }

        blocks.fetch_add (1, std::memory_order_relaxed);

        if (active.load (std::memory_order_relaxed))
            activeBlocks.fetch_add (1, std::memory_order_relaxed);

        _timeBlock (numSamples);
        // The client goes on being called while they fail, until the close: without its work the
        // thread would only spin faster, with a line of libasound's output for each block.
        _measurePace (numSamples);

        _countDropouts();

        {
            const juce::ScopedLock sl (clientLock);

            if (client == nullptr || ! _deliverInPieces (inputChannelData, numInputChannels, outputChannelData,
                                                         numOutputChannels, numSamples, context))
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

    /** Message thread, while no thread delivers to this relay (before the inner device starts on
        it): the client gets the inner device's blocks in pieces of clientPieceSize samples, and the
        inner device's xruns count as dropouts. Sized here for as many channels as it may pass. */
    void prepare (juce::AudioIODevice& innerDevice, int clientPieceSize, int maxInputs, int maxOutputs)
    {
        pieceSize = clientPieceSize;
        inputPieces.assign (static_cast<std::size_t> (juce::jmax (0, maxInputs)), nullptr);
        outputPieces.assign (static_cast<std::size_t> (juce::jmax (0, maxOutputs)), nullptr);
        dropoutSource = &innerDevice;
        dropoutsSeen = 0;
        recoveriesSeen.reset();
        lastBlockAt.reset();
        wakesWritten.store (0, std::memory_order_relaxed);
        wakesRead.store (0, std::memory_order_relaxed);
    }

    /** Message thread. Whether the client's blocks are counted as delivered (activeBlocks), and
        whether its thread's recoveries are heard beyond the count (not for a standby). */
    void setActive (bool isActive) { active.store (isActive, std::memory_order_relaxed); }
    void setUnheard (bool isUnheard) { unheard.store (isUnheard, std::memory_order_relaxed); }

    /** Message thread: the gaps before the bursts timed since the last call, in microseconds. */
    std::vector<std::int32_t> takeWakes()
    {
        std::vector<std::int32_t> gaps;
        const auto written = wakesWritten.load (std::memory_order_acquire);

        for (auto read = wakesRead.load (std::memory_order_relaxed); read != written; ++read)
            gaps.push_back (wakeGapsUs[read % wakeGapsUs.size()]);

        wakesRead.store (written, std::memory_order_release);
        return gaps;
    }

    /** Message thread, while no thread delivers to this relay (before the inner device starts on
        it): the thread that delivers the next block is noted afresh. */
    void forgetThread()
    {
        threadId.store (0, std::memory_order_relaxed);
        thread.store (nullptr, std::memory_order_relaxed);
    }

    /** Message thread. Returns the client it replaced, which gets no block after this returns. */
    juce::AudioIODeviceCallback* setClient (juce::AudioIODeviceCallback* newClient)
    {
        const juce::ScopedLock sl (clientLock);
        return std::exchange (client, newClient);
    }

    std::atomic<std::uint64_t> blocks { 0 };
    // The system id of the thread that delivered the first block since forgetThread; 0 before.
    // Published after thread: read it first (acquire), then thread.
    std::atomic<int> threadId { 0 };
    // That thread as a juce::Thread (JUCE's ALSA thread, which its device owns); null for a thread
    // of another kind.
    std::atomic<juce::Thread*> thread { nullptr };
    // How many times faster than real time the blocks came through the last paceWindowsToFail
    // windows, when every one of them was at least failingPace; 0 otherwise.
    std::atomic<float> runawayPace { 0.0f };
    // The blocks that came while the relay was the one delivering to the client (see setActive).
    std::atomic<std::uint64_t> activeBlocks { 0 };
    // The inner devices' xruns (underruns and overruns) and the recoveries libasound told of on their
    // threads, since this relay was made.
    std::atomic<std::uint64_t> dropouts { 0 };
    // The ALSA PCMs of the device started on it, noted as its opening made them (message thread).
    QVXAlsaOpenedPcms pcms;

private:
    /** Audio thread, under the client lock with a client: the block in pieces of the client's size,
        each piece's host time moved by its offset. False when the block has more channels than the
        relay was prepared for (it was not delivered). No allocation. */
    bool _deliverInPieces (const float* const* inputChannelData, int numInputChannels,
                           float* const* outputChannelData, int numOutputChannels,
                           int numSamples, const juce::AudioIODeviceCallbackContext& context)
    {
        if (pieceSize <= 0 || numSamples <= pieceSize)
        {
            client->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                      numOutputChannels, numSamples, context);
            return true;
        }

        if (numInputChannels > static_cast<int> (inputPieces.size()) || numOutputChannels > static_cast<int> (outputPieces.size()))
            return false;

        const auto sampleRate = paceSampleRate.load (std::memory_order_relaxed);

        for (int offset = 0; offset < numSamples; offset += pieceSize)
        {
            for (int channel = 0; channel < numInputChannels; ++channel)
                inputPieces[(std::size_t) channel] = inputChannelData[channel] != nullptr ? inputChannelData[channel] + offset : nullptr;

            for (int channel = 0; channel < numOutputChannels; ++channel)
                outputPieces[(std::size_t) channel] = outputChannelData[channel] != nullptr ? outputChannelData[channel] + offset : nullptr;

            std::uint64_t pieceTimeNs = 0;
            juce::AudioIODeviceCallbackContext pieceContext;

            if (context.hostTimeNs != nullptr && sampleRate > 0.0)
            {
                pieceTimeNs = *context.hostTimeNs + static_cast<std::uint64_t> (offset * 1.0e9 / sampleRate);
                pieceContext.hostTimeNs = &pieceTimeNs;
            }

            client->audioDeviceIOCallbackWithContext (inputPieces.data(), numInputChannels, outputPieces.data(),
                                                      numOutputChannels, juce::jmin (pieceSize, numSamples - offset),
                                                      pieceContext);
        }

        return true;
    }

    /** Audio thread: the gap before a block that came more than half a block after the one before
        (the first of a burst), for the message thread to measure the period by. A full ring drops it. */
    void _timeBlock (int numSamples) noexcept
    {
        const auto now = clock();
        const auto sampleRate = paceSampleRate.load (std::memory_order_relaxed);

        if (lastBlockAt.has_value() && sampleRate > 0.0)
        {
            const auto gapUs = now - *lastBlockAt;
            const auto write = wakesWritten.load (std::memory_order_relaxed);

            if (static_cast<double> (gapUs) > 0.5e6 * numSamples / sampleRate
                && write - wakesRead.load (std::memory_order_acquire) < wakeGapsUs.size())
            {
                wakeGapsUs[write % wakeGapsUs.size()] = static_cast<std::int32_t> (juce::jmin<std::int64_t> (gapUs, 1 << 30));
                wakesWritten.store (write + 1, std::memory_order_release);
            }
        }

        lastBlockAt = now;
    }

    /** Audio thread: the inner device's xruns since the last block, asked on the thread that counts
        them (a device that counts none answers -1), and the recoveries libasound told of on it. */
    void _countDropouts() noexcept
    {
        const auto recovered = recoveriesOnThisThread;

        if (recoveriesSeen.has_value() && recovered > *recoveriesSeen)
            dropouts.fetch_add (recovered - *recoveriesSeen, std::memory_order_relaxed);

        recoveriesSeen = recovered;
        recoveriesUnheardOnThisThread = unheard.load (std::memory_order_relaxed);

        if (dropoutSource == nullptr)
            return;

        const auto count = dropoutSource->getXRunCount();

        if (count > dropoutsSeen)
        {
            dropouts.fetch_add (static_cast<std::uint64_t> (count - dropoutsSeen), std::memory_order_relaxed);
            dropoutsSeen = count;
        }
    }

    /** Audio thread: counts the block's samples against the steady clock, window by window, and
        publishes the pace once the blocks come so fast that every one must be failing. No
        allocation, no lock. */
    void _measurePace (int numSamples) noexcept
    {
        const auto now = clock();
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
        const auto elapsed = static_cast<double> (now - windowStart) / 1.0e6;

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
    std::int64_t windowStart = 0;   // microseconds on the block clock
    std::int64_t samplesInWindow = 0;
    int fastWindows = 0;

    // Set by prepare before the inner device starts on the relay; the audio thread's from then on.
    int pieceSize = 0;
    std::vector<const float*> inputPieces;
    std::vector<float*> outputPieces;
    juce::AudioIODevice* dropoutSource = nullptr;
    int dropoutsSeen = 0;
    std::optional<std::uint64_t> recoveriesSeen;
    std::optional<std::int64_t> lastBlockAt;   // microseconds on the block clock

    std::atomic<bool> active { false }, unheard { false };

    // The gaps before bursts, in microseconds: written by the audio thread, taken by the message
    // thread at each look (ten a second), a few dozen in between at most.
    std::array<std::int32_t, 256> wakeGapsUs {};
    std::atomic<std::uint32_t> wakesWritten { 0 }, wakesRead { 0 };

    juce::CriticalSection clientLock;
    juce::AudioIODeviceCallback* client = nullptr;
    const BlockClock clock;
};

namespace
{
/** A stalled device, with the relay its thread may still call, kept until its thread has ended (the
    system id the relay noted), or until the process ends when no thread is known (threadId 0). */
struct ParkedDevice
{
    std::unique_ptr<juce::AudioIODevice> device;
    std::unique_ptr<juce::AudioIODeviceCallback> relay;
    int threadId = 0;
};

struct ParkingLot
{
    std::mutex lock;
    std::vector<ParkedDevice> devices;
    std::atomic<int> parkedSoFar { 0 };
};

ParkingLot& parkingLot()
{
    // Never destroyed: freeing the devices at exit would close them under their threads.
    static auto* lot = new ParkingLot();
    return *lot;
}

/** Message thread. Closes and frees the parked devices whose threads have ended: nothing runs under
    the close, which lets the device's sound server client go. */
void releaseParkedDevicesWhoseThreadsEnded()
{
    std::vector<ParkedDevice> ended;

    {
        auto& lot = parkingLot();
        const std::lock_guard<std::mutex> lock (lot.lock);
        auto& devices = lot.devices;

        for (auto parked = devices.begin(); parked != devices.end();)
        {
            if (parked->threadId != 0 && ! QVXPlatform::isThreadOfThisProcessRunning (parked->threadId))
            {
                ended.push_back (std::move (*parked));
                parked = devices.erase (parked);
            }
            else
            {
                ++parked;
            }
        }
    }

    // Out of the lot's lock: a close may take a while (a sound server's client says goodbye).
    for (auto& parked : ended)
    {
        parked.device->close();
        parked.device.reset();
        parked.relay.reset();
    }
}

// What JUCE 7.0.5's ALSA device reports when its thread delivered no block within five seconds of
// the open: the thread was started and may be sitting in libasound.
const juce::String innerThreadDidNotStartError { "device didn't start" };
// What it reports when ALSA refuses the setup (snd_strerror of -EINVAL): ALSA's plug layer over the
// jack plugin refuses some period sizes while it converts the rate, and takes larger ones.
const juce::String innerRefusedError { std::strerror (EINVAL) };

#if JUCE_ALSA
// JUCE 7.0.5's ALSA thread recovers from a dropout it meets while it waits for room or data with
// snd_pcm_recover (not silent), and counts only those its reads and writes meet (getXRunCount); when
// it only plays, none. libasound tells each of these recoveries to its error handler, the one trace of
// them, on the thread that recovered: a handler of the process's own counts them for that thread (its
// relay takes them in) and hands every message on to the handler it replaced (libasound's printing
// one, or JUCE's silent one), but a standby device's recoveries.
std::atomic<snd_lib_error_handler_t> handlerReplaced { nullptr };

void countRecoveries (const char* file, int line, const char* function, int err, const char* format, ...)
{
    if (function != nullptr && std::strcmp (function, "snd_pcm_recover") == 0)
    {
        ++recoveriesOnThisThread;

        if (recoveriesUnheardOnThisThread)
            return;
    }

    if (auto* replaced = handlerReplaced.load (std::memory_order_acquire))
    {
        char message[512];
        va_list arguments;
        va_start (arguments, format);
        std::vsnprintf (message, sizeof (message), format, arguments);
        va_end (arguments);
        replaced (file, line, function, err, "%s", message);
    }
}

/** Message thread. Puts the counting handler in place, again after JUCE's ALSA type replaced it. */
void watchRecoveries()
{
    if (snd_lib_error == &countRecoveries)
        return;

    handlerReplaced.store (snd_lib_error, std::memory_order_release);
    snd_lib_error_set_handler (&countRecoveries);
}
#else
void watchRecoveries() {}
#endif

int channelsToRelay (const juce::StringArray& names, const juce::BigInteger& active)
{
    return juce::jmax (names.size(), active.getHighestBit() + 1);
}

constexpr int closeGracePollMs = 2;

std::int64_t steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

QVXStallSafeAudioDevice::QVXStallSafeAudioDevice (std::unique_ptr<juce::AudioIODevice> innerDevice,
                                                  InnerDeviceMaker innerDeviceMaker,
                                                  const juce::String& outputName,
                                                  const juce::String& inputName,
                                                  int graceMs,
                                                  Report reportTo,
                                                  Clock clockToUse,
                                                  BlockClock blockClockToUse)
    : juce::AudioIODevice (innerDevice->getName(), innerDevice->getTypeName()),
      makeInner (std::move (innerDeviceMaker)),
      outputDeviceName (outputName),
      inputDeviceName (inputName),
      closeGraceMs (graceMs),
      report (std::move (reportTo)),
      inner (std::move (innerDevice)),
      blockClock (blockClockToUse ? std::move (blockClockToUse) : BlockClock (steadyUs)),
      relay (std::make_unique<Relay> (blockClock)),
      adaptation (_describe(), std::move (clockToUse))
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
    openedInputs = inputChannels;
    openedOutputs = outputChannels;
    openedSampleRate = sampleRate;

    if (inner == nullptr)
    {
        juce::String whyNot;
        inner = makeInner (whyNot);

        if (inner == nullptr)
            return lastError = whyNot.isNotEmpty() ? whyNot : "The device \"" + getName() + "\" is not available.";
    }

    clientBlockSize = bufferSizeSamples > 0 ? bufferSizeSamples : inner->getDefaultBufferSize();

    auto opened = 0;
    lastError = _openWithLadder (*inner, *relay, 1, 0, opened);

    if (lastError == innerThreadDidNotStartError)
    {
        _park (std::move (inner), nullptr);
        return lastError;
    }

    if (lastError.isNotEmpty())
        return lastError;

    _startInner (opened);
    cause = opened > 1 ? SizeCause::refused : SizeCause::chosen;
    _tell ({ adaptation.opened (clientBlockSize, opened, innerRefusedError) });
    return {};
}

juce::String QVXStallSafeAudioDevice::_openWithLadder (juce::AudioIODevice& device, Relay& itsRelay, int from, int below, int& opened)
{
    const QVXAlsaOpenedPcms::Recording recording (itsRelay.pcms);

    for (auto tried = from;; tried *= 2)
    {
        auto error = device.open (openedInputs, openedOutputs, openedSampleRate, clientBlockSize * tried);

        if (error.isEmpty())
        {
            opened = tried;
            return {};
        }

        const auto next = tried * 2;

        if (error != innerRefusedError || clientBlockSize * next > maxInnerBlockSize || (below > 0 && next >= below))
            return error;
    }
}

void QVXStallSafeAudioDevice::_startOnRelay (juce::AudioIODevice& device, Relay& itsRelay)
{
    itsRelay.forgetThread();
    itsRelay.restartPace (device.getCurrentSampleRate());
    itsRelay.prepare (device, clientBlockSize,
                      channelsToRelay (device.getInputChannelNames(), device.getActiveInputChannels()),
                      channelsToRelay (device.getOutputChannelNames(), device.getActiveOutputChannels()));
    device.start (&itsRelay);
    watchRecoveries();
}

void QVXStallSafeAudioDevice::_startInner (int multiple)
{
    blockMultiple = multiple;
    relay->setActive (true);
    relay->setUnheard (false);
    _startOnRelay (*inner, *relay);
    innerRunning = true;
    _watchDropouts();
}

void QVXStallSafeAudioDevice::_watchDropouts()
{
    // Opened by a test's own thread, the device is looked at by the test alone.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startTimer (dropoutCheckMs);
}

juce::String QVXStallSafeAudioDevice::_describe() const
{
    const auto named = getName().isNotEmpty() ? getName() : outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    return "the " + getTypeName() + " device \"" + named + "\"";
}

int QVXStallSafeAudioDevice::_ownPeriod (juce::AudioIODevice& device, int block)
{
    // JUCE 7.0.5's ALSA device asks for four periods and counts three of the ones it got as its
    // latency; a device of another kind may say nothing (0), and its period is its block.
    const auto latency = device.getActiveOutputChannels().isZero() ? device.getInputLatencyInSamples()
                                                                   : device.getOutputLatencyInSamples();
    return juce::jmax (block, latency / 3);
}

int QVXStallSafeAudioDevice::getSizeInUse()
{
    return innerRunning ? juce::jmax (_ownPeriod (*inner, getInnerBlockSize()), adaptation.getPeriodToTell()) : 0;
}

QVXStallSafeAudioDevice::SizeCause QVXStallSafeAudioDevice::getSizeCause()
{
    if (getSizeInUse() <= clientBlockSize)
        return SizeCause::chosen;

    if (adaptation.getPeriodToTell() > 0)
        return SizeCause::measured;

    // Opened with the client's size, it runs with the period its sound server had then.
    return cause == SizeCause::chosen ? SizeCause::period : cause;
}

QVXBlockSizeAdaptation::Measure QVXStallSafeAudioDevice::_measure (juce::AudioIODevice& device, Relay& itsRelay, int block)
{
    QVXBlockSizeAdaptation::Measure measure;
    measure.blocks = itsRelay.blocks.load (std::memory_order_relaxed);
    measure.dropouts = itsRelay.dropouts.load (std::memory_order_relaxed);
    measure.failing = itsRelay.runawayPace.load (std::memory_order_relaxed) > 0.0f;
    measure.ownPeriod = _ownPeriod (device, block);
    measure.newGapsUs = itsRelay.takeWakes();
    return measure;
}

void QVXStallSafeAudioDevice::checkDropouts()
{
    if (! innerRunning)
        return;

    const auto running = _measure (*inner, *relay, getInnerBlockSize());
    std::optional<QVXBlockSizeAdaptation::Measure> standingBy;

    if (standby != nullptr)
        standingBy = _measure (*standby, *standbyRelay, clientBlockSize * standbyMultiple);

    const auto decision = adaptation.look (getCurrentSampleRate(), running, standingBy.has_value() ? &*standingBy : nullptr);

    if (decision.dropStandby)
        _dropStandby (true);

    _tell (decision.lines);

    switch (decision.action)
    {
        case QVXBlockSizeAdaptation::Action::grow:          _grow (decision.multiple); break;
        case QVXBlockSizeAdaptation::Action::comeBack:      _returnToStandby(); break;
        case QVXBlockSizeAdaptation::Action::tryChosenSize: _tryChosenSize(); break;
        case QVXBlockSizeAdaptation::Action::none:          break;
    }
}

void QVXStallSafeAudioDevice::_grow (int from)
{
    stopTimer();
    auto opened = 0;
    juce::String error;

    // A second device of the same names, opened while the running one plays on (a sound server
    // takes both): the running one goes only once the new one plays. When none opens (a device
    // that takes one program at a time, or a sound server going away), the running one plays on,
    // never closed here: a device that stopped is the device watch's to tell, and it watches only
    // an open one.
    if (auto spare = makeInner (error))
    {
        auto spareRelay = std::make_unique<Relay> (blockClock);
        error = _openWithLadder (*spare, *spareRelay, from, 0, opened);

        if (error.isEmpty())
        {
            const auto ranMultiple = blockMultiple;
            const auto ranCause = cause;
            std::swap (inner, spare);
            std::swap (relay, spareRelay);
            auto* client = spareRelay->setClient (nullptr);
            _startInner (opened);
            relay->setClient (client);
            cause = SizeCause::period;
            const auto keptAsStandby = standby == nullptr;
            const auto grew = adaptation.grew (opened, keptAsStandby);

            if (keptAsStandby)
            {
                // The one that ran stays beside it, unheard, until the period fits it again; the
                // blocks it delivered stay counted.
                spareRelay->setActive (false);
                blocksOfEarlierRelays += spareRelay->activeBlocks.load (std::memory_order_relaxed);
                spareRelay->setUnheard (true);
                standby = std::move (spare);
                standbyRelay = std::move (spareRelay);
                standbyMultiple = ranMultiple;
                standbyCause = ranCause;
            }
            else
            {
                _retire (std::move (spare), std::move (spareRelay));
            }

            _tell ({ grew });
            return;
        }

        if (error == innerThreadDidNotStartError)
            _park (std::move (spare), nullptr);
    }

    _watchDropouts();
    _tell ({ adaptation.didNotGrow (error) });
}

void QVXStallSafeAudioDevice::_returnToStandby()
{
    stopTimer();
    auto* client = relay->setClient (nullptr);
    std::swap (inner, standby);
    std::swap (relay, standbyRelay);
    blockMultiple = standbyMultiple;
    cause = standbyCause;
    // Its blocks from before it stood by were counted then; the running one's are as it goes.
    blocksOfEarlierRelays -= relay->activeBlocks.load (std::memory_order_relaxed);
    relay->setActive (true);
    relay->setUnheard (false);
    relay->setClient (client);
    _retire (std::move (standby), std::move (standbyRelay));
    const auto cameBack = adaptation.cameBack();
    _watchDropouts();
    _tell ({ cameBack });
}

void QVXStallSafeAudioDevice::_tryChosenSize()
{
    stopTimer();
    auto opened = 0;
    juce::String error;

    if (auto spare = makeInner (error))
    {
        auto spareRelay = std::make_unique<Relay> (blockClock);
        error = _openWithLadder (*spare, *spareRelay, 1, blockMultiple, opened);

        if (error.isEmpty())
        {
            spareRelay->setUnheard (true);
            _startOnRelay (*spare, *spareRelay);

            // Kept when its own period is half the running one's or shorter: only then is it worth
            // the gap of a change.
            if (2 * _ownPeriod (*spare, clientBlockSize * opened) <= _ownPeriod (*inner, getInnerBlockSize()))
            {
                standby = std::move (spare);
                standbyRelay = std::move (spareRelay);
                standbyMultiple = opened;
                standbyCause = opened > 1 ? SizeCause::refused : SizeCause::chosen;
                adaptation.triedChosenSize (opened);
                _watchDropouts();
                return;
            }

            _retire (std::move (spare), std::move (spareRelay));
        }
        else if (error == innerThreadDidNotStartError)
        {
            _park (std::move (spare), nullptr);
        }
    }

    adaptation.triedChosenSize (std::nullopt);
    _watchDropouts();
}

void QVXStallSafeAudioDevice::_tell (const juce::StringArray& lines) const
{
    if (report)
        for (const auto& line : lines)
            if (line.isNotEmpty())
                report (line);
}

void QVXStallSafeAudioDevice::_dropStandby (bool stalled)
{
    adaptation.standbyGone();

    if (standby == nullptr)
        return;

    // The blocks it delivered before it stood by were counted then (the retirement counts them).
    blocksOfEarlierRelays -= standbyRelay->activeBlocks.load (std::memory_order_relaxed);
    _retire (std::move (standby), std::move (standbyRelay), stalled);
}

void QVXStallSafeAudioDevice::timerCallback()
{
    releaseParkedDevicesWhoseThreadsEnded();
    checkDropouts();
}

void QVXStallSafeAudioDevice::close()
{
    stop();
    stopTimer();
    _dropStandby (false);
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
    if (clientBlockSize > 0)
        return clientBlockSize;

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
    return blocksOfEarlierRelays + relay->activeBlocks.load (std::memory_order_relaxed);
}

float QVXStallSafeAudioDevice::getRunawayPace() const noexcept
{
    return relay->runawayPace.load (std::memory_order_relaxed);
}

int QVXStallSafeAudioDevice::getNumParkedDevices()
{
    return parkingLot().parkedSoFar.load();
}

void QVXStallSafeAudioDevice::_closeOrPark()
{
    stopTimer();
    releaseParkedDevicesWhoseThreadsEnded();

    if (! innerRunning)
    {
        if (inner != nullptr)
            inner->close();   // a failed open may have left handles, never a thread

        return;
    }

    innerRunning = false;

    if (_isSafeToClose (*relay, inner->getCurrentSampleRate(), false))
    {
        inner->close();
        return;
    }

    _park (std::move (inner), std::move (relay));
    relay = std::make_unique<Relay> (blockClock);
}

void QVXStallSafeAudioDevice::_retire (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> itsRelay, bool stalled)
{
    if (_isSafeToClose (*itsRelay, device->getCurrentSampleRate(), stalled))
    {
        device->close();
        blocksOfEarlierRelays += itsRelay->activeBlocks.load (std::memory_order_relaxed);
        return;
    }

    _park (std::move (device), std::move (itsRelay));
}

bool QVXStallSafeAudioDevice::_isSafeToClose (Relay& itsRelay, double sampleRate, bool stalled)
{
    // A real wait: the steady clock, whatever clock the looks at the dropouts are given.
    using SteadyClock = std::chrono::steady_clock;
    const auto seen = itsRelay.blocks.load (std::memory_order_relaxed);
    auto deadline = SteadyClock::now() + std::chrono::milliseconds (closeGraceMs);
    auto asked = false, woken = false;

    for (;;)
    {
        const auto threadId = itsRelay.threadId.load (std::memory_order_acquire);

        // Its thread gone (an I/O error ends JUCE's ALSA thread, or it was asked to), nothing runs
        // under the close.
        if (threadId != 0 && ! QVXPlatform::isThreadOfThisProcessRunning (threadId))
            return true;

        if (threadId != 0)
        {
            if (auto* thread = itsRelay.thread.load (std::memory_order_relaxed))
            {
                // JUCE's ALSA thread looks whether to end after its wait for room and before each
                // write: asked, it writes no more, and leaves its loop once the call it is in returns.
                // Its device's close would cancel it when that takes longer than its stop time-out.
                if (! asked)
                {
                    thread->signalThreadShouldExit();
                    asked = true;
                    deadline = SteadyClock::now() + std::chrono::milliseconds (stalled ? 0 : _threadEndGraceMs (sampleRate));
                }
            }
            else if (itsRelay.blocks.load (std::memory_order_relaxed) != seen)
            {
                // A thread of another kind, between two blocks: its device's close stops it.
                return true;
            }
        }

        if (const auto now = SteadyClock::now(); now >= deadline)
        {
            // Asked to end, it sits in a wait in its PCMs that nothing ends (ALSA's pipewire plugin
            // leaves a stream its server no longer runs so): the wait is ended, once, as soon as the
            // thread is seen in it within the close grace, and the thread leaves its loop as its read
            // or write returns, within the close grace more.
            if (! asked || woken || now >= deadline + std::chrono::milliseconds (closeGraceMs))
                return false;

            if (itsRelay.pcms.endWaits (threadId))
            {
                woken = true;
                deadline = now + std::chrono::milliseconds (closeGraceMs);
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (closeGracePollMs));
    }
}

int QVXStallSafeAudioDevice::_threadEndGraceMs (double sampleRate) const
{
    // A healthy device's thread, asked to end, finishes the wait for room or the write it is in: a
    // block at most, whatever size the device runs at. The close grace covers the callback and a busy
    // machine's scheduling.
    const auto largestBlockMs = sampleRate > 0.0 ? static_cast<int> (std::ceil (maxInnerBlockSize * 1000.0 / sampleRate)) : 0;
    return closeGraceMs + largestBlockMs;
}

void QVXStallSafeAudioDevice::_park (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> itsRelay)
{
    // JUCE's ALSA stop only takes the lock around its callback, which a thread stuck in I/O does not
    // hold: the slot is cleared, and the thread, should it ever wake, finds no callback to call.
    device->stop();

    // Asked to end already when it was known (_isSafeToClose): it goes once its held call returns.
    const auto threadId = itsRelay != nullptr ? itsRelay->threadId.load (std::memory_order_acquire) : 0;

    if (itsRelay != nullptr)
        blocksOfEarlierRelays += itsRelay->activeBlocks.load (std::memory_order_relaxed);

    {
        auto& lot = parkingLot();
        const std::lock_guard<std::mutex> lock (lot.lock);
        lot.devices.push_back ({ std::move (device), std::move (itsRelay), threadId });
        ++lot.parkedSoFar;
    }

    DBG ("Parked the stalled audio device \"" << getName() << "\": it stays, with its thread, until "
         << (threadId != 0 ? "its thread has ended" : "the process ends, so the leak check at exit lists its objects"));

    releaseParkedDevicesWhoseThreadsEnded();
}
