#include "tests/support/QVXAlsaLikeAudioDevice.h"

#include "framework/platform/QVXPlatform.h"
#include "tests/support/QVXStalledAlsaPcm.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vector>

bool QVXAlsaLikeControls::hasEnded (int thread) const
{
    const auto left = (leftLoop.load() >> thread) & 1;
    return left != 0 && ! QVXPlatform::isThreadOfThisProcessRunning (systemIds[(std::size_t) thread].load());
}

void QVXAlsaLikeControls::endThreads()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending = true;

        for (auto* pcm : pcms)
            pcm->drain();
    }
    changed.notify_all();
}

namespace
{
std::uint32_t bitOf (int thread)
{
    return thread >= 0 && thread < 32 ? std::uint32_t { 1 } << thread : 0;
}
} // namespace

/** The device's thread, one object for every opening, as JUCE's ALSAThread is. */
class QVXAlsaLikeAudioDevice::DeviceThread : public juce::Thread
{
public:
    explicit DeviceThread (std::shared_ptr<QVXAlsaLikeControls> controlsToUse)
        : juce::Thread ("ALSA-like device"),
          controls (std::move (controlsToUse))
    {
    }

    ~DeviceThread() override
    {
        // A thread left running by a close that would have cancelled it ends within its held write.
        stopThread (60000);
    }

    /** Message thread, while the thread does not run. */
    void prepare (int threadNumber, int size, double sampleRate, QVXStalledAlsaPcm* itsPcm)
    {
        pcm = itsPcm;
        writeFailed = false;
        number = threadNumber;
        blockSize = size;
        rate = sampleRate;
        samples.assign (static_cast<std::size_t> (2 * size), 0.0f);
        numCallbacks = 0;
        xruns = 0;
        blocksInBurst = 0;
    }

    void run() override
    {
        auto& shared = *controls;

        if (number >= 0 && number < (int) shared.systemIds.size())
            shared.systemIds[(std::size_t) number] = QVXPlatform::getCurrentThreadSystemId();

        std::array<float*, 2> outputs { samples.data(), samples.data() + blockSize };

        while (! threadShouldExit() && ! _ending() && ! writeFailed)
        {
            {
                const juce::ScopedLock sl (callbackLock);
                ++numCallbacks;

                if (callback != nullptr)
                    callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, blockSize, {});
            }

            // JUCE's wait for room finds it at once in a device that keeps dropping out; its look
            // whether to end follows.
            if (threadShouldExit())
                break;

            ioInProgress = true;
            _write();
            ioInProgress = false;
        }

        shared.leftLoop |= bitOf (number);
        shared.changed.notify_all();
    }

    std::shared_ptr<QVXAlsaLikeControls> controls;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;   // under callbackLock
    std::atomic<int> numCallbacks { 0 }, xruns { 0 };
    std::atomic<bool> ioInProgress { false };
    int number = -1;

private:
    bool _ending() const
    {
        const std::lock_guard<std::mutex> guard (controls->lock);
        return controls->ending;
    }

    /** A block's length at the device's rate, or holdMs when held; or into the PCM. */
    void _write()
    {
        auto& shared = *controls;

        if (number == shared.waitInPcmThread && pcm != nullptr)
        {
            ++shared.pcmWritesEntered;
            writeFailed = pcm->write (samples.data(), blockSize) < 0;
            ++shared.pcmWritesReturned;
            return;
        }

        const auto held = number == shared.holdThread;
        const auto period = shared.serverPeriod.load();
        auto lengthUs = static_cast<long long> (blockSize * 1.0e6 / rate);

        if (period > blockSize)
        {
            blocksInBurst = (blocksInBurst + 1) % (period / blockSize);
            lengthUs = blocksInBurst == 0 ? static_cast<long long> (period * 1.0e6 / rate) : 0;

            if (blocksInBurst == 0 && period > 4 * blockSize)
                ++xruns;
        }

        const auto takes = std::chrono::microseconds (held ? shared.holdMs.load() * 1000LL : lengthUs);
        std::unique_lock<std::mutex> guard (shared.lock);

        if (held)
        {
            ++shared.writesHeld;
            ++shared.writesHeldSoFar;
        }

        shared.changed.wait_for (guard, takes, [&] { return shared.ending; });

        if (held)
            --shared.writesHeld;
    }

    int blockSize = 256;
    double rate = 48000.0;
    int blocksInBurst = 0;   // the thread's own
    std::vector<float> samples;
    QVXStalledAlsaPcm* pcm = nullptr;
    bool writeFailed = false;   // the thread's own
};

QVXAlsaLikeAudioDevice::QVXAlsaLikeAudioDevice (std::shared_ptr<QVXAlsaLikeControls> controlsToUse)
    : juce::AudioIODevice ("ALSA-like", "ALSA-like"),
      controls (std::move (controlsToUse)),
      thread (std::make_unique<DeviceThread> (controls))
{
}

QVXAlsaLikeAudioDevice::~QVXAlsaLikeAudioDevice()
{
    close();
    thread.reset();   // waits for a thread the close left running (a held write ends within holdMs)
    _closePcm();
}

void QVXAlsaLikeAudioDevice::_closePcm()
{
    if (pcm == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (controls->lock);
        auto& open = controls->pcms;
        open.erase (std::remove (open.begin(), open.end(), pcm.get()), open.end());
    }

    pcm.reset();
}

juce::String QVXAlsaLikeAudioDevice::open (const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int bufferSize)
{
    close();

    // JUCE's would have cancelled a thread its close left running (wouldHaveKilled): this one's held
    // write ends within holdMs.
    if (! thread->waitForThreadToExit (60000))
        return "the thread of its last opening still runs";

    blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    _closePcm();
    pcm = std::make_unique<QVXStalledAlsaPcm> (rate, blockSize);

    if (! pcm->isOpen())
        return "its PCM did not open";

    {
        const std::lock_guard<std::mutex> guard (controls->lock);
        controls->pcms.push_back (pcm.get());

        if (controls->ending)
            pcm->drain();
    }

    thread->prepare (controls->threadsStarted++, blockSize, rate, pcm.get());
    thread->startThread();

    for (int waitedMs = 0; thread->numCallbacks == 0; waitedMs += 5)
    {
        if (waitedMs >= startTimeOutMs || ! thread->isThreadRunning())
            return "device didn't start";

        juce::Thread::sleep (5);
    }

    isOpenNow = true;
    return {};
}

void QVXAlsaLikeAudioDevice::close()
{
    stop();

    if (thread->isThreadRunning())
    {
        thread->signalThreadShouldExit();
        const auto callbacksToStop = thread->numCallbacks.load();

        // JUCE's closes the PCMs under a thread sitting in its write here (closeNow).
        if (! thread->waitForThreadToExit (stuckWaitMs) && thread->ioInProgress && thread->numCallbacks == callbacksToStop)
            ++controls->closesUnderWrite;

        // JUCE's stopThread cancels a thread that has not ended here.
        if (! thread->waitForThreadToExit (stopTimeOutMs))
            ++controls->wouldHaveKilled;
    }

    // JUCE's closes its PCMs here, under a thread still in them: this one keeps it for the thread.
    if (! thread->isThreadRunning())
        _closePcm();

    if (isOpenNow)
        controls->closed |= bitOf (thread->number);

    isOpenNow = false;
}

void QVXAlsaLikeAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (! isOpenNow || callback == nullptr)
        return;

    callback->audioDeviceAboutToStart (this);
    const juce::ScopedLock sl (thread->callbackLock);
    thread->callback = callback;
}

void QVXAlsaLikeAudioDevice::stop()
{
    juce::AudioIODeviceCallback* previous = nullptr;

    {
        const juce::ScopedLock sl (thread->callbackLock);
        previous = std::exchange (thread->callback, nullptr);
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

int QVXAlsaLikeAudioDevice::getXRunCount() const noexcept
{
    return thread->xruns.load();
}
