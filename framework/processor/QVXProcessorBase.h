#pragma once

#include "framework/core/QVXThrottledCount.h"
#include "framework/dsp/QVXSampleGuard.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/processor/QVXBypassDelayLine.h"
#include "framework/processor/QVXProcessorManagers.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QVXFunctionalFadeOut;
class QVXMessageListener;
class QVXProcessorNodeBase;
struct QVXProductIdentity;
struct QVXProcessorOversampling;
struct QVXProcessorChannelHandler;
struct QVXProcessorProfiling;
class QVXProcessorTestAudio;
class QVXStateChangeWatch;

/** The plug-in processor's machinery on top of the service container: builds the product graph
    (1 audio in, 2 MIDI in, 3 the phaser node, 4 audio out, 5 MIDI out), runs the audio road around it
    (channel mapping, input samples no audio holds replaced, oversampling, one graph call per block,
    output clamp, fades), delays the dry signal by the latency while the host bypasses the plug-in, and
    saves and restores the host state.

    Threads: the host's audio thread calls processBlock / processBlockBypassed under the callback
    lock; inside them nothing allocates, takes a lock that can wait, posts a message or waits for the
    message thread. The state calls run on the message thread: called on another thread (JUCE's LV2
    and VST3 wrappers on Linux run their own message thread, and hosts call from theirs) they are
    handed to it and awaited. prepareToPlay and the settings writer re-prepare with the audio thread
    kept out (it outputs silence meanwhile) instead of holding the callback lock through the work;
    every other change the audio thread must see is a single store, of an atomic or under the callback
    lock. A change of the oversampling or the internal block size fades the output out around its
    re-prepare (unless a load has faded it already), so its silence is a designed one. What the
    audio thread finds for the message thread (a node's latency changed, a node waits to be prepared)
    it marks in atomics, and a message-thread timer acts on the marks.

    The definitions are split by job, each file naming its threads: QVXProcessorBase.cpp (construction,
    teardown, the processor controls, the start of the online services), QVXProcessorPreparation.cpp
    (prepare, re-prepare, latency), QVXProcessorAudioRoad.cpp (the blocks), QVXProcessorHostState.cpp
    (save and restore). */
class QVXProcessorBase : public QVXProcessorManagers,
                         private QVXAudioGraphManagerInterface::GraphListener
{
public:
    /** Who the product is and what it puts into the graph. The constructor registers the identity
        before it builds any service, then calls both functions once, on the constructing thread: createNode makes the product's node for the given id, which becomes node 3 between
        the input nodes 1, 2 and the output nodes 4, 5; bindParameters binds that node's parameter
        slots once all five nodes are in the graph, before they are connected. */
    struct ProductHooks
    {
        const QVXProductIdentity& identity;
        std::unique_ptr<QVXProcessorNodeBase> (*createNode) (QVXProcessorInterface& instance, int nodeId);
        void (*bindParameters) (QVXProcessorNodeBase& node, QVXProcessorInterface& instance);
    };

    explicit QVXProcessorBase (const ProductHooks& product);
    ~QVXProcessorBase() override;

    //==============================================================================
    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** The host's thread for it, with processing stopped. Nothing is freed; a load no longer waits
        for a fade-out until blocks come again. */
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    /** Any thread; the state is read on the message thread. While a host state refused for coming
        from a newer major version is kept (see setStateInformation), its bytes, exactly as the host
        gave them; otherwise the instance's own state. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Any thread; the restore runs on the message thread (see runOnMessageThreadAndWait), and marks
        nothing modified in the host's project (see QVXStateChangeWatch). Under the LV2 wrapper, which
        reports to the host only the parameter changes it is told about, every parameter's value is
        then announced to the host, from the message thread. A state of a newer major version is
        refused and kept: getStateInformation hands it back, so a project saved right after still
        holds what the newer version wrote, until the user changes the instance (anything its saved
        state holds, a preset or sub-preset load) or the host gives another state. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Any thread, the audio thread included (JUCE's wrappers call it before every block): takes no
        lock and does nothing unless the mode changes; a change is passed to the graph. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    //==============================================================================
    // Processor controls of QVXProcessorInterface
    /** Any thread but the audio thread. */
    void fadeIn() override;
    /** Any thread but the audio thread. Starts a fade-out and, while the host delivers blocks (see
        getBlockGapLimitMs), waits (polling, up to 200 ms) until the audio thread reports it complete,
        then suspends processing. Returns at once when no block came since the last prepare or
        release, or none for longer than that limit (an engine stopped, the host bypassing the
        plug-in), and as soon as blocks stop coming during the wait: the fade then plays whenever
        blocks come back. While the host holds its audio thread away (AudioHeldByHost) and blocks
        were coming, it waits for none: the output goes silent at once, unheard, and the next block
        after the load fades in as after any load. The audio thread takes no lock for the report. */
    void waitForFadeout() override;
    /** While one lives, the host keeps its audio thread from this instance until the call it made
        returns (an LV2 host restoring a state as LV2 lets it, apart from run): a load made meanwhile
        waits for no block. Made and destroyed on the host's thread around that call; any number may
        live at once. */
    class AudioHeldByHost
    {
    public:
        explicit AudioHeldByHost (QVXProcessorBase& processorToHold) noexcept;
        ~AudioHeldByHost();
        AudioHeldByHost (const AudioHeldByHost&) = delete;
        AudioHeldByHost& operator= (const AudioHeldByHost&) = delete;

    private:
        QVXProcessorBase& processor;
    };
    /** Any thread. How long after the start of the last block the host still counts as delivering
        blocks, in milliseconds: two of the largest blocks it announced at its rate, plus a floor for a
        thread that waited for its turn; offline, where blocks come only as fast as the host renders
        them, the whole 200 ms of the wait. */
    static double getBlockGapLimitMs (QVXHostBlockFormat format, bool offline) noexcept;
    float getCurrentCPUUsage() override;
    void setCPUProfilingActive (bool shouldBeActive) override;
    float getLastBPM() override { return lastBPM.load (std::memory_order_relaxed); }
    bool didTimelineJustSkip() override { return timelineSkipped.load (std::memory_order_relaxed); }
    QVXHostBlockFormat getHostBlockFormat() override { return hostBlockFormat.load (std::memory_order_acquire); }
    void performGlobalSessionStartActions() override;
    void setIsLimiterOn (bool shouldBeOn) override { limiterOn.store (shouldBeOn, std::memory_order_relaxed); }
    /** Any thread. True while the output fade is fading out, faded out or fading in (a load, or a
        change of the oversampling or the internal block size): blocks may then be quiet or silent by
        design. The audio thread publishes it at the end of every block; fadeIn and waitForFadeout
        when they start a fade. */
    bool isOutputFadeActive() const noexcept { return outputFadeActive.load (std::memory_order_acquire); }
    /** Any thread. How many waits for the fade-out (waitForFadeout) found the output faded out in
        silence, rather than running out of time or finding no blocks coming, since the processor was
        made: what tells a load that faded from one that went ahead at whatever level the output had. */
    int getFadeOutsWaitedFor() const noexcept { return fadeOutsWaitedFor.load (std::memory_order_acquire); }
    void setShouldOutputMidiFromGraph (bool shouldOutput) override { midiOutFromGraph.store (shouldOutput, std::memory_order_relaxed); }

    //==============================================================================
    /** The saved state as XML text (without the framing). Message thread. */
    juce::String createStateText();
    /** Restores from a parsed state document, as the host's state: the host is not told of it as a
        change. False (and nothing changed) when it is refused: a root other than the product's name
        without spaces, or a "VERSION" of a newer major version than the product's. */
    bool restoreStateFromXml (const juce::XmlElement& root);

    /** The standalone test-audio player (inert in every other wrapper). */
    QVXProcessorTestAudio* getTestAudio() const noexcept { return testAudio.get(); }

    /** The graph's block size for a setting, rate and largest oversampled block (see prepare). */
    static int computeGraphBlockSize (int internalBlockSizeIndex, double oversampledRate, int oversampledBlockSize) noexcept;

    /** The latency reported to the host, in host samples. Any thread. */
    int getReportedLatency() const noexcept override { return reportedLatency.load (std::memory_order_relaxed); }
    /** The rate, block size and oversampling factor the graph was last prepared with. Any thread but
        one preparing: read under the lock that orders the prepares, whichever thread made them. */
    double getGraphSampleRate() const;
    int getGraphBlockSize() const;
    int getOversamplingFactor() const;

    inline static const juce::String productVersion { TOVREN_VERSION_STRING };

protected:
    /** Message thread. Stops every pool job and the instance's own and its managers' timers; the most
        derived destructor calls it first, before any part of the instance is torn down, since jobs and
        timer callbacks reach the instance through its interface. */
    void stopJobsBeforeDestruction();

private:
    // Preparation and latency (QVXProcessorPreparation.cpp).
    void _prepare (double sampleRate, int maximumBlockSize);
    void _prepareGraph();
    void _applySettingsChange();
    template <typename Work>
    void _withAudioThreadOut (Work&& work);
    void _applyGraphLatency();
    void _tellHostTheLatency();
    void _onAudioMarksTimer();
    /** Message thread. Logs the MIDI events the road dropped, at most once a minute with their sum
        (a source flooding a road that has no use for them would otherwise fill the log); atEnd logs
        what is held back whatever the time. */
    void _reportDroppedMidi (bool atEnd);
    /** Message thread. Logs the offline blocks that were rendered as silence, and those that passed
        a node by because a writer held it past the offline wait (which blocks, which nodes);
        includeOngoing only while no block runs (the instance is going). */
    void _reportOfflineLosses (bool includeOngoing);
    /** The preparing thread. Logs, once per process, that the system refused to keep the audio
        thread's sparsely written pages out of forks (QVXUnforkedPages). */
    void _reportPagesLeftInForks();
    int _computeLatency() const noexcept;
    void graphRenderingSequenceRebuilt() override;

    // The audio road (QVXProcessorAudioRoad.cpp): _processPiece runs one piece of a host block
    // through these steps, in this order.
    struct ProfilingRun
    {
        bool active = false;     // the load measurer times this piece
        bool counting = false;   // the performance counter times it too
    };
    void _processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int positionOffset,
                        int hostMidiRoom) noexcept;
    void _markPieceStarted() noexcept;
    juce::Optional<juce::AudioPlayHead::PositionInfo> _readPlayHead() noexcept;
    ProfilingRun _startProfilingRun() noexcept;
    void _readInput (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void _followMessageThreadChanges() noexcept;
    void _followTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int positionOffset,
                           int n) noexcept;
    void _renderGraph (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void _clampOutput (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void _countAudibleOutput (const juce::AudioBuffer<float>& buffer, int n) noexcept;
    void _routeMidiOut (juce::MidiBuffer& midi, int n, int positionOffset, int hostMidiRoom) noexcept;
    /** A block or piece the graph sits out (bypassed, faded out, suspended, re-preparing): the MIDI
        the road carries goes to the host first, at positionOffset, when graph MIDI goes out at all. */
    void _deliverCarriedMidi (juce::MidiBuffer& midi, int positionOffset, int hostMidiRoom) noexcept;
    void _reportFinishedFadeOut() noexcept;
    void _stopProfilingRun (ProfilingRun run) noexcept;

    // The fade's wait (QVXProcessorBase.cpp).
    /** Any thread, the audio thread included: the steady clock in nanoseconds, never 0. On Linux a
        read of CLOCK_MONOTONIC through the vDSO, without a system call. */
    static std::int64_t _nowNanos() noexcept
    {
        return juce::jmax<std::int64_t> (1, std::chrono::duration_cast<std::chrono::nanoseconds> (
                                                std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    /** Any thread: whether a piece of a block started within the gap limit before nowNanos. */
    bool _areBlocksComing (std::int64_t nowNanos) const noexcept;

    // Host state (QVXProcessorHostState.cpp).
    void _announceRestoredValuesToLV2Host();
    /** Message thread: whether the root is the product's and names a newer major version. */
    static bool _isFromANewerMajorVersion (const juce::XmlElement& root);
    /** Message thread. Keeps the host's bytes, with the instance's own state text of the moment. */
    void _keepRefusedState (const void* data, int sizeInBytes);
    /** Any thread. */
    void _forgetRefusedState();

    // Construction, controls and the start of the online services (QVXProcessorBase.cpp).
    void _startMessageThreadWork();
    void _startNetworkActivity();
    void _printProfilingStatistics (const std::optional<juce::PerformanceCounter::Statistics>& statistics);

    /** The message thread's timer for the audio thread's marks, and the start-up work of the first
        prepare. A member rather than a base: its callbacks never dispatch through this object's
        virtual table, which a host destroying the instance on a thread of its own rewrites while the
        message thread may still be delivering a callback (the destructor stops both first thing on the
        message thread). */
    struct MessageThreadWork : public juce::Timer,
                               public juce::AsyncUpdater
    {
        explicit MessageThreadWork (QVXProcessorBase& ownerToUse) noexcept : owner (ownerToUse) {}
        ~MessageThreadWork() override { stopTimer(); cancelPendingUpdate(); }
        void timerCallback() override { owner._onAudioMarksTimer(); }
        void handleAsyncUpdate() override { owner._startMessageThreadWork(); }
        QVXProcessorBase& owner;
    };
    MessageThreadWork messageThreadWork { *this };

    // Raised by the audio thread when a fade-out completes; read by the waiter, which never takes a
    // lock the audio thread waits for.
    std::atomic<bool> fadeOutFinished { false };
    // How many AudioHeldByHost live: the host holds its audio thread away while it is above 0.
    std::atomic<int> audioHeldByHost { 0 };
    std::atomic<int> fadeOutsWaitedFor { 0 };
    // Set (under the callback lock) while a re-prepare runs outside it: every block then outputs
    // silence and touches nothing else. The mutex orders re-prepares; the audio thread never takes it.
    std::atomic<bool> reconfiguring { false };
    mutable std::mutex reconfigureLock;
    // The latency the host was last told, as the audio thread reads it (JUCE's own copy is a plain int
    // the writer changes outside the callback lock).
    std::atomic<int> reportedLatency { 0 };
    juce::CriticalSection latencyReportLock;
    std::unique_ptr<QVXProcessorProfiling> profiling;
    std::unique_ptr<QVXFunctionalFadeOut> fadeUnit;
    std::unique_ptr<QVXProcessorOversampling> oversampling;
    std::unique_ptr<QVXProcessorChannelHandler> channelHandler;
    std::unique_ptr<QVXProcessorTestAudio> testAudio;   // standalone wrapper: a looped file as input

    std::atomic<bool> limiterOn { false };
    std::atomic<bool> outputFadeActive { false };
    // The mode as last set; JUCE's own flag is a plain bool the wrappers' audio thread would write
    // every block.
    std::atomic<bool> nonRealtimeMode { false };
    bool rebuildsStopped = false;   // message thread
    std::atomic<bool> midiOutFromGraph { false };
    QVXThrottledCount droppedMidiLines { 60000 };   // message thread
    // When the last piece of a block started, in steady-clock nanoseconds (never 0); 0 when none came
    // since the last prepare or release. The audio thread stores it at the start of every piece it
    // processes, the fade's wait reads it: one clock read and one relaxed store per piece.
    std::atomic<std::int64_t> lastBlockStartNanos { 0 };
    std::atomic<float> lastBPM { 120.0f };
    juce::int64 expectedTransportPosition = 0;      // audio thread
    std::optional<juce::int64> lastHostBlockTime;   // audio thread: the host's position at its last playing block
    std::atomic<bool> timelineSkipped { false };
    int transportState = 0;                           // audio thread: 1 playing, 0 stopped

    QVXBypassDelayLine bypassDelay;
    QVXSampleGuard inputGuard;   // audio thread; prepared with the audio thread kept out

    // A host state refused for coming from a newer major version, as the host gave it, and the
    // instance's own state text when it was refused: while the instance still saves that text, the
    // user has changed nothing, and the host gets the kept bytes back. Host threads and the message
    // thread meet here; the lock is held only to copy or swap, and never by the audio thread.
    std::mutex refusedStateLock;
    juce::MemoryBlock refusedState;
    juce::String ownStateWhenRefused;
    // Preset and sub-preset loads end the keeping even when they leave the state as it was.
    std::unique_ptr<QVXMessageListener> loadListener;
    // Tells the host of the user's changes to the state beyond the parameters. Message thread.
    std::unique_ptr<QVXStateChangeWatch> stateChangeWatch;

    // The host's rate and block size of the last prepare, for nodes preparing on any thread.
    std::atomic<QVXHostBlockFormat> hostBlockFormat { QVXHostBlockFormat() };
    static_assert (std::atomic<QVXHostBlockFormat>::is_always_lock_free);

    // What the last prepare applied: written by the prepares, which reconfigureLock orders, while the
    // audio thread is kept out (reconfiguring, stored under the callback lock, orders it after them).
    double hostSampleRate = 0.0;
    int hostBlockSize = 0;
    int appliedOversamplingStages = 0;
    int appliedBlockSizeIndex = 5;
    int appliedGraphBlockSize = 0;
    std::vector<QVXProcessorNodeBase*> preparedNodes;
    juce::MidiBuffer emptyMidi;
    bool networkStarted = false;   // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorBase)
};
