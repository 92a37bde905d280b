#include "tests/processor/QVXPlaybackHarness.h"

#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "tests/processor/QVXAudioCallCounts.h"

#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <time.h>

namespace
{
thread_local bool onHarnessAudioThread = false;

// Played before the first action of a run: the steady signal as the row found it.
constexpr int leadInBlocks = 24;
// Between the transport jump that starts a run and its first recorded block: the LFOs take their
// phase from the new position at once, the filters settle meanwhile.
constexpr int rewindBlocks = 16;
// Once the output fade rests, blocks to wait before a run ends or begins.
constexpr int settleBlocks = 16;
// A block counts as steady this many blocks after the last one an action, a fade or the host's bypass
// touched: a parameter's ramp spans one block, the phaser's filters settle within a few.
constexpr int quietBlocksAfterDisturbance = 8;
// Five minutes at 48 kHz in blocks of 64: room for an offline run as well.
constexpr int maximumRecords = 1 << 18;
constexpr int waitTimeoutMs = 60000;

/** What the calling thread has used so far: CPU time, the times it gave up the CPU (to sleep, wait
    for a lock or a page from disk) and the pages it waited for from disk. */
struct ThreadUsage
{
    juce::int64 cpuMicros = 0;
    long voluntarySwitches = 0;
    long majorFaults = 0;

    static ThreadUsage now() noexcept
    {
        // The thread's CPU clock counts what it ran to the nanosecond; getrusage's times advance by
        // the scheduler's tick (4 ms), its counts are exact.
        timespec cpu {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return { (juce::int64) cpu.tv_sec * 1000000 + cpu.tv_nsec / 1000, usage.ru_nvcsw, usage.ru_majflt };
    }

    /** Whether the thread was held up between before and this by what it ran, not by the machine: it
        gave up the CPU (a page read from disk aside), or computed for longer than the processor lets
        two of the host's blocks be apart (a sanitized debug build's heaviest call, on a loaded
        machine, takes about half of that). */
    bool heldUpSince (const ThreadUsage& before, juce::int64 gapLimitMicros) const noexcept
    {
        return (voluntarySwitches != before.voluntarySwitches && majorFaults == before.majorFaults)
            || cpuMicros - before.cpuMicros > gapLimitMicros;
    }
};

/** How long the processor lets two of the host's blocks be apart before it takes the host for
    stopped (QVXProcessorBase::getBlockGapLimitMs). */
juce::int64 gapLimitMicros() noexcept
{
    return (juce::int64) (QVXProcessorBase::getBlockGapLimitMs ({ (float) QVXPlaybackHarness::sampleRate, QVXPlaybackHarness::blockSize },
                                                                false)
                          * 1000.0);
}

bool samplesEqual (const float* a, const float* b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool allZero (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (samples[i] != 0.0f)
            return false;
    return true;
}

juce::String ratio (float step, float reference)
{
    return reference > 0.0f ? juce::String (step / reference, 2) + "x" : juce::String ("-");
}

const char* describe (QVXPlaybackHarness::Thread thread)
{
    switch (thread)
    {
        case QVXPlaybackHarness::Thread::message: return "message";
        case QVXPlaybackHarness::Thread::host:    return "host";
        case QVXPlaybackHarness::Thread::audio:   return "audio";
    }
    return "";
}

const char* describe (QVXPlaybackHarness::Expectation expectation)
{
    switch (expectation)
    {
        case QVXPlaybackHarness::Expectation::smooth:     return "smooth";
        case QVXPlaybackHarness::Expectation::untouched:  return "none";
        case QVXPlaybackHarness::Expectation::fade:       return "fade";
        case QVXPlaybackHarness::Expectation::hostBypass: return "bypass";
    }
    return "";
}
} // namespace

//==============================================================================
QVXPlaybackHarness::QVXPlaybackHarness (TovrenAudioProcessor& processorToPlay, float sineHz, float sineAmplitude)
    : processor (processorToPlay),
      buffer (2, blockSize),
      input (2, blockSize),
      phaseStep (juce::MathConstants<double>::twoPi * sineHz / sampleRate),
      amplitude (sineAmplitude)
{
    records.resize ((size_t) maximumRecords);
    midi.ensureSize (2048);   // empty, with the room JUCE's VST3 wrapper reserves
    playHead.set (true, 0);

    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.setPlayHead (&playHead);
    }

    audioThread = std::thread ([this] { _audioLoop(); });
}

QVXPlaybackHarness::~QVXPlaybackHarness()
{
    stopRequested.store (true);
    audioThread.join();

    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.setPlayHead (nullptr);
}

bool QVXPlaybackHarness::isAudioThread() noexcept
{
    return onHarnessAudioThread;
}

//==============================================================================
// The audio thread.

void QVXPlaybackHarness::_audioLoop()
{
    onHarnessAudioThread = true;

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    auto nextSlot = Clock::now();

    while (! stopRequested.load (std::memory_order_relaxed))
    {
        const auto index = blocksPlayed.load (std::memory_order_relaxed);

        if (index >= playUntil.load (std::memory_order_acquire))
        {
            // Held between two blocks; a recording may end meanwhile, but only a played block starts
            // one: a request that lands while the thread is held must count its rewind from the next
            // block played, or the recording starts a block early.
            _followRecordingRequest (index, false);
            parkedAt.store (index, std::memory_order_release);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            nextSlot = Clock::now();
            continue;
        }

        parkedAt.store (-1, std::memory_order_relaxed);
        const auto held = playUntil.load (std::memory_order_relaxed) != std::numeric_limits<juce::int64>::max();

        if (held || offline.load (std::memory_order_relaxed))
        {
            nextSlot = Clock::now();
        }
        else
        {
            // No earlier than its slot. Behind by more than a block (a slow build, a loaded machine),
            // the slots start again from now: a host does not rush to catch up either.
            const auto now = Clock::now();
            if (now < nextSlot)
                std::this_thread::sleep_until (nextSlot);
            else if (now > nextSlot + period)
                nextSlot = now;
            nextSlot += period;
        }

        blocksStarted.store (index + 1, std::memory_order_release);
        _followRecordingRequest (index, true);
        _playBlock (_nowMicros());
        blocksPlayed.store (index + 1, std::memory_order_release);
    }
}

void QVXPlaybackHarness::_followRecordingRequest (juce::int64 index, bool blockIsPlayed) noexcept
{
    const auto wanted = recordRequested.load (std::memory_order_acquire);
    const auto active = recording.load (std::memory_order_relaxed);

    if (! wanted)
    {
        blocksUntilRecording = -1;
        if (active)
            recording.store (false, std::memory_order_release);
        return;
    }

    if (active || ! blockIsPlayed)
        return;

    if (blocksUntilRecording < 0)
    {
        // Every run starts from the same sound: the sine from phase 0, and the transport jumps to 0,
        // so the processor resets its graph and the LFOs take their phase from the position.
        transportPosition = 0;
        phase = 0.0;
        blocksUntilRecording = rewindBlocks;
    }

    if (blocksUntilRecording-- > 0)
        return;

    numRecords.store (0, std::memory_order_relaxed);
    recordsOverflowed.store (false, std::memory_order_relaxed);
    recordStartBlock.store (index, std::memory_order_relaxed);
    recording.store (true, std::memory_order_release);
}

juce::int64 QVXPlaybackHarness::_nowMicros() noexcept
{
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void QVXPlaybackHarness::_playBlock (juce::int64 startMicros) noexcept
{
    for (int i = 0; i < blockSize; ++i)
    {
        const auto sample = amplitude * (float) std::sin (phase);
        buffer.getWritePointer (0)[i] = sample;
        buffer.getWritePointer (1)[i] = sample;
        phase += phaseStep;
    }
    phase = std::fmod (phase, juce::MathConstants<double>::twoPi);

    for (int channel = 0; channel < 2; ++channel)
        input.copyFrom (channel, 0, buffer, channel, 0, blockSize);

    playHead.set (true, transportPosition);
    transportPosition += blockSize;
    midi.clear();

    auto& counts = QVXAudioCallCounts::get();
    const auto waitsBefore = counts.waitedLocks.get() + counts.waits.get();
    const auto edgesBefore = actionEdges.load (std::memory_order_acquire);

    // The host's own action on this thread comes before the callback lock, as JUCE's wrappers
    // deliver automation.
    if (const auto pending = pendingAudioAction.load (std::memory_order_acquire); pending > 0)
    {
        {
            const QVXAudioCallCounts::Scope scope;
            audioRow->perform (pending - 1);
        }
        pendingAudioAction.store (0, std::memory_order_release);
    }

    const auto fadeBefore = processor.isOutputFadeActive();
    const auto& graph = *processor.getAudioGraphManager();
    const auto leftOutBefore = graph.getBlocksLeavingNodesOut().total();
    const auto bypass = hostBypass.load (std::memory_order_relaxed);
    const auto renderOffline = offline.load (std::memory_order_relaxed);
    bool suspended = false, heldByProcessor = false;

    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        // From here: the wait for the wrapper's lock is the host's, not the processor's call.
        const auto usageBefore = ThreadUsage::now();
        const QVXAudioCallCounts::Scope scope;

        processor.setNonRealtime (renderOffline);

        if (processor.isSuspended())
        {
            buffer.clear();
            suspended = true;
        }
        else if (bypass)
        {
            processor.processBlockBypassed (buffer, midi);
        }
        else
        {
            processor.processBlock (buffer, midi);
        }

        heldByProcessor = ThreadUsage::now().heldUpSince (usageBefore, gapLimitMicros());
    }

    BlockRecord record;
    record.startMicros = startMicros;
    record.endMicros = _nowMicros();
    record.nodeLeftOut = graph.getBlocksLeavingNodesOut().total() != leftOutBefore;
    record.fadeActive = fadeBefore || processor.isOutputFadeActive();
    record.suspended = suspended;
    record.hostBypassed = bypass;
    record.waited = counts.waitedLocks.get() + counts.waits.get() != waitsBefore;
    record.heldByProcessor = heldByProcessor;

    // An action may have come and gone while this thread waited for the block's slot: what changed
    // since the end of the last block counts too.
    const auto edgesAfter = actionEdges.load (std::memory_order_acquire);
    record.duringAction = edgesBefore != edgesAtLastBlockEnd || edgesAfter != edgesBefore || (edgesBefore & 1) != 0;
    edgesAtLastBlockEnd = edgesAfter;

    record.dry = true;
    record.silent = true;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* out = buffer.getReadPointer (channel);
        record.dry = record.dry && samplesEqual (out, input.getReadPointer (channel), blockSize);
        record.silent = record.silent && allZero (out, blockSize);

        auto previous = lastOutput[channel];
        for (int i = 0; i < blockSize; ++i)
        {
            record.step = juce::jmax (record.step, std::abs (out[i] - previous));
            previous = out[i];
        }
        lastOutput[channel] = previous;
    }

    if (recording.load (std::memory_order_relaxed))
        _record (record);
}

void QVXPlaybackHarness::_record (const BlockRecord& record) noexcept
{
    const auto n = numRecords.load (std::memory_order_relaxed);

    if (n >= maximumRecords)
    {
        recordsOverflowed.store (true, std::memory_order_relaxed);
        return;
    }

    records[(size_t) n] = record;
    numRecords.store (n + 1, std::memory_order_release);
}

//==============================================================================
// The test thread.

bool QVXPlaybackHarness::waitForBlocks (int count)
{
    const auto target = blocksPlayed.load (std::memory_order_acquire) + count;
    return qvxWaitUntil ([&] { return blocksPlayed.load (std::memory_order_acquire) >= target; }, waitTimeoutMs);
}

bool QVXPlaybackHarness::waitUntilSettled()
{
    return qvxWaitUntil ([this] { return ! processor.isOutputFadeActive(); }, waitTimeoutMs) && waitForBlocks (settleBlocks);
}

void QVXPlaybackHarness::setOffline (bool shouldRenderOffline)
{
    offline.store (shouldRenderOffline);
}

void QVXPlaybackHarness::_startRecording()
{
    recordRequested.store (true, std::memory_order_release);
    EXPECT_TRUE (qvxWaitUntil ([this] { return recording.load (std::memory_order_acquire); }, waitTimeoutMs));
}

void QVXPlaybackHarness::_stopRecording (RunResult& result)
{
    recordRequested.store (false, std::memory_order_release);
    EXPECT_TRUE (qvxWaitUntil ([this] { return ! recording.load (std::memory_order_acquire); }, waitTimeoutMs));

    const auto n = numRecords.load (std::memory_order_acquire);
    result.records.assign (records.begin(), records.begin() + n);
    result.overflowed = recordsOverflowed.load (std::memory_order_relaxed);
}

juce::int64 QVXPlaybackHarness::_parkAt (juce::int64 block)
{
    // A block in progress when the limit comes down still ends: the thread may park one block later.
    const auto target = juce::jmax (block, blocksPlayed.load (std::memory_order_acquire));
    playUntil.store (target, std::memory_order_release);
    EXPECT_TRUE (qvxWaitUntil ([&] { return parkedAt.load (std::memory_order_acquire) >= target; }, waitTimeoutMs));
    return parkedAt.load (std::memory_order_acquire);
}

void QVXPlaybackHarness::_resume()
{
    playUntil.store (std::numeric_limits<juce::int64>::max(), std::memory_order_release);
}

void QVXPlaybackHarness::_perform (const Row& row, int repetition)
{
    actionEdges.fetch_add (1, std::memory_order_acq_rel);

    switch (row.thread)
    {
        case Thread::message:
            qvxOnMessageThread ([&row, repetition] { row.perform (repetition); });
            break;
        case Thread::host:
            row.perform (repetition);
            break;
        case Thread::audio:
            audioRow = &row;
            pendingAudioAction.store (repetition + 1, std::memory_order_release);
            EXPECT_TRUE (qvxWaitUntil ([this] { return pendingAudioAction.load (std::memory_order_acquire) == 0; }, waitTimeoutMs));
            break;
    }

    actionEdges.fetch_add (1, std::memory_order_acq_rel);
}

QVXPlaybackHarness::RunResult QVXPlaybackHarness::_runThreaded (const Row& row, const Schedule& schedule, juce::Random& random)
{
    RunResult result;
    _startRecording();
    const auto first = recordStartBlock.load (std::memory_order_relaxed);
    EXPECT_TRUE (waitForBlocks (leadInBlocks)) << "the audio thread stalled";

    for (int i = 0; i < row.repetitions; ++i)
    {
        const auto gapMs = schedule.minimumGapMs + random.nextInt (schedule.maximumGapMs - schedule.minimumGapMs + 1);
        std::this_thread::sleep_for (std::chrono::milliseconds (gapMs));
        // The first block that starts after the action began is the first that can hear it.
        result.actionBlocks.push_back (blocksStarted.load (std::memory_order_acquire) - first);
        const auto startMicros = _nowMicros();
        const auto fadeOutsBefore = processor.getFadeOutsWaitedFor();
        _perform (row, i);
        result.actionTimes.push_back ({ startMicros, _nowMicros(), processor.getFadeOutsWaitedFor() != fadeOutsBefore });
    }

    EXPECT_TRUE (waitUntilSettled()) << "the output fade never came to rest";
    _stopRecording (result);
    return result;
}

QVXPlaybackHarness::RunResult QVXPlaybackHarness::_runReference (const Row& row, const std::vector<juce::int64>& actionBlocks,
                                                                 juce::int64 numBlocks)
{
    RunResult result;
    const auto first = _parkAt (blocksPlayed.load (std::memory_order_acquire)) + rewindBlocks;
    recordRequested.store (true, std::memory_order_release);
    _parkAt (first);

    for (int i = 0; i < (int) actionBlocks.size(); ++i)
    {
        _parkAt (first + actionBlocks[(size_t) i]);

        if (row.thread == Thread::audio)
        {
            // Done by the audio thread before the block it starts at, with nothing else running.
            actionEdges.fetch_add (1, std::memory_order_acq_rel);
            audioRow = &row;
            pendingAudioAction.store (i + 1, std::memory_order_release);
            playUntil.store (blocksPlayed.load (std::memory_order_acquire) + 1, std::memory_order_release);
            EXPECT_TRUE (qvxWaitUntil ([this] { return pendingAudioAction.load (std::memory_order_acquire) == 0; }, waitTimeoutMs));
            actionEdges.fetch_add (1, std::memory_order_acq_rel);
        }
        else
        {
            _perform (row, i);
        }
    }

    _parkAt (first + numBlocks);
    EXPECT_EQ (recordStartBlock.load (std::memory_order_relaxed), first);
    _stopRecording (result);
    _resume();
    return result;
}

QVXPlaybackHarness::Figures QVXPlaybackHarness::run (const Row& row, const std::function<void()>& reset, const Schedule& schedule,
                                                     juce::Random& random)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Figures figures;

    if (reset != nullptr)
        qvxOnMessageThread (reset);
    EXPECT_TRUE (waitUntilSettled()) << "the output fade never came to rest";

    const auto threaded = _runThreaded (row, schedule, random);
    hostBypass.store (false);
    figures.actions = row.repetitions;
    figures.recordOverflowed = threaded.overflowed;

    if (! threaded.records.empty())
    {
        const auto wallMicros = threaded.records.back().endMicros - threaded.records.front().startMicros;
        const auto audioMicros = (double) threaded.records.size() * blockSize / sampleRate * 1.0e6;
        figures.pace = wallMicros > 0 ? audioMicros / (double) wallMicros : 1.0;
    }

    // A load waits at most fadeOutWaitMs for the fade-out, then goes ahead at whatever level the
    // output has reached. A load that did not fade fails the row, unless the audio thread fell so far
    // behind real time while it waited that no fade could have ended: such a load is set apart.
    std::vector<bool> setApart (threaded.records.size(), false);

    if (row.expectation == Expectation::fade)
    {
        for (const auto& load : _findLoads (threaded))
        {
            if (load.faded)
                continue;

            if (! load.fellBehind())
            {
                ++figures.unfadedLoads;
                continue;
            }

            ++figures.loadsSetApart;
            for (auto i = load.first; i <= load.last; ++i)
            {
                setApart[i] = true;
                figures.setApartStep = juce::jmax (figures.setApartStep, threaded.records[i].step);
            }
        }
    }

    int sinceDisturbance = 0;
    for (size_t index = 0; index < threaded.records.size(); ++index)
    {
        const auto& record = threaded.records[index];
        ++figures.blocks;

        if (record.hostBypassed)
            ++figures.hostBypassedBlocks;
        else if (record.dry)
            ++figures.dryBlocks;

        // The host's bypass is silent while its delay line fills, as the host asked.
        if (record.silent && (record.fadeActive || record.suspended || record.hostBypassed))
            ++figures.designedSilentBlocks;
        else if (record.silent)
            ++figures.silentBlocks;

        // Inside a fade a load suspends the node for its copy, and a settings change re-prepares.
        if (record.nodeLeftOut && ! (record.fadeActive || record.suspended || record.hostBypassed))
            ++figures.leftOutBlocks;

        if (record.waited)
            ++figures.waitedBlocks;

        if (record.heldByProcessor)
            ++figures.heldBlocks;

        if (! setApart[index])
            figures.largestStep = juce::jmax (figures.largestStep, record.step);

        const auto disturbed = record.duringAction || record.fadeActive || record.suspended || record.hostBypassed;
        sinceDisturbance = disturbed ? 0 : sinceDisturbance + 1;
        if (sinceDisturbance > quietBlocksAfterDisturbance)
            figures.steadyStep = juce::jmax (figures.steadyStep, record.step);
    }

    if (row.expectation == Expectation::smooth && schedule.reference)
    {
        if (reset != nullptr)
            qvxOnMessageThread (reset);
        EXPECT_TRUE (waitUntilSettled()) << "the output fade never came to rest";

        const auto reference = _runReference (row, threaded.actionBlocks, (juce::int64) threaded.records.size());
        figures.recordOverflowed = figures.recordOverflowed || reference.overflowed;
        figures.referenceStep = 0.0f;
        for (const auto& record : reference.records)
            figures.referenceStep = juce::jmax (figures.referenceStep, record.step);

        hostBypass.store (false);
        EXPECT_TRUE (waitUntilSettled()) << "the output fade never came to rest";
    }

    switch (row.expectation)
    {
        case Expectation::smooth:
            figures.bound = stepTolerance * juce::jmax (figures.steadyStep, figures.referenceStep);
            break;
        case Expectation::untouched:
        case Expectation::fade:
            figures.bound = stepTolerance * figures.steadyStep;
            break;
        case Expectation::hostBypass:
            figures.bound = std::numeric_limits<float>::infinity();
            break;
    }

    figures.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return figures;
}

bool QVXPlaybackHarness::Load::fellBehind() const noexcept
{
    if (heldByProcessor)
        return false;

    // The fade-out ends once the audio thread has played the fade's length; a block or two more for
    // a fade that starts in the middle of a block and the report that it ended.
    constexpr auto fadeBlocks = (int) (fadeSeconds * sampleRate / blockSize + 0.999);
    if (fewestBlocksInAWait >= 0 && fewestBlocksInAWait < fadeBlocks + 2)
        return true;

    // A gap that long ends the wait early: the processor cannot tell it from a host that stopped.
    return longestGapMicros > gapLimitMicros();
}

std::vector<QVXPlaybackHarness::Load> QVXPlaybackHarness::_findLoads (const RunResult& run)
{
    // A load whose wait ran out spent fadeOutWaitMs in it, somewhere between its start and its end.
    // The stretch of that length with the fewest block starts begins just after a block started (or
    // where the load starts): if even that one saw enough blocks for the fade, the wait did too.
    constexpr auto waitMicros = (juce::int64) (fadeOutWaitMs * 1000.0);
    const auto& records = run.records;
    std::vector<Load> loads;

    if (records.empty())
        return loads;

    const auto blocksStartedIn = [&records] (juce::int64 from, juce::int64 to)   // in (from, to]
    {
        int count = 0;
        for (const auto& record : records)
            count += record.startMicros > from && record.startMicros <= to ? 1 : 0;
        return count;
    };

    for (const auto& time : run.actionTimes)
    {
        Load load;

        // From the block in progress when the load began to the first block that started after it.
        while (load.first + 1 < records.size() && records[load.first + 1].startMicros <= time.startMicros)
            ++load.first;
        load.last = load.first;
        while (load.last + 1 < records.size() && records[load.last].startMicros <= time.endMicros)
            ++load.last;

        load.faded = time.fadedOut;

        // The block in progress when the load began may not have noted its start yet: the processor
        // then still sees the one before it as the last.
        for (auto i = juce::jmax ((size_t) 1, load.first); i <= load.last; ++i)
            load.longestGapMicros = juce::jmax (load.longestGapMicros, records[i].endMicros - records[i - 1].startMicros);

        for (auto i = load.first; i <= load.last; ++i)
            load.heldByProcessor = load.heldByProcessor || records[i].heldByProcessor;

        if (time.endMicros - time.startMicros >= waitMicros)
        {
            load.fewestBlocksInAWait = blocksStartedIn (time.startMicros - 1, time.startMicros + waitMicros);

            for (const auto& record : records)
                if (record.startMicros >= time.startMicros && record.startMicros + waitMicros <= time.endMicros)
                    load.fewestBlocksInAWait = juce::jmin (load.fewestBlocksInAWait,
                                                           blocksStartedIn (record.startMicros, record.startMicros + waitMicros));
        }

        loads.push_back (load);
    }

    return loads;
}

//==============================================================================
juce::String QVXPlaybackHarness::Figures::describeHeader()
{
    return juce::String ("row").paddedRight (' ', 30) + "thread   expect  actions  blocks    dry  bypassed  silent  faded  waited"
           + "  left out  unfaded    step  steady  reference  /steady  /ref  ok  apart  apart step  seconds  pace  held";
}

juce::String QVXPlaybackHarness::Figures::describe (const Row& row) const
{
    const auto column = [] (const juce::String& text, int width) { return text.paddedLeft (' ', width); };

    const auto ok = isStepWithinBound() && leftOutBlocks == 0 && unfadedLoads == 0 && isJudged();

    return juce::String (row.name).paddedRight (' ', 30) + juce::String (::describe (row.thread)).paddedRight (' ', 9)
           + juce::String (::describe (row.expectation)).paddedRight (' ', 6) + column (juce::String (actions), 9) + column (juce::String (blocks), 8)
           + column (juce::String (dryBlocks), 7) + column (juce::String (hostBypassedBlocks), 10)
           + column (juce::String (silentBlocks), 8) + column (juce::String (designedSilentBlocks), 7)
           + column (juce::String (waitedBlocks), 8) + column (juce::String (leftOutBlocks), 10)
           + column (juce::String (unfadedLoads), 9) + column (juce::String (largestStep, 4), 8)
           + column (juce::String (steadyStep, 4), 8)
           + column (referenceStep >= 0.0f ? juce::String (referenceStep, 4) : juce::String ("-"), 11)
           + column (ratio (largestStep, steadyStep), 9)
           + column (referenceStep >= 0.0f ? ratio (largestStep, referenceStep) : juce::String ("-"), 8)
           + column (ok ? "yes" : "NO", 4) + column (juce::String (loadsSetApart), 7)
           + column (loadsSetApart > 0 ? juce::String (setApartStep, 4) : juce::String ("-"), 12)
           + column (juce::String (seconds, 1), 9) + column (juce::String (pace, 2), 6) + column (juce::String (heldBlocks), 6);
}

//==============================================================================
QVXPlaybackHarness::SlowListeners::SlowListeners (juce::AudioProcessor& processorToWatch, std::vector<QVXParameter*> parametersToWatch)
    : processor (processorToWatch), parameters (std::move (parametersToWatch))
{
    processor.addListener (this);
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

QVXPlaybackHarness::SlowListeners::~SlowListeners()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
    processor.removeListener (this);
}

void QVXPlaybackHarness::SlowListeners::_takeAMillisecond()
{
    if (! isAudioThread())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

//==============================================================================
void QVXPlaybackFixture::SetUp()
{
    supportFolder = std::make_unique<QVXTemporarySupportFolder>();

    ASSERT_TRUE (qvxOnMessageThread ([this]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<TovrenAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->prepareToPlay (QVXPlaybackHarness::sampleRate, QVXPlaybackHarness::blockSize);

        std::vector<QVXParameter*> watched;
        for (const auto index : watchedParameters())
            watched.push_back (&parameter (index));
        listeners = std::make_unique<QVXPlaybackHarness::SlowListeners> (*processor, std::move (watched));
    }));

    harness = std::make_unique<QVXPlaybackHarness> (*processor);
    ASSERT_TRUE (harness->waitUntilSettled());
}

void QVXPlaybackFixture::TearDown()
{
    harness.reset();
    qvxOnMessageThread ([this] { listeners.reset(); });
    QVXProcessorFixture::TearDown();
}

std::vector<int> QVXPlaybackFixture::watchedParameters() const
{
    std::vector<int> all;
    for (int index = 0; index < processor->getParameters().size(); ++index)
        all.push_back (index);
    return all;
}

juce::ValueTree& QVXPlaybackFixture::nodeTree()
{
    return processor->getParameterManagerInterface()->getNodeValueTree (3);
}

QVXParameter& QVXPlaybackFixture::parameter (int index)
{
    return *processor->getParameterManagerInterface()->getParameterForID (index);
}
