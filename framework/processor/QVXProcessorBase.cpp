// The processor's construction and teardown, the controls the framework calls on it (fades, CPU
// profiling, real-time mode), and the start of the online services after the first prepare.
// Threads: the constructor runs on the host's constructing thread; the destructor on any thread,
// handing the teardown to the message thread; the fade controls on any thread but the audio thread;
// the start of the online services on the message thread.
#include "framework/processor/QVXProcessorBase.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageThread.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/processor/QVXFunctionalFadeOut.h"
#include "framework/processor/QVXProcessorChannelHandler.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "framework/processor/QVXProcessorProfiling.h"
#include "framework/processor/QVXProcessorTestAudio.h"
#include "framework/processor/QVXStateChangeWatch.h"

namespace
{
constexpr int productNodeId = 3;
constexpr int fadeOutWaitMs = 200;
// Past two blocks, how late a host's block may start and the host still count as playing: a thread
// without real-time priority (the Standalone without the rights for it) may wait a whole period of
// Linux's fair scheduler for its turn, 24 ms by default on a machine of 8 cores or more.
constexpr double blockGapFloorMs = 30.0;
// How often the message thread looks at the marks the audio thread leaves for it.
constexpr int audioMarksIntervalMs = 40;
} // namespace

QVXProcessorBase::QVXProcessorBase (const ProductHooks& product)
    : QVXProcessorManagers (product.identity),
      profiling (std::make_unique<QVXProcessorProfiling>()),
      fadeUnit (std::make_unique<QVXFunctionalFadeOut> (0.04f)),
      oversampling (std::make_unique<QVXProcessorOversampling> (this)),
      channelHandler (std::make_unique<QVXProcessorChannelHandler> (this)),
      testAudio (std::make_unique<QVXProcessorTestAudio> (this))
{
    // The update check and the connectivity ping wait for the first prepare (on the message thread):
    // JUCE's LV2 helper builds the plug-in at build time to write its manifest, and must start no
    // network activity or thread.

    using IO = Quorvel::AudioProcessorGraph::AudioGraphIOProcessor;
    auto* graph = getAudioGraphManager();
    graph->setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), 44100.0, 512);
    graph->clear();
    graph->addNode (std::make_unique<IO> (IO::audioInputNode), 1);
    graph->addNode (std::make_unique<IO> (IO::midiInputNode), 2);
    auto productNode = product.createNode (*this, productNodeId);
    auto& node = *productNode;
    graph->addNode (std::move (productNode), productNodeId);
    graph->addNode (std::make_unique<IO> (IO::audioOutputNode), 4);
    graph->addNode (std::make_unique<IO> (IO::midiOutputNode), 5);
    product.bindParameters (node, *this);

    graph->setRebuildGraphOnChange (false);
    graph->createAndAddConnection (1, 0, productNodeId, 0, true);
    graph->createAndAddConnection (productNodeId, 0, 4, 0, true);
    graph->setRebuildGraphOnChange (true);

    graph->addGraphListener (this);
    getProcessorSettings()->onSettingsChanged = [this] { _applySettingsChange(); };

    loadListener = std::make_unique<QVXMessageListener> (this);
    loadListener->mCallback = [this] (const QVXMessage*) { _forgetRefusedState(); };
    loadListener->listenToMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
    loadListener->listenToMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED);

    // Last: what the constructor wrote is the new instance's own state, no change of the user's.
    stateChangeWatch = std::make_unique<QVXStateChangeWatch> (*this);

    // Learnt now when this is the message thread (it is in most hosts), so the first host automation
    // on the audio thread, before any timer of ours has run, is answered without asking JUCE, which
    // would take its lock there.
    QVXMessageThread::follow();
}

QVXProcessorBase::~QVXProcessorBase()
{
    // Hosts may destroy the instance on a thread of their own; the teardown is the message thread's.
    runOnMessageThreadAndWait ([this]
    {
        stopJobsBeforeDestruction();   // in case the derived class did not

        messageThreadWork.stopTimer();
        messageThreadWork.cancelPendingUpdate();
        getProcessorSettings()->onSettingsChanged = nullptr;
        loadListener.reset();
        stateChangeWatch.reset();

        _reportDroppedMidi (true);
        _reportOfflineLosses (true);
        auto* graph = getAudioGraphManager();
        graph->removeGraphListener (this);
        graph->releaseResources();

        bypassDelay.release();
        testAudio.reset();   // unregisters from the global settings while they still exist
        channelHandler.reset();
        oversampling.reset();
        fadeUnit.reset();
        _printProfilingStatistics (profiling->takeRemainingStatistics());
        profiling.reset();
    });
}

void QVXProcessorBase::_printProfilingStatistics (const std::optional<juce::PerformanceCounter::Statistics>& statistics)
{
    // The message thread, or a host thread holding its lock while it destroys the instance.
    if (statistics.has_value())
        getLogStream() << QVXLogLevel::INFO << statistics->toString();
}

void QVXProcessorBase::stopJobsBeforeDestruction()
{
    runOnMessageThreadAndWait ([this]
    {
        if (auto* pools = getThreadPoolManagerInterface())
            pools->stopAllJobs();

        // The timers too: a host may destroy the instance on a thread of its own, whose destructors
        // rewrite the virtual table these callbacks call through.
        messageThreadWork.stopTimer();
        messageThreadWork.cancelPendingUpdate();
        stopManagerTimers();
        if (stateChangeWatch != nullptr)
            stateChangeWatch->stop();

        // No rebuild may run between the most derived destructor and this base's: rebuilding stays
        // suspended from here on, and one already asked for is dropped.
        if (auto* graph = getAudioGraphManager(); graph != nullptr && ! rebuildsStopped)
        {
            rebuildsStopped = true;
            graph->setRebuildGraphOnChange (false);
            graph->cancelPendingUpdate();
        }
    });
}

//==============================================================================
void QVXProcessorBase::fadeIn()
{
    const juce::ScopedLock lock (getCallbackLock());

    // While processing is suspended the wrappers keep the host's blocks from this processor, so the
    // last block's start grows old because of the suspension, not because the host stopped. Resuming
    // counts as a block: a load right after this one still waits for its fade while the host plays,
    // and no longer than the gap limit if the host stopped meanwhile.
    if (isSuspended() && lastBlockStartNanos.load (std::memory_order_relaxed) != 0)
        lastBlockStartNanos.store (_nowNanos(), std::memory_order_relaxed);

    suspendProcessing (false);
    fadeUnit->startFadeIn();
    fadeOutFinished.store (false, std::memory_order_relaxed);
    outputFadeActive.store (! fadeUnit->isIdle(), std::memory_order_release);
}

void QVXProcessorBase::waitForFadeout()
{
    bool blocksComing = false;
    {
        const juce::ScopedLock lock (getCallbackLock());

        // A report left from an earlier fade-out nobody waited for must not end this wait early.
        if (fadeUnit->startFadeOut())
            fadeOutFinished.store (false, std::memory_order_relaxed);

        outputFadeActive.store (true, std::memory_order_release);

        // Judged under the lock the wrappers hold around every block: a block that was in progress
        // has ended, and the start of every block so far is seen. With none coming (none since the
        // prepare or release, or none within the gap limit: the engine stopped, the host bypasses the
        // plug-in) nothing would play the fade. It stays requested, so blocks that come back fade out.
        blocksComing = _areBlocksComing (_nowNanos());

        // The host plays, but holds its audio thread away until this load returns: no block can play
        // a fade-out, and none hears the output before the load's fade-in. Silent now, the load fades
        // in from the first block after it, as one that waited does; waiting would hold the host's
        // audio thread for the whole gap limit.
        if (blocksComing && audioHeldByHost.load (std::memory_order_acquire) > 0)
        {
            fadeUnit->cutToSilence();
            return;
        }
    }

    // Polled: a waitable event would make the audio thread take the event's mutex to wake us.
    const auto deadline = _nowNanos() + (std::int64_t) fadeOutWaitMs * 1000000;

    while (blocksComing && ! fadeOutFinished.load (std::memory_order_acquire))
    {
        juce::Thread::sleep (1);
        const auto now = _nowNanos();
        blocksComing = now < deadline && _areBlocksComing (now);
    }

    // Out of time, or the blocks stopped: the caller goes ahead at whatever level the output has.
    if (! fadeOutFinished.load (std::memory_order_acquire))
        return;

    // Silent already; suspended too, so hosts that honour it skip the callback meanwhile.
    const juce::ScopedLock lock (getCallbackLock());
    if (fadeUnit->isFadedOut())
    {
        suspendProcessing (true);
        fadeOutsWaitedFor.fetch_add (1, std::memory_order_acq_rel);
    }
}

QVXProcessorBase::AudioHeldByHost::AudioHeldByHost (QVXProcessorBase& processorToHold) noexcept
    : processor (processorToHold)
{
    processor.audioHeldByHost.fetch_add (1, std::memory_order_acq_rel);
}

QVXProcessorBase::AudioHeldByHost::~AudioHeldByHost()
{
    processor.audioHeldByHost.fetch_sub (1, std::memory_order_acq_rel);
}

double QVXProcessorBase::getBlockGapLimitMs (QVXHostBlockFormat format, bool offline) noexcept
{
    // Offline, blocks come as fast as the host renders them, which may be slower than real time (a
    // heavy project, a bounce waiting for the disk): no gap shorter than the wait's own bound says the
    // render has ended, and a fade missing there stays in the rendered file.
    if (offline)
        return (double) fadeOutWaitMs;

    const auto blockMs = format.sampleRate > 0.0f ? 1000.0 * format.blockSize / format.sampleRate : 0.0;
    return 2.0 * blockMs + blockGapFloorMs;
}

bool QVXProcessorBase::_areBlocksComing (std::int64_t nowNanos) const noexcept
{
    const auto lastStart = lastBlockStartNanos.load (std::memory_order_relaxed);

    if (lastStart == 0)
        return false;

    const auto limitMs = getBlockGapLimitMs (hostBlockFormat.load (std::memory_order_acquire),
                                             nonRealtimeMode.load (std::memory_order_relaxed));
    return (double) (nowNanos - lastStart) <= limitMs * 1.0e6;
}

float QVXProcessorBase::getCurrentCPUUsage()
{
    if (! profiling->active.load (std::memory_order_relaxed))
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, profiling->loadMeasurer.getLoadAsProportion());
}

void QVXProcessorBase::setCPUProfilingActive (bool shouldBeActive)
{
    profiling->active.store (shouldBeActive, std::memory_order_relaxed);
}

void QVXProcessorBase::setNonRealtime (bool isNonRealtime) noexcept
{
    // JUCE's VST3 and LV2 wrappers call this on the audio thread before every block: only a change
    // of mode does anything. The base's flag is a plain bool others read, so it is written only then.
    if (nonRealtimeMode.exchange (isNonRealtime, std::memory_order_acq_rel) == isNonRealtime)
        return;

    juce::AudioProcessor::setNonRealtime (isNonRealtime);

    if (auto* graph = getAudioGraphManager())
        graph->setNonRealtime (isNonRealtime);
}

//==============================================================================
// The online services: started once, on the message thread, after the first prepare (see the
// constructor).
void QVXProcessorBase::performGlobalSessionStartActions()
{
    if (QVXCheckForUpdateJob::NO_AUTO_UPDATE.contains (QVXProductIdentity::getName()))
        return;

    if (auto* pools = getThreadPoolManagerInterface())
        pools->processJob (std::make_shared<QVXCheckForUpdateJob> (this), {}, {});
}

void QVXProcessorBase::_startMessageThreadWork()
{
    JUCE_ASSERT_MESSAGE_THREAD
    QVXMessageThread::follow();

    if (! messageThreadWork.isTimerRunning())
        messageThreadWork.startTimer (audioMarksIntervalMs);

    _startNetworkActivity();
}

void QVXProcessorBase::_startNetworkActivity()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (networkStarted)
        return;

    networkStarted = true;
    sendConnectivityPing();
    performGlobalSessionStartActions();
}
