#pragma once

#include "framework/parameters/QVXParameter.h"
#include "tests/support/QVXProcessorFixture.h"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

/** Plays the real processor the way JUCE's VST3 wrapper does, on an audio thread of the test's own
    paced in real time, while a test performs an action over and over at random moments on the thread
    its real caller uses; then tells what each block sounded like.

    Per block the audio thread does what the wrapper does: a host action that belongs to the audio
    thread (automation, the host's bypass switch) before the callback lock, then under the lock the
    real-time switch (setNonRealtime), and either a cleared buffer (suspended), processBlockBypassed
    (the host bypasses) or processBlock. The action before the lock and everything inside the lock
    after taking it are one counted audio call (QVXAudioCallCounts).

    The input is a steady sine. Each block is recorded as dry (the output equals the input sample for
    sample), silent (every output sample zero), the largest step between two output samples (the
    previous block's last sample included), whether the graph passed a node by or silenced one in it
    (AudioProcessorGraph::getBlocksLeavingNodesOut: at any oversampling, where a passed-by block is no
    longer dry), whether the output fade was active right before or right after the call
    (QVXProcessorBase::isOutputFadeActive) or the processor was suspended, whether the audio call
    waited (a lock that found its mutex held, a sleep or a condition wait), whether an action was in
    progress meanwhile, and when the block started.

    A load (an action of a row with a designed fade) faded when its wait for the fade-out found the
    output faded out in silence (QVXProcessorBase::getFadeOutsWaitedFor). A load that did not fade
    fails the row, unless the harness's own pacing shows that the machine kept the audio thread
    behind real time while the load waited: some stretch of the load as long as the wait
    (fadeOutWaitMs) saw fewer blocks start than the fade needs, or two blocks in it (the one before
    the block in progress when it began included, whose start the processor may still have seen last)
    started further apart than the processor waits for the next before it takes the host for stopped
    (QVXProcessorBase::getBlockGapLimitMs). No processor could have faded in time then, and the load is
    set apart with its step. A load shorter than the wait, with no such gap, cannot be set apart: its
    wait ended early. Nor can a load in which the processor itself held the audio thread up: an audio
    call that waited (the thread gave up the CPU inside the processor's call, other than for a page
    read from disk, as a sleep or a lock does) or computed for longer than the processor lets two
    blocks be apart. The machine's load shows as time the thread spends ready but
    not running, which neither measure counts (getrusage: voluntary context switches, CPU time). A row
    where most loads are set apart was not judged: the test runs it again.

    A row that changes the sound without a fade runs twice. First threaded: the audio thread plays in
    real time while the actions come at random moments. Then the reference: the same actions with the
    same values, each applied before the block that first heard it in the threaded run, with the
    audio thread held between two blocks meanwhile. Both runs start from the same sound (the sine's
    phase, a transport jump to the same position), so the reference shows the steps the sound makes
    by design when a setting changes between two blocks (the phaser clears its filters when its
    structure changes). Rows with a designed fade have no reference: their actions wait for the audio
    thread to fade out, which a held audio thread never does; nor do rows that must not change the
    sound at all. Their steps are held to the steady signal's: the largest step in blocks no action,
    fade or bypass came near.

    The test thread drives; the harness is made, run and destroyed there. */
class QVXPlaybackHarness
{
public:
    /** The thread an action's real caller uses. */
    enum class Thread
    {
        message,   // the editor's controls and menus
        host,      // a thread of the host's own (the test thread plays it): a state restore
        audio      // the host's audio thread, before the callback lock: automation, the bypass switch
    };

    /** What a row's actions may do to the sound. */
    enum class Expectation
    {
        smooth,       // no fade: no step beyond the reference run's or the steady signal's
        untouched,    // a per-machine setting: the sound goes on as it was, no step beyond steady
        fade,         // a designed fade around each action: silence inside it, no step beyond steady
        hostBypass    // the host's own hard switch: dry blocks and steps while it bypasses
    };

    struct Row
    {
        const char* name;
        Thread thread;
        Expectation expectation;
        int repetitions;
        /** Performs repetition i on the row's thread: the same i makes the same change. */
        std::function<void (int)> perform;
    };

    /** A row's figures. Steps are in sample units of the output. */
    struct Figures
    {
        int actions = 0;
        int blocks = 0;
        int dryBlocks = 0;            // outside the host's bypass
        int hostBypassedBlocks = 0;
        int silentBlocks = 0;         // outside a designed fade or suspension
        int designedSilentBlocks = 0;
        int waitedBlocks = 0;
        int leftOutBlocks = 0;        // a node passed by or silenced outside a designed fade or the host's bypass
        int unfadedLoads = 0;         // loads that did not fade while the audio thread kept pace
        int loadsSetApart = 0;        // loads that did not fade while the audio thread fell behind
        float largestStep = 0.0f;     // the threaded run's, everywhere but in loads set apart
        float setApartStep = 0.0f;    // the largest step in loads set apart
        float steadyStep = 0.0f;      // the threaded run's, in blocks no action, fade or bypass touched
        float referenceStep = -1.0f;  // the reference run's; negative when the row has none
        float bound = 0.0f;           // what largestStep may reach; infinite for the host's bypass
        double seconds = 0.0;         // wall time of both runs
        double pace = 1.0;            // the threaded run's audio against its wall time: 1 in real time
        int heldBlocks = 0;           // the threaded run's blocks whose call the processor held up
        bool recordOverflowed = false;

        bool isStepWithinBound() const noexcept { return largestStep <= bound; }
        /** Most loads were set apart: the row says nothing of the processor. */
        bool isJudged() const noexcept { return loadsSetApart * 2 <= actions; }
        /** The machine kept the audio thread far behind real time through the threaded run (the
            processor held none of its calls up): the actions then land blocks later than the
            reference applies them, and the steps they make differ more than stepTolerance allows. */
        bool wasDisturbedByTheMachine() const noexcept { return pace < 0.8 && heldBlocks == 0; }
        /** One table line: the row, every count, the steps and their ratios. */
        juce::String describe (const Row& row) const;
        static juce::String describeHeader();
    };

    /** How a row runs: random gaps between the actions, in milliseconds, and whether the reference
        run follows a row without a designed fade. */
    struct Schedule
    {
        int minimumGapMs = 3;
        int maximumGapMs = 25;
        bool reference = true;
    };

    /** The threaded run's largest step may exceed max (steady, reference) by this factor. A step the
        sound makes when its structure changes depends on the phase of the signal and of the LFOs at
        that moment, which the two runs share only roughly (the LFOs' random levels are seeded anew
        each time): on a loaded machine the two runs' largest steps differ by up to about 1.5 times.
        What the threads could add is far larger: a block passed by or silenced jumps 20 to 30 times
        the steady signal's step. */
    static constexpr float stepTolerance = 2.0f;

    /** Test thread. Sets the play head and starts the audio thread; the processor must be prepared
        for 48 kHz and blocks of blockSize, and outlive the harness. */
    QVXPlaybackHarness (TovrenAudioProcessor& processorToPlay, float sineHz = 220.0f, float amplitude = 0.25f);
    /** Test thread. Stops and joins the audio thread and takes the play head away. */
    ~QVXPlaybackHarness();

    /** Test thread. Runs a row (threaded, then the reference when it has one). reset, when given,
        runs on the message thread before each run, while nothing is recorded. */
    Figures run (const Row& row, const std::function<void()>& reset, const Schedule& schedule, juce::Random& random);

    /** Test thread. Offline: every block calls setNonRealtime (true) and runs unpaced, as fast as the
        processor renders, as in a bounce. */
    void setOffline (bool shouldRenderOffline);

    /** Test thread. Waits until the audio thread has played count more blocks; false after a minute. */
    bool waitForBlocks (int count);
    /** Test thread. Waits until the output fade rests, then for some more blocks. */
    bool waitUntilSettled();

    /** Audio thread (an action of a row on it). The host's bypass switch from the next call on. */
    void setHostBypass (bool shouldBypass) noexcept { hostBypass.store (shouldBypass, std::memory_order_relaxed); }

    /** Any thread. Whether the calling thread is the harness's audio thread. */
    static bool isAudioThread() noexcept;

    /** The host's block size. */
    static constexpr int blockSize = 64;
    static constexpr double sampleRate = 48000.0;

    /** The processor's output fade, and how long a load waits for the fade-out before it goes ahead
        at whatever level the output reached (QVXProcessorBase). */
    static constexpr double fadeSeconds = 0.04;
    static constexpr double fadeOutWaitMs = 200.0;

    /** A host and an editor answering the processor's notifications, each call taking a millisecond
        off the audio thread as a host's performEdit and an editor's repaint would (JUCE's VST3 and LV2
        wrappers answer their own automation on the audio thread at once, so those calls do not wait).
        Added and removed on the message thread. */
    class SlowListeners;

private:
    struct BlockRecord
    {
        float step = 0.0f;
        bool dry = false;
        bool silent = false;
        bool fadeActive = false;
        bool suspended = false;
        bool hostBypassed = false;
        bool waited = false;
        bool duringAction = false;
        bool nodeLeftOut = false;
        bool heldByProcessor = false;  // the processor's call waited, or computed past the gap limit
        juce::int64 startMicros = 0;   // steady clock
        juce::int64 endMicros = 0;     // steady clock, once the callback lock is let go
    };

    struct ActionTime
    {
        juce::int64 startMicros = 0, endMicros = 0;   // steady clock, on the thread that starts the action
        bool fadedOut = false;                        // a wait for the fade-out in it ended in silence
    };

    struct RunResult
    {
        std::vector<BlockRecord> records;
        std::vector<juce::int64> actionBlocks;   // from the run's first: the first block that started after each action began
        std::vector<ActionTime> actionTimes;
        bool overflowed = false;
    };

    /** A load of a row with a designed fade: the records it covers (from the block in progress when
        it began to the first that started after it ended), whether its wait found the output faded
        out, the fewest blocks that started in any stretch of it as long as the wait (-1 when it was
        shorter), and the longest time the processor may have gone without a block start in those
        records and the one before them: it notes a block's start inside the callback, somewhere
        between the record's start and end, so from one record's start to the next one's end. */
    struct Load
    {
        size_t first = 0, last = 0;
        bool faded = false;
        int fewestBlocksInAWait = -1;
        juce::int64 longestGapMicros = 0;
        bool heldByProcessor = false;   // an audio call in it that the processor held up

        /** The machine kept the audio thread so far behind that the fade-out could not end within
            the wait. */
        bool fellBehind() const noexcept;
    };

    static std::vector<Load> _findLoads (const RunResult& run);
    static juce::int64 _nowMicros() noexcept;

    void _audioLoop();
    void _followRecordingRequest (juce::int64 index, bool blockIsPlayed) noexcept;
    void _playBlock (juce::int64 startMicros) noexcept;
    void _record (const BlockRecord& record) noexcept;

    RunResult _runThreaded (const Row& row, const Schedule& schedule, juce::Random& random);
    RunResult _runReference (const Row& row, const std::vector<juce::int64>& actionBlocks, juce::int64 numBlocks);
    void _perform (const Row& row, int repetition);
    void _startRecording();
    void _stopRecording (RunResult& result);
    juce::int64 _parkAt (juce::int64 block);
    void _resume();

    TovrenAudioProcessor& processor;
    QVXTestPlayHead playHead;
    juce::AudioBuffer<float> buffer, input;
    double phase = 0.0;                     // audio thread
    juce::int64 transportPosition = 0;      // audio thread
    int blocksUntilRecording = -1;          // audio thread
    int edgesAtLastBlockEnd = 0;            // audio thread
    const double phaseStep;
    const float amplitude;
    float lastOutput[2] {};
    juce::MidiBuffer midi;

    std::thread audioThread;
    std::atomic<bool> stopRequested { false };
    std::atomic<juce::int64> blocksPlayed { 0 };    // raised when a block ends
    std::atomic<juce::int64> blocksStarted { 0 };   // raised when a block starts, after its slot came
    // Held mode: the audio thread plays up to this block and waits there (parked) until it grows.
    std::atomic<juce::int64> playUntil { std::numeric_limits<juce::int64>::max() };
    std::atomic<juce::int64> parkedAt { -1 };
    std::atomic<bool> offline { false };
    std::atomic<bool> hostBypass { false };

    // An action for the audio thread: repetition + 1, taken (set to 0) before the block that does it.
    std::atomic<int> pendingAudioAction { 0 };
    const Row* audioRow = nullptr;   // written before pendingAudioAction is raised
    // Raised before and after every action: odd while one is in progress.
    std::atomic<int> actionEdges { 0 };

    // Recording: requested by the test thread, started and ended by the audio thread at a block start.
    std::atomic<bool> recordRequested { false };
    std::atomic<bool> recording { false };
    std::atomic<juce::int64> recordStartBlock { 0 };
    std::vector<BlockRecord> records;   // sized once; the audio thread writes, the test thread reads when stopped
    std::atomic<int> numRecords { 0 };
    std::atomic<bool> recordsOverflowed { false };
};

class QVXPlaybackHarness::SlowListeners : public juce::AudioProcessorListener,
                                          public QVXParameter::Listener
{
public:
    /** Message thread. Listens to the processor and to each given parameter. */
    SlowListeners (juce::AudioProcessor& processorToWatch, std::vector<QVXParameter*> parametersToWatch);
    /** Message thread. */
    ~SlowListeners() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { _takeAMillisecond(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { _takeAMillisecond(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { _takeAMillisecond(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { _takeAMillisecond(); }
    void parameterChanged (const juce::String&) override { _takeAMillisecond(); }
    void parameterMappingChanged (const juce::String&) override { _takeAMillisecond(); }

private:
    static void _takeAMillisecond();

    juce::AudioProcessor& processor;
    std::vector<QVXParameter*> parameters;
};

/** A processor made as JUCE's VST3 wrapper makes it and prepared for the harness's rate and blocks,
    the slow host and editor listening to it and to the parameters watchedParameters() names, and a
    harness playing it from the start of each test. */
class QVXPlaybackFixture : public QVXProcessorFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The indices of the parameters the slow editor listens to; every parameter by default. */
    virtual std::vector<int> watchedParameters() const;

    /** Message thread. The phaser node's property tree, as the controls resolve it. */
    juce::ValueTree& nodeTree();
    QVXParameter& parameter (int index);

    std::unique_ptr<QVXPlaybackHarness::SlowListeners> listeners;
    std::unique_ptr<QVXPlaybackHarness> harness;
};
