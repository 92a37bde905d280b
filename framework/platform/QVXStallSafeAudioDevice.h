#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

/** An audio device that runs another (one of JUCE's ALSA devices) and never closes it under a thread
    that has stopped delivering blocks.

    JUCE 7.0.5's ALSA thread can sit for good inside libasound (a `poll` without a time-out, as when
    the sound server behind ALSA's default device goes away, or a write the server holds up), and its
    close then closes the device under that thread and, when the thread has not ended within six
    seconds, cancels it: the thread wakes on freed memory, or its forced unwind aborts the process.
    This device relays the inner device's blocks to its own client and counts them, and notes the
    thread that delivers them. When it is closed or opened again, or a reopening replaces the inner
    device, it closes an inner device only once its thread has ended: that thread (JUCE's own, the
    inner device's) is asked to end, leaves its loop at its next look without writing again, and is
    waited for up to the close grace and one block of maxInnerBlockSize at the device's rate. A thread
    that does not end by then is left to end by itself, never cancelled, and the device is parked: its
    callback slot is cleared (a thread that wakes calls no one), and the device, its thread and its
    handles are left alone until the thread has ended, when a later look (at an opening, a close, a
    parking, or the dropouts' while a device is open) closes and frees it, which lets its sound
    server's client go. A device whose thread never delivered a block is known by no thread: a block
    that comes within the close grace makes it known, else the device is parked for the process's
    life. An inner device whose thread is no juce::Thread (a test's double) is closed once a block
    came within the close grace, as its close then stops a thread between blocks, or once its thread
    has ended. The next opening after a parking makes a fresh inner device.

    Its client gets blocks of the size it opened the device with, whatever the inner device runs at:
    the inner device is opened with blocks of that size or a multiple of it, and each of its blocks
    is relayed in pieces of the client's size. JUCE 7.0.5's ALSA device makes its block the ALSA
    period it asks for, four of them its buffer, and ALSA's jack plugin fixes the period as the
    device opens, a multiple of JACK's period of the moment: a JACK period raised past that buffer
    while the device plays (to 4096 under blocks of 512) leaves most of every period silent, without
    a word. With ALSA's plug layer converting the rate over the jack plugin, some block sizes are
    refused ("Invalid argument", all below 4096 at 44.1 kHz over a JACK period of 4096 at 48 kHz),
    and periods many times JACK's drop out now and then. So:
    - an open refused with "Invalid argument" is tried again with blocks twice as large, up to
      maxInnerBlockSize;
    - a device that keeps dropping out (dropoutsToGrow within dropoutWindowMs) gets blocks
      growthFactor times as large, up to maxInnerBlockSize;
    - a device with blocks larger than the client's that drops out (largerBlockDropouts within
      largerBlockWindowMs) gets the client's size back (or the smallest that opens);
    each by a second inner device opened while the running one plays on, which goes only once the new
    one plays; when none opens (a device that takes one program at a time), the running one plays on.
    Each change, or its failure, is said through the report. The dropouts counted are the inner device's xruns and, as JUCE's ALSA thread counts
    none of those it meets while it waits, the recoveries libasound reports to its error handler
    (a handler of the process's own counts them, and hands every message on: the Standalone only
    ever makes these devices). The size the client opened with is the one the device reports (and
    the device manager stores): a size this device chose is never taken for the user's.

    Message thread, as for any AudioIODevice; the inner device's thread calls only the relay. */
class QVXStallSafeAudioDevice : public juce::AudioIODevice,
                                private juce::Timer
{
public:
    /** Message thread. Makes another inner device for the same names, after one was parked: null,
        with the reason set, when there is none. */
    using InnerDeviceMaker = std::function<std::unique_ptr<juce::AudioIODevice> (juce::String& whyNot)>;
    /** Message thread. Receives a line for the log: what the device did about its block size. */
    using Report = std::function<void (const juce::String& line)>;

    /** The largest block the inner device is opened with: ALSA's jack plugin then asks for a period
        of at least 16384 frames, four times it in all, enough for a JACK period of 8192 at any rate
        a device offers for it. */
    static constexpr int maxInnerBlockSize = 16384;
    /** Dropouts (the inner device's xruns) within dropoutWindowMs, at two looks in a row, that make
        the inner block grow. A device whose buffer is shorter than its period drops out at every
        period (12 a second at a JACK period of 4096, 6 at 8192); a busy machine's rare dropouts do
        not add up to this. */
    static constexpr int dropoutsToGrow = 3;
    static constexpr int dropoutWindowMs = 600;
    /** A device whose blocks came at least half again as fast as real time through this long fails
        (its writes return at once) rather than drops out: it is left to the device watch. */
    static constexpr int paceWindowMs = 1000;
    /** How many times larger the inner block grows when the device drops out. The buffer JUCE's
        ALSA device asks for is four blocks, and a period as long as the buffer still plays: a period
        that outgrew it is at least twice its length, eight of the blocks. ALSA's jack plugin rounds
        a period up to a multiple of JACK's, so a block that is more than enough costs nothing. */
    static constexpr int growthFactor = 8;
    /** Dropouts are judged from this long after the inner device started: a device may drop out
        as it starts. */
    static constexpr int settleMs = 1000;
    /** A device running with blocks larger than the client's that drops out largerBlockDropouts
        times within largerBlockWindowMs is opened again with the client's: its period may have
        shrunk, and ALSA's rate conversion over the jack plugin drops out with periods many times
        JACK's (a period of 7526 frames at 44.1 kHz over a JACK period of 64 at 48 kHz). */
    static constexpr int largerBlockDropouts = 2;
    static constexpr int largerBlockWindowMs = 2000;
    /** Opened again with the client's size, a device that falls short again within this long
        keeps its larger blocks from then on. */
    static constexpr int chosenSizeTrialMs = 3000;
    /** After a reopening for the dropouts none of whose sizes opened, the next of its kind waits
        this long, twice as long after each further one up to longestReopenRetryMs: each costs the
        sound server a client or two and holds the window for as long (most of a second through
        ALSA's jack plugin at a period of 4096), and adds a line to the log. */
    static constexpr int reopenRetryMs = 5000;
    static constexpr int longestReopenRetryMs = 160000;
    /** Between two looks at the dropouts, while the device is open. */
    static constexpr int dropoutCheckMs = 100;

    /** Message thread. Takes over an inner device made for these names; makeInner makes another after
        one was parked (what it uses must outlive this device). closeGraceMs: how long a close waits
        for the inner device's thread to end (and a block of maxInnerBlockSize more), or for a block
        from a thread not known yet, before it takes the device for stalled. */
    QVXStallSafeAudioDevice (std::unique_ptr<juce::AudioIODevice> inner,
                             InnerDeviceMaker makeInner,
                             const juce::String& outputDeviceName,
                             const juce::String& inputDeviceName,
                             int closeGraceMs,
                             Report report = {});
    /** Closes as close() does. */
    ~QVXStallSafeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    /** Closes (or parks) what runs, then opens the inner device and starts it on the relay: blocks
        flow, and are counted, from here until the close, whether or not a client is started. An
        inner device whose open gave up waiting for its thread's first block is parked at once. One
        that refuses the size ("Invalid argument") is opened with blocks twice as large, up to
        maxInnerBlockSize. bufferSizeSamples <= 0: the inner device's default. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    /** Stops the client, then closes the inner device once its thread has ended or, when it does not
        end within the grace for it, parks it (the class comment says how). */
    void close() override;
    bool isOpen() override;
    /** The client hears audioDeviceAboutToStart with this device, then gets the blocks. */
    void start (juce::AudioIODeviceCallback* callback) override;
    /** Returns once no block reaches the client any more; the client then hears audioDeviceStopped. */
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    /** The size of the client's blocks: the one the device was last opened with (the inner device's
        blocks may be a multiple of it, getInnerBlockSize). */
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

    /** Message thread. The size of the inner device's blocks, a multiple of the client's; 0 while
        no inner device runs. */
    int getInnerBlockSize() const noexcept { return innerRunning ? clientBlockSize * blockMultiple : 0; }
    /** Message thread. One look at the dropouts, as the device's timer makes every dropoutCheckMs
        while it is open (when it was opened on the message thread), from settleMs after the inner
        device started: the inner block grows, or goes back to the client's size, as the class
        comment says, for the same client, which hears nothing of it but a gap. A device whose
        blocks come fast (failing, see getRunawayPace) or not at all (stalled) is left as it is. */
    void checkDropouts();

    /** Any thread. Inner devices parked so far in this process (each is closed and freed once its
        thread is known to have ended; one whose thread is not known, never). */
    static int getNumParkedDevices();

private:
    class Relay;

    void timerCallback() override;

    /** Opens the device with blocks of from times the client's, doubled while it refuses the size
        ("Invalid argument"), up to maxInnerBlockSize and below below times (none when 0). The error
        of the last try, empty when it opened; opened: the multiple it opened with. */
    juce::String _openWithLadder (juce::AudioIODevice& device, int from, int below, int& opened);
    /** Starts the open inner device on the relay, its blocks multiple times the client's. */
    void _startInner (int multiple);
    /** Starts the timer that looks at the dropouts, when on the message thread. */
    void _watchDropouts();
    /** For the client's dropouts: opens another inner device with blocks of from times the
        client's and up (below below times), starts it for the client, and only then closes (or
        parks) the running one; when none opens, the running one plays on.
        Says what it did through the report (said + the new size + why). True when the size changed. */
    bool _reopenInner (int from, int below, const juce::String& said, const juce::String& why);
    /** Closes the inner device when that is safe, else parks it; nothing when none runs. */
    void _closeOrPark();
    /** Closes a device that ran on its relay when that is safe, else parks it with the relay. */
    void _retire (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> itsRelay);
    /** Whether the device that ran on the relay (no client hearing it any more) may be closed now, as
        the class comment says: its JUCE thread, asked to end, has ended within the grace for it at
        this sample rate; another kind of thread delivered a block within the close grace, or has
        ended. Waits for no more than that. */
    bool _isSafeToClose (const Relay& itsRelay, double sampleRate) const;
    /** How long a close waits for an inner JUCE thread it asked to end, at this sample rate. */
    int _threadEndGraceMs (double sampleRate) const;
    /** Keeps the device (and the relay it ran on, if any) until its thread, when known, has ended;
        else for the process's life. */
    void _park (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> itsRelay);
    /** "The <type> device "<name>"", for the report. */
    juce::String _describe() const;

    const InnerDeviceMaker makeInner;
    const juce::String outputDeviceName, inputDeviceName;
    const int closeGraceMs;
    const Report report;

    std::unique_ptr<juce::AudioIODevice> inner;
    // Heap-owned: a parked inner device keeps the relay it was started on.
    std::unique_ptr<Relay> relay;
    // Blocks of the relays given up since this device was made (a parked device's, or one a larger
    // device replaced; a closed one's stay in the relay, which the next inner device goes on
    // counting in): the count only grows.
    std::uint64_t blocksOfEarlierRelays = 0;
    bool innerRunning = false;   // the inner device is open and started on the relay
    bool started = false;        // a client is started
    juce::String lastError;

    // What the device was last opened with: an inner device opened again for its dropouts gets the same.
    juce::BigInteger openedInputs, openedOutputs;
    double openedSampleRate = 0.0;
    int clientBlockSize = 0;
    int blockMultiple = 1;   // the inner device's blocks are this many of the client's

    // The dropouts seen at each look since the inner device last started, with when (steady ms).
    struct DropoutLook
    {
        std::int64_t atMs;
        std::uint64_t dropouts, blocks;
    };
    std::deque<DropoutLook> dropoutLooks;
    int looksDroppingOut = 0;                 // looks in a row that found it dropping out
    bool toldAtTheLargestBlock = false;
    std::int64_t openedAtMs = 0;              // when the inner device last started
    std::uint64_t recoveriesAtOpen = 0;       // libasound's recoveries in the process by then
    // The dropouts' reopenings since the client's open: the last one, whether it went back to the
    // client's size, and whether the client's size fell short right after one did (its dropouts are
    // then the machine's, and the larger block stays until the client opens the device again).
    std::int64_t lastReopenAtMs = 0;
    bool lastReopenWasToChosenSize = false;
    bool keepsLargerBlock = false;
    // A reopening whose sizes all failed is not tried again before then (steady ms).
    std::int64_t nextGrowthAtMs = 0, nextReturnAtMs = 0;
    int growthRetryMs = reopenRetryMs, returnRetryMs = reopenRetryMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXStallSafeAudioDevice)
};
