#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

/** What the stall-safe audio device (QVXStallSafeAudioDevice) does about its block size, decided from
    what it measured: when its blocks grow for its sound server's period, when the client's size comes
    back, when a device standing by or one tried at the client's size goes, how long a reopening that
    failed waits before the next, and what it says about each. The device keeps the mechanics (the
    relays that time and count the blocks, the opening ladder, the closing and parking of inner
    devices) and acts on the decisions; this class only reasons over numbers and a clock, so every
    rule can be followed, and tested, without a device.

    At each look (the device's timer, every 100 ms while it is open) the device hands over what the
    running inner device, and the one standing by beside it if any, did since it started: blocks and
    dropouts counted, whether its blocks come faster than real time (failing writes), its own period
    in samples and the gaps before the bursts its blocks came in since the last look. A sound
    server's period longer than the device's own makes its blocks come in bursts one server period
    apart (see QVXStallSafeAudioDevice for why). The period a device measures is taken over the gaps
    before its last wakesMeasured bursts, by the time they hold, the longest left out: a burst a late
    wake split adds a short gap that holds little time, and one long gap (the graph pausing as the
    server's period changes, or a merged burst) is no period. The way back to a shorter period asks
    more: over the gaps of the last measureWindowMs, those longer than the period the standby holds
    must take less than wayBackTimeShare of the time, at every look for wayBackHoldMs. By count, a
    busy machine's split bursts, or a device recovering from each dropout in a run of short gaps,
    can make most of the gaps short while the server's period still holds most of the time.

    The answer says what to do (grow, come back, try the client's size, let the standby go) and the
    lines to tell; the device then reports how its opening went, and hears the line to tell about it.

    Message thread only: the device's. */
class QVXBlockSizeAdaptation
{
public:
    /** Milliseconds on a steady clock. */
    using Clock = std::function<std::int64_t()>;

    /** The largest block the inner device is opened with (see QVXStallSafeAudioDevice). */
    static constexpr int maxInnerBlockSize = 16384;
    /** Dropouts (the inner device's xruns) within dropoutWindowMs, at two looks in a row, that make
        the inner block grow when the period measured says so. A device whose buffer is shorter than
        the server's period drops out at every period (12 a second at a JACK period of 4096, 6 at
        8192). */
    static constexpr int dropoutsToGrow = 3;
    static constexpr int dropoutWindowMs = 600;
    /** A device whose blocks came at least half again as fast as real time through this long fails
        (its writes return at once) rather than drops out: it is left to the device watch. */
    static constexpr int paceWindowMs = 1000;
    /** A period measured this many times the device's own, or more, is the sound server's, longer
        than half the device's buffer. Sound servers' periods are powers of two, as are the blocks
        asked for: one that fits the buffer twice measures two of the device's periods at most, and
        one it does not fit at all, four or more. */
    static constexpr int periodsOutgrown = 3;
    /** A period measured at most this share over a size counts as that size when the blocks grow
        for it: on a busy machine the device's thread wakes late for some bursts, and a period of
        4096 measured at 4102 would double the blocks, and the latency, for nothing. */
    static constexpr double periodJitter = 1.0 / 16.0;
    /** The bursts whose gaps give the period measured: about a second's worth at a period of 4096
        at 48 kHz, and a tenth of one while the blocks come evenly. */
    static constexpr int wakesMeasured = 9;
    /** The way back judges the gaps of this long (of the last wakesMeasured at least: a period of
        16384 at 44.1 kHz is 0.37 s). */
    static constexpr int measureWindowMs = 1000;
    /** Dropouts are judged from this long after the inner device started: a device may drop out
        as it starts. */
    static constexpr int settleMs = 1000;
    /** After a reopening none of whose sizes opened (or a try at the client's size that opened no
        shorter period), the next of its kind waits this long, twice as long after each further one
        up to longestReopenRetryMs: each costs the sound server a client or two and holds the
        window for as long (most of a second through ALSA's jack plugin at a period of 4096). */
    static constexpr int reopenRetryMs = 5000;
    static constexpr int longestReopenRetryMs = 160000;
    /** A standby that delivers nothing for this long goes: JUCE's ALSA thread waits two seconds
        for a device before it recovers it, and a period of 16384 at 44.1 kHz is 0.4 s. */
    static constexpr int standbyStallMs = 3000;
    /** The way back to a device standing by rests on the period it measures fitting it at every look
        for this long: four of the second-long windows it is judged over. Each way back that a growth
        undoes within undoneWithinMs doubles it for the next, up to longestWayBackHoldMs; a growth
        after a way back that stood longer sets it back to this. Each switch opens or closes a
        device and can be heard. */
    static constexpr int wayBackHoldMs = 4000;
    static constexpr int longestWayBackHoldMs = 16000;
    /** The standby's period fits when its gaps longer than the period it would hold take less than
        this share of the measured window: a late wake now and then holds little of a second. */
    static constexpr double wayBackTimeShare = 0.25;
    /** A way back a growth undoes within this long was a switch too many: the next waits longer. A
        growth waits for nothing more than its two looks: it ends dropouts the user hears, and the
        way back's longer wait alone ends any back-and-forth of the server's, as after one round the
        way back waits out each shorter period the server keeps. */
    static constexpr int undoneWithinMs = 30000;
    /** A device short of buffer delivers real time at most (each dropout loses time); blocks that
        come faster than this come from writes that fail. */
    static constexpr double paceOfNoShortDevice = 1.5;

    /** What one inner device did, as the device's relay counted it since the device started on it. */
    struct Measure
    {
        std::uint64_t blocks = 0, dropouts = 0;
        /** Its blocks come faster than real time: every write fails (the relay's runaway pace). */
        bool failing = false;
        /** Samples per period it runs with: its block, or the period it opened with where longer. */
        int ownPeriod = 0;
        /** The gaps before the bursts its blocks came in, in microseconds, since the last look. */
        std::vector<std::int32_t> newGapsUs;
    };

    enum class Action
    {
        none,
        /** Open another inner device with blocks of `multiple` times the client's size or larger, and
            let the running one go only once the new one plays; then call grew or didNotGrow. */
        grow,
        /** The standby takes over, and the running device goes; then call cameBack. */
        comeBack,
        /** Open another inner device at the client's size (or the smallest that opens below the
            running one's) and keep it standing by when its period is half the running one's or
            shorter; then call triedChosenSize. */
        tryChosenSize
    };

    struct Decision
    {
        /** The standby goes first (closed, or parked when its thread is stuck): it stopped delivering. */
        bool dropStandby = false;
        Action action = Action::none;
        /** For grow: the smallest multiple of the client's size to open with. */
        int multiple = 0;
        /** Lines for the report, in order, to tell once the standby went and before the action. */
        juce::StringArray lines;
    };

    /** describe: how the lines name the device (the ALSA device "default"). clock: a steady clock by
        default. */
    explicit QVXBlockSizeAdaptation (const juce::String& describe, Clock clock = {});

    /** The client opened the device with blocks of clientBlockSize, and its inner device started with
        blocks of multiple times that, refused smaller ones with the error refusal: every retry starts
        afresh, no device stands by, and the device is judged from settleMs on. The line to tell (none
        when it runs with the client's size). */
    juce::String opened (int clientBlockSize, int multiple, const juce::String& refusal);
    /** One look: what the running device, and the standby when there is one, did so far, at the
        running device's sample rate. */
    Decision look (double sampleRate, const Measure& running, const Measure* standby);

    /** After Action::grow: the device opened with blocks of multiple times the client's and plays;
        the one that ran stands by when keptAsStandby. The line to tell. */
    juce::String grew (int multiple, bool keptAsStandby);
    /** After Action::grow: no size opened (error, the last opening's). The line to tell. */
    juce::String didNotGrow (const juce::String& error);
    /** After Action::comeBack: the standby plays, and the device that ran goes. The line to tell. */
    juce::String cameBack();
    /** After Action::tryChosenSize: the device opened with blocks of keptMultiple times the client's
        stands by; none when it opened nothing, or nothing shorter. */
    void triedChosenSize (std::optional<int> keptMultiple);
    /** The standby went for another reason than a look's (the device closed). */
    void standbyGone();

    /** The period the running device measures where it is longer than the device's own (more than
        periodJitter over it), in samples at the sample rate of the last look: the sound server's,
        which sets the latency and which the device cannot read. Held while the measure stays within
        periodJitter of it, so that what shows it does not flicker; 0 where the device's own period
        is the longer, or until it has timed wakesMeasured bursts. */
    int getPeriodToTell() const noexcept { return periodToTell; }

private:
    /** The gaps before the bursts of one device: those taken within the last measureWindowMs, and
        the last wakesMeasured at least. */
    struct PeriodMeasure
    {
        void take (const std::vector<std::int32_t>& gapsUs, std::int64_t nowMs);
        /** The period the last wakesMeasured gaps hold, in samples: the gap at which the longer gaps
            hold half their time, the longest left out; 0 until there are as many. */
        int samples (double sampleRate) const;
        /** The gap at which the longer gaps kept hold this share of the time they all cover, in
            samples; 0 until there are wakesMeasured. A burst a late wake split in two adds a short
            gap that holds little of the time, where a median of the gaps would count it as one of
            the period's. */
        int samplesByTime (double sampleRate, double share) const;

        struct Gap
        {
            std::int64_t atMs;   // the look that took it
            std::int32_t us;
        };

        std::deque<Gap> gaps;
    };

    // The dropouts and blocks counted at each look since the running device started, with when.
    struct DropoutLook
    {
        std::int64_t atMs;
        std::uint64_t dropouts, blocks;
    };

    struct Standby
    {
        // Made by hand: clang asks std::optional whether a class nested here can be made before the
        // enclosing one is complete, when its member initialisers are not parsed yet.
        Standby() {}

        int multiple = 1;
        std::int64_t startedAtMs = 0;
        std::uint64_t blocksSeen = 0;
        std::int64_t deliveredAtMs = 0;   // when its block count last grew
        std::optional<std::int64_t> fittingSinceMs;   // the first look of those in a row that found it fitting
        PeriodMeasure period;
    };

    /** The running device started with blocks of multiple times the client's: judged afresh. */
    void _started (int multiple);
    /** Whether the period the standby measures has fitted it at every look for the way back's hold.
        Clears the standby, with the line in decision, when it stopped delivering. */
    bool _standbyFitsAgain (std::int64_t now, double sampleRate, const Measure& measure, Decision& decision);
    juce::String _blocksOf (int multiple) const;

    const juce::String describe;
    const Clock clock;

    int clientBlockSize = 0;
    int multiple = 1;   // the running device's blocks are this many of the client's
    int periodToTell = 0;

    PeriodMeasure runningPeriod;
    std::deque<DropoutLook> dropoutLooks;
    int looksDroppingOut = 0;                 // looks in a row that found it dropping out for its period
    bool toldAtTheLargestBlock = false, toldCannotKeepUp = false;
    std::int64_t startedAtMs = 0;             // when the running device last started

    // The device that ran with a shorter period, open and unheard beside the running one until the
    // period it measures fits it again.
    std::optional<Standby> standby;

    // The look's time of an action, for its outcome; and what the look said, to go on with.
    std::int64_t actionAtMs = 0;
    juce::String growthSaid, comeBackSaid;

    // A reopening whose sizes all failed (or a try at the client's size that gained nothing) is not
    // tried again before then (clock ms).
    std::int64_t nextGrowthAtMs = 0, nextTryAtMs = 0;
    int growthRetryMs = reopenRetryMs, tryRetryMs = reopenRetryMs;

    // The hysteresis between growths and ways back: how long the way back now waits, and when the
    // last was made.
    int wayBackHold = wayBackHoldMs;
    std::optional<std::int64_t> lastWayBackAtMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXBlockSizeAdaptation)
};
