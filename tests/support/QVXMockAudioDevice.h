#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

/** What every device of one QVXMockAudioDeviceType shares with the test: switches that act on the
    devices' threads, and counts of what happened to them. Any thread. */
struct QVXMockAudioControls
{
    /** The threads running now sit in their next "I/O" until wake(), ignoring any request to end, as
        JUCE's ALSA thread sits in libasound once the sound server is gone. Threads started later run. */
    void stall();
    /** Only the thread numbered so (the first started is 0) sits in its next "I/O" until wake(). */
    void stallThread (int number);
    /** Stalled threads go on: each delivers at most one more block, to the callback its device then
        has, and ends. */
    void wake();
    /** The threads end at their next "I/O", as JUCE's ALSA thread does after an I/O error. */
    void endThreads();

    /** Microseconds between two blocks of 16 samples on the devices' threads, kept on average (1000:
        a third of real time at 48 kHz, 333: real time). 0: no wait at all, as JUCE's ALSA thread
        runs when every write fails and "recovers" at once (ALSA's pipewire plugin once its sound
        server is gone). */
    std::atomic<int> blockIntervalUs { 1000 };
    /** How far behind its schedule a device's thread the machine kept waiting may fall and still make
        up the turns it lost at once (microseconds); the rest are lost. */
    std::atomic<int> catchUpLimitUs { 100000 };

    /** Devices are made only once releaseCreates() is called, as JUCE's ALSA type waits in the opens
        that read a device's properties while its sound server does not let programs in. */
    std::atomic<bool> createsHang { false };
    void releaseCreates();
    /** Devices the type began to make, and finished making. */
    std::atomic<int> createsStarted { 0 }, createsFinished { 0 };
    /** Types of these controls destroyed. */
    std::atomic<int> typesDestroyed { 0 };

    /** Opens fail at once, as for a device that is not there. */
    std::atomic<bool> opensFail { false };
    /** Opens with blocks smaller than this fail with "Invalid argument", as ALSA's plug layer over
        the jack plugin refuses periods shorter than JACK's while it converts the rate. */
    std::atomic<int> smallestBlock { 0 };
    /** Each block smaller than dropsOutBelow, or larger than dropsOutAbove (when not 0), counts a
        dropout (getXRunCount), with the blocks as evenly spaced as ever: a busy machine's. */
    std::atomic<int> dropsOutBelow { 0 }, dropsOutAbove { 0 };
    /** Of those blocks, one in this many drops out (1: every one). */
    std::atomic<int> dropsOutOneIn { 1 };
    /** The sound server's period in samples (0: none), as ALSA's jack or pipewire plugin shows it to
        the device, whose own period is its block (or, with periodFixedAtOpen, the smallest multiple
        of the server's period at the open that holds a block, as ALSA's jack plugin fixes it): the
        blocks come in bursts, one burst every max (own period, server period) samples, and a server
        period longer than the device's buffer (four of its periods) drops out once a burst. */
    std::atomic<int> serverPeriod { 0 };
    std::atomic<bool> periodFixedAtOpen { false };
    /** Of the bursts of more than one block, one in this many is split in two by a pause of a third
        of its period after its first block, and of all bursts one in this many comes with the next
        one, as a busy machine's late wakes split and merge them (0: none). */
    std::atomic<int> burstsSplitOneIn { 0 }, burstsMergedOneIn { 0 };
    /** An open while another device of these controls is open fails ("Device or resource busy"), as
        a sound card's own device takes one program at a time. */
    std::atomic<bool> oneAtATime { false };
    std::atomic<int> devicesOpen { 0 };
    /** Opens start the thread stalled and fail as JUCE's does when no block came ("device didn't start"). */
    std::atomic<bool> threadNeverDelivers { false };

    std::atomic<int> opens { 0 }, closes { 0 };
    /** Closes that came while the device's thread sat stalled: JUCE's ALSA device then frees the
        device under the thread, which crashes when it wakes. */
    std::atomic<int> closesUnderStalledThread { 0 };
    /** Threads now inside a stalled "I/O", and threads that have ended. */
    std::atomic<int> threadsStalled { 0 }, threadsEnded { 0 };
    /** Blocks the woken threads delivered to a callback. */
    std::atomic<int> blocksAfterWaking { 0 };

    std::mutex lock;
    std::condition_variable changed;
    // Under lock. Threads are numbered as they start; those numbered below stallBelow stall, and the
    // one numbered stallOnly.
    int threadsStarted = 0, stallBelow = 0, stallOnly = -1;
    bool woken = false, ending = false;
};

/** A device type like JUCE's ALSA type for the stall-safe wrapper to wrap: named as given, with two
    outputs ("Mock Out", "Mock Out 2") and one input ("Mock In"). Each device runs a thread of its own from open
    to close that delivers blocks of the size it was opened with (16 samples by default), one every
    blockIntervalUs per 16 samples (or in bursts, see serverPeriod), to the started callback, under
    the device's callback lock, as JUCE's ALSA thread does; its latency is three of its periods, as
    JUCE's ALSA device counts it. A device may be opened more than once at a time, as a sound
    server's.
    Message thread, as for any device type. */
class QVXMockAudioDeviceType : public juce::AudioIODeviceType
{
public:
    QVXMockAudioDeviceType (const juce::String& name, std::shared_ptr<QVXMockAudioControls> controls);
    ~QVXMockAudioDeviceType() override;

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::shared_ptr<QVXMockAudioControls> controls;
    // The type's own, as JUCE's ALSA type's lists are: a thread making a device (a stall-safe type's
    // probe, left hanging by design) reads them, and may go on as the program ends, after its
    // static objects are gone; whoever runs such a thread keeps the type meanwhile.
    const juce::StringArray outputNames { "Mock Out", "Mock Out 2" };
    const juce::String inputName { "Mock In" };
};

/** An audio device manager whose device types are the ones a factory makes, as JUCE's makes the
    platform's: what QVXStallSafeAudioDeviceType::makeStallSafe remakes. */
class QVXMockAudioDeviceManager : public juce::AudioDeviceManager
{
public:
    using Factory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;
    explicit QVXMockAudioDeviceManager (Factory factory) : makeTypes (std::move (factory)) {}
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { makeTypes (types); }

private:
    Factory makeTypes;
};

/** Counts what a device's client hears. The block count may be read on any thread. */
class QVXRecordingAudioCallback : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override { ++blocks; }
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { startedWith = device; ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 };
    std::atomic<juce::AudioIODevice*> startedWith { nullptr };
};
