#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

/** An audio device that runs another (one of JUCE's ALSA devices) and never closes it under a thread
    that has stopped delivering blocks.

    JUCE 7.0.5's ALSA thread can sit for good inside libasound (a `poll` without a time-out, as when
    the sound server behind ALSA's default device goes away), and its close then frees the device
    under that thread, which wakes on freed memory. This device relays the inner device's blocks to
    its own client and counts them. When it is closed or opened again it closes the inner device only
    when it is known to be safe: a block came within the close grace, or the inner device's thread has
    ended. Otherwise it parks the inner device: its callback slot is cleared (a thread that wakes calls
    no one), and the device, its thread and its handles are left alone for the process's life; the
    next opening makes a fresh inner device.

    Message thread, as for any AudioIODevice; the inner device's thread calls only the relay. */
class QVXStallSafeAudioDevice : public juce::AudioIODevice
{
public:
    /** Message thread. Makes another inner device for the same names, after one was parked: null,
        with the reason set, when there is none. */
    using InnerDeviceMaker = std::function<std::unique_ptr<juce::AudioIODevice> (juce::String& whyNot)>;

    /** Message thread. Takes over an inner device made for these names; makeInner makes another after
        one was parked (what it uses must outlive this device). closeGraceMs: how long a close waits
        for a block before it takes a device whose thread still exists for stalled. */
    QVXStallSafeAudioDevice (std::unique_ptr<juce::AudioIODevice> inner,
                             InnerDeviceMaker makeInner,
                             const juce::String& outputDeviceName,
                             const juce::String& inputDeviceName,
                             int closeGraceMs);
    /** Closes as close() does. */
    ~QVXStallSafeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    /** Closes (or parks) what runs, then opens the inner device and starts it on the relay: blocks
        flow, and are counted, from here until the close, whether or not a client is started. An
        inner device whose open gave up waiting for its thread's first block is parked at once. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    /** Stops the client, then closes the inner device or, when it may be stalled, parks it (waiting
        up to the close grace for a block). */
    void close() override;
    bool isOpen() override;
    /** The client hears audioDeviceAboutToStart with this device, then gets the blocks. */
    void start (juce::AudioIODeviceCallback* callback) override;
    /** Returns once no block reaches the client any more; the client then hears audioDeviceStopped. */
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    bool hasControlPanel() const override;
    bool showControlPanel() override;
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override;
    int getXRunCount() const noexcept override;

    /** The names the device was made for, as the type lists them (empty for a side it lacks). */
    const juce::String& getOutputDeviceName() const noexcept { return outputDeviceName; }
    const juce::String& getInputDeviceName() const noexcept { return inputDeviceName; }

    /** Blocks the inner devices have delivered through this device so far: it grows while the device
        is open and a healthy inner device runs, and stands still once it stalls. */
    std::uint64_t getNumBlocksDelivered() const noexcept;

    /** Any thread. How many times faster than real time (the sample rate on the steady clock) the
        inner device's blocks have come for the last 0.2 s or more, when that is at least
        twice: every block fails, as when ALSA's pipewire plugin writes to a sound server that is
        gone and "recovers" each failed write at once. 0 while they come at the device's pace or
        slower, and from each open until the blocks show otherwise. */
    float getRunawayPace() const noexcept;

    /** Any thread. Inner devices parked so far in this process (they are never freed). */
    static int getNumParkedDevices();

private:
    class Relay;

    /** Closes the inner device when that is safe, else parks it; nothing when none runs. */
    void _closeOrPark();
    /** True when a block comes within the close grace, or the inner device's thread has ended. */
    bool _isSafeToClose() const;
    void _park();

    const InnerDeviceMaker makeInner;
    const juce::String outputDeviceName, inputDeviceName;
    const int closeGraceMs;

    std::unique_ptr<juce::AudioIODevice> inner;
    // Heap-owned: a parked inner device keeps the relay it was started on.
    std::unique_ptr<Relay> relay;
    // Blocks of the inner devices parked since this device was made (a closed one's stay in the
    // relay, which the next inner device goes on counting in): the count only grows.
    std::uint64_t blocksOfEarlierRelays = 0;
    bool innerRunning = false;   // the inner device is open and started on the relay
    bool started = false;        // a client is started
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXStallSafeAudioDevice)
};
