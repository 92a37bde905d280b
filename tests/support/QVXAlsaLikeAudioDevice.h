#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QVXStalledAlsaPcm;

/** What the devices made with one set of controls share with the test: switches that hold their
    writes, and what happened to their threads and closes. Threads are numbered from 0 as they start
    (a device opened again starts another). Any thread. */
struct QVXAlsaLikeControls
{
    /** The writes of this thread (-1: none) each take holdMs: a write the sound server holds up. */
    std::atomic<int> holdThread { -1 };
    /** Longer than the devices' stop time-out (QVXAlsaLikeAudioDevice::stopTimeOutMs). */
    std::atomic<int> holdMs { 2000 };
    /** A sound server's period in samples (0: none). Longer than the device's block, the writes go
        by in bursts, one burst a period (the burst's last write waits for the next period); longer
        than the device's buffer (four blocks), the device drops out (an xrun) once a burst. */
    std::atomic<int> serverPeriod { 0 };

    /** Each opening opens an ALSA PCM of its own that never plays (QVXStalledAlsaPcm), noted as
        opened on the opening thread as JUCE's are in the Standalone. This thread (-1: none) writes
        into it from its next write on: once its buffer is full, the write waits in libasound's poll
        for good, as JUCE's ALSA thread in a stream ALSA's pipewire plugin's server no longer runs. A
        write into it that fails ends the thread's loop, as a failed write ends JUCE's. */
    std::atomic<int> waitInPcmThread { -1 };
    /** Writes into those PCMs that returned, and that were entered. */
    std::atomic<int> pcmWritesEntered { 0 }, pcmWritesReturned { 0 };
    /** Whether a thread now waits in such a write for room (its buffer was filled first). */
    bool isWaitingInPcm() const { return pcmWritesReturned >= 4 && pcmWritesEntered > pcmWritesReturned; }

    /** Held writes end at once, every thread at its next look, and writes waiting in the PCMs go
        through. */
    void endThreads();

    /** Closes that came while a thread sat in a held write (JUCE's device then closes its PCMs under
        the thread), and closes whose thread had not ended by the stop time-out (JUCE's then cancels
        the thread, and its forced unwind aborts the process). */
    std::atomic<int> closesUnderWrite { 0 }, wouldHaveKilled { 0 };
    /** Whether thread n has ended: left its loop, and gone from the process. */
    bool hasEnded (int thread) const;

    /** Bit n: thread n has left its loop; its device has been closed since the thread started. */
    std::atomic<std::uint32_t> leftLoop { 0 }, closed { 0 };
    /** The system ids of the threads, by number (0: not started yet). */
    std::array<std::atomic<int>, 32> systemIds {};
    std::atomic<int> threadsStarted { 0 };
    /** Threads now inside a held write, and writes held so far. */
    std::atomic<int> writesHeld { 0 }, writesHeldSoFar { 0 };

    std::mutex lock;
    std::condition_variable changed;
    bool ending = false;   // under lock
    std::vector<QVXStalledAlsaPcm*> pcms;   // under lock: those open now
};

/** An audio device modelled on JUCE 7.0.5's ALSA device, for the stall-safe wrapper to wrap: its
    open starts a juce::Thread and returns once the thread has been round its loop (with no callback:
    "device didn't start" when it has not within startTimeOutMs), and the thread loops as JUCE's
    does: the callback, under the device's callback lock; the wait for room (none: a device that drops
    out finds its buffer empty); a look at threadShouldExit; the write, which takes a block's length
    at the device's rate, or holdMs when held. Its close does what JUCE's does, with shorter times:
    asks the thread to end, waits for it, counts a close under a held write, and where JUCE's
    stopThread would cancel a thread that has not ended, counts it instead and goes on. Outputs only,
    two of them. Message thread, as for any device. */
class QVXAlsaLikeAudioDevice : public juce::AudioIODevice
{
public:
    /** JUCE's close waits 400 ms before it closes the PCMs under a thread in its write, then 6000 ms. */
    static constexpr int stuckWaitMs = 100;
    static constexpr int stopTimeOutMs = 300;
    static constexpr int startTimeOutMs = 5000;

    explicit QVXAlsaLikeAudioDevice (std::shared_ptr<QVXAlsaLikeControls> controls);
    /** Closes; then waits for a thread the close left running (a held write ends within holdMs). */
    ~QVXAlsaLikeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512, 2048 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate, int bufferSize) override;
    void close() override;
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return isOpenNow; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    int getXRunCount() const noexcept override;
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    class DeviceThread;

    void _closePcm();

    std::shared_ptr<QVXAlsaLikeControls> controls;
    std::unique_ptr<DeviceThread> thread;
    // The opening's PCM, closed with the device once its thread has ended (else as the device goes).
    std::unique_ptr<QVXStalledAlsaPcm> pcm;
    bool isOpenNow = false;
    double rate = 0.0;
    int blockSize = 256;

    // No leak check: a parked device whose thread is not known is never freed.
    JUCE_DECLARE_NON_COPYABLE (QVXAlsaLikeAudioDevice)
};
