#pragma once

#include "framework/platform/QVXBlockSizeAdaptation.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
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
    waited for up to the close grace and one block of maxInnerBlockSize at the device's rate (not at
    all for a standby that stopped delivering). One that has not ended by then and waits in the ALSA
    PCMs its device opened, where nothing would end the wait (ALSA's pipewire plugin leaves a stream
    its server no longer runs so), has that wait ended (QVXAlsaOpenedPcms) and is waited for up to
    the close grace more. A thread that does not end by then is left to end by itself, never
    cancelled, and the device is parked: its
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
    is relayed in pieces of the client's size. JUCE 7.0.5's ALSA device asks for its block as the ALSA
    period, four periods its buffer, and waits for a period's room before each block. ALSA's jack
    plugin fixes the period as the device opens, a multiple of JACK's period of the moment (so a
    device opened while JACK's period is long keeps that long period, and its latency, after JACK's
    shrinks); ALSA's pipewire plugin takes the period asked for. Either way a sound server's period
    P longer than the device's period Q makes the blocks come in bursts, about P apart, and one
    longer than its buffer (4 Q) makes it drop out at every period, silent most of the time, without
    a word. The relay times the blocks: the gaps before the bursts give the period the device
    measures (max (Q, P), as Q the device's own period: its block, or the period it opened with where
    that is longer; QVXBlockSizeAdaptation says how). A busy machine's dropouts leave it at Q.
    What to do about it is QVXBlockSizeAdaptation's to decide, from what the relays counted and
    timed; this device opens, starts, relays and lets go of the inner devices as it says. So:
    - an open refused with "Invalid argument" (ALSA's plug layer converting the rate over the jack
      plugin refuses some sizes) is tried again with blocks twice as large, up to maxInnerBlockSize;
    - a device that keeps dropping out (dropoutsToGrow within dropoutWindowMs, at two looks in a
      row, longer once a way back undid a growth soon after it) while the period it measures is
      periodsOutgrown times its own or more is opened again
      with the smallest power-of-two multiple of the client's size that makes its buffer two of
      those periods (less periodJitter: a busy machine measures a period a little off), by a
      second inner device opened while the running one plays on, which goes only once the new one
      plays (when none opens, the running one plays on). A device that drops
      out at its own period is left as it is, and the report says once that it cannot keep up;
    - the device that ran before the first such growth stays open beside the larger one, unheard
      (its dropouts counted, not printed), and takes over again, with its short latency, once the
      period it measures has fitted its buffer twice over at every look for wayBackHoldMs (longer
      once a growth undid a way back soon after it); one that stops delivering for standbyStallMs
      goes, as if there were none;
    - a device with larger blocks than the client's and none such beside it (it refused smaller
      ones), or whose own period is periodsOutgrown times the client's size or more (opened while
      the server's period was long), tries another at the client's size (or the smallest that
      opens) every so often, and keeps it beside itself as above when its period is half its own
      or shorter; a try that opens nothing shorter is made again after reopenRetryMs, then twice as
      long each time up to longestReopenRetryMs, as is a growth none of whose sizes opened.
    Each change, and each growth that fails, is said through the report (a try at the client's size
    that gains nothing is not: it changes nothing). The dropouts counted are the inner device's
    xruns and, as JUCE's ALSA thread counts none of those it meets while it waits, the recoveries
    libasound reports to its error handler on that device's thread (a handler of the process's own
    counts them, and hands every message on but a standby device's: the Standalone only ever makes
    these devices). The size the client opened with is the one the device reports (and
    the device manager stores): a size this device chose is never taken for the user's; what it
    runs at is getSizeInUse, and why, getSizeCause.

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

    /** Message thread. Milliseconds on a steady clock: what the looks at the dropouts go by. */
    using Clock = QVXBlockSizeAdaptation::Clock;
    /** Any thread (each inner device's, at each block). Microseconds on a steady clock, never
        waiting: what the blocks are timed by. */
    using BlockClock = std::function<std::int64_t()>;

    /** The largest block the inner device is opened with: ALSA's jack plugin then asks for a period
        of at least 16384 frames, four times it in all, enough for a JACK period of 8192 at any rate
        a device offers for it. */
    static constexpr int maxInnerBlockSize = QVXBlockSizeAdaptation::maxInnerBlockSize;
    // The rules' figures, which QVXBlockSizeAdaptation explains.
    static constexpr int dropoutsToGrow = QVXBlockSizeAdaptation::dropoutsToGrow;
    static constexpr int dropoutWindowMs = QVXBlockSizeAdaptation::dropoutWindowMs;
    static constexpr int paceWindowMs = QVXBlockSizeAdaptation::paceWindowMs;
    static constexpr int periodsOutgrown = QVXBlockSizeAdaptation::periodsOutgrown;
    static constexpr double periodJitter = QVXBlockSizeAdaptation::periodJitter;
    static constexpr int wakesMeasured = QVXBlockSizeAdaptation::wakesMeasured;
    static constexpr int wayBackHoldMs = QVXBlockSizeAdaptation::wayBackHoldMs;
    static constexpr int settleMs = QVXBlockSizeAdaptation::settleMs;
    static constexpr int reopenRetryMs = QVXBlockSizeAdaptation::reopenRetryMs;
    static constexpr int longestReopenRetryMs = QVXBlockSizeAdaptation::longestReopenRetryMs;
    static constexpr int standbyStallMs = QVXBlockSizeAdaptation::standbyStallMs;
    /** Between two looks at the dropouts, while the device is open. */
    static constexpr int dropoutCheckMs = 100;

    /** Why the inner device runs with other periods than the client's blocks (getSizeInUse). */
    enum class SizeCause
    {
        chosen,    ///< it runs with the client's size
        period,    ///< the sound server's period asks for longer ones
        refused,   ///< it refused the client's size
        measured   ///< the sound server's period, measured, is longer than the periods it runs with
    };

    /** Message thread. Takes over an inner device made for these names; makeInner makes another after
        one was parked (what it uses must outlive this device). closeGraceMs: how long a close waits
        for the inner device's thread to end (and a block of maxInnerBlockSize more), or for a block
        from a thread not known yet, before it takes the device for stalled. clock, blockClock: the
        steady clock by default (a test may run both faster, together); the waits of a close are
        always the steady clock's. */
    QVXStallSafeAudioDevice (std::unique_ptr<juce::AudioIODevice> inner,
                             InnerDeviceMaker makeInner,
                             const juce::String& outputDeviceName,
                             const juce::String& inputDeviceName,
                             int closeGraceMs,
                             Report report = {},
                             Clock clock = {},
                             BlockClock blockClock = {});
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
    /** Message thread. The samples per period the inner device runs with: its block, or the period
        it opened with where that is longer (through ALSA's jack plugin, a JACK period that was
        longer then; told by JUCE's latency, three of its four periods), or the sound server's period
        it measures where that is longer still (QVXBlockSizeAdaptation::getPeriodToTell: a server
        period the device cannot read, its blocks coming in bursts); 0 while none runs. What its
        latency follows, where the client's size is what the user chose. */
    int getSizeInUse();
    /** Message thread. Why getSizeInUse is not the client's size (SizeCause::chosen when it is, or
        is shorter). */
    SizeCause getSizeCause();
    /** Message thread. One look at the dropouts and the periods measured, as the device's timer
        makes every dropoutCheckMs while it is open (when it was opened on the message thread), from
        settleMs after the inner device started: the inner block grows, or the client's size comes
        back, as the class comment says, for the same client, which hears nothing of it but a gap.
        A device whose blocks come fast (failing, see getRunawayPace) or not at all (stalled) is left
        as it is. */
    void checkDropouts();

    /** Any thread. Inner devices parked so far in this process (each is closed and freed once its
        thread is known to have ended; one whose thread is not known, never). */
    static int getNumParkedDevices();

private:
    class Relay;

    void timerCallback() override;

    /** Opens the device with blocks of from times the client's, doubled while it refuses the size
        ("Invalid argument"), up to maxInnerBlockSize and below below times (none when 0), the ALSA
        PCMs it opens noted in the relay it will run on. The error of the last try, empty when it
        opened; opened: the multiple it opened with. */
    juce::String _openWithLadder (juce::AudioIODevice& device, Relay& itsRelay, int from, int below, int& opened);
    /** Starts the open inner device on the relay, its blocks multiple times the client's. */
    void _startInner (int multiple);
    /** Starts an open device on a relay prepared for the client's pieces. */
    void _startOnRelay (juce::AudioIODevice& device, Relay& itsRelay);
    /** What the relay counted of the device running on it, and the gaps it timed since the last look. */
    static QVXBlockSizeAdaptation::Measure _measure (juce::AudioIODevice& device, Relay& itsRelay, int block);
    /** Starts the timer that looks at the dropouts, when on the message thread. */
    void _watchDropouts();
    /** For the period measured: opens another inner device with blocks of from times the client's
        and up, starts it for the client, and only then lets the running one go (kept beside it as
        the standby when none is, else closed or parked); when none opens, the running one plays on.
        Says what it did through the report. */
    void _grow (int from);
    /** The standby takes over the client, and the running inner device goes. */
    void _returnToStandby();
    /** Tries another inner device at the client's size (or the smallest that opens, below the
        running one's), kept as the standby when its own period is half the running one's or
        shorter. */
    void _tryChosenSize();
    /** Each line through the report. */
    void _tell (const juce::StringArray& lines) const;
    /** Closes (or parks) the standby; nothing when there is none. stalled: it stopped delivering. */
    void _dropStandby (bool stalled);
    /** The period the device runs with: its block, or the one it opened with where that is longer. */
    static int _ownPeriod (juce::AudioIODevice& device, int block);
    /** Closes the inner device when that is safe, else parks it; nothing when none runs. */
    void _closeOrPark();
    /** Closes a device that ran on its relay when that is safe, else parks it with the relay.
        stalled: it stopped delivering (see _isSafeToClose). */
    void _retire (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> itsRelay, bool stalled = false);
    /** Whether the device that ran on the relay (no client hearing it any more) may be closed now, as
        the class comment says: its JUCE thread, asked to end, has ended within the grace for it at
        this sample rate, or, its wait in the PCMs it opened ended (QVXAlsaOpenedPcms), within the
        close grace more; another kind of thread delivered a block within the close grace, or has
        ended. stalled: a device known to have stopped delivering has its wait ended at once. Waits
        for no more than that. */
    bool _isSafeToClose (Relay& itsRelay, double sampleRate, bool stalled);
    /** How long a close waits for an inner JUCE thread it asked to end, at this sample rate. */
    int _threadEndGraceMs (double sampleRate) const;
    /** Keeps the device (and the relay it ran on, if any) until its thread, when known, has ended;
        else for the process's life. */
    void _park (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> itsRelay);
    /** "the <type> device "<name>"", for the report, as the device watch names it. */
    juce::String _describe() const;

    const InnerDeviceMaker makeInner;
    const juce::String outputDeviceName, inputDeviceName;
    const int closeGraceMs;
    const Report report;

    std::unique_ptr<juce::AudioIODevice> inner;
    // Copied into each relay, which a parked inner device keeps after this device is gone.
    const BlockClock blockClock;
    // Heap-owned: a parked inner device keeps the relay it was started on.
    std::unique_ptr<Relay> relay;
    // Blocks the relays delivered to the client (while each was the running one) and that are no
    // longer in the running relay's count (a parked device's, one a larger device replaced or that
    // stands by; a closed one's stay in the relay, which the next inner device goes on counting in):
    // the count only grows.
    std::uint64_t blocksOfEarlierRelays = 0;
    bool innerRunning = false;   // the inner device is open and started on the relay
    bool started = false;        // a client is started
    juce::String lastError;

    // What the device was last opened with: an inner device opened again for its dropouts gets the same.
    juce::BigInteger openedInputs, openedOutputs;
    double openedSampleRate = 0.0;
    int clientBlockSize = 0;
    int blockMultiple = 1;   // the inner device's blocks are this many of the client's

    SizeCause cause = SizeCause::chosen;      // why the inner device runs with larger blocks

    // The device that ran with a shorter period before a growth (or a try at the client's size),
    // open and unheard beside the running one until the adaptation brings it back; with the relay
    // it runs on.
    std::unique_ptr<juce::AudioIODevice> standby;
    std::unique_ptr<Relay> standbyRelay;
    int standbyMultiple = 1;
    SizeCause standbyCause = SizeCause::chosen;

    QVXBlockSizeAdaptation adaptation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXStallSafeAudioDevice)
};
