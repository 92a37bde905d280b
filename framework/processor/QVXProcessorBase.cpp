// The processor's construction and teardown, the controls the framework calls on it (fades, CPU
// profiling, real-time mode), and the start of the online services after the first prepare.
// Threads: the constructor runs on the host's constructing thread; the destructor on any thread,
// handing the teardown to the message thread; the fade controls on any thread but the audio thread;
// the start of the online services on the message thread.
#include "framework/processor/QVXProcessorBase.h"

#include "framework/core/QVXLoggerStream.h"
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

namespace
{
constexpr int productNodeId = 3;
constexpr int fadeOutWaitMs = 200;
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

        _reportDroppedMidi();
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
    suspendProcessing (false);
    fadeUnit->startFadeIn();
    fadeOutFinished.store (false, std::memory_order_relaxed);
    outputFadeActive.store (! fadeUnit->isIdle(), std::memory_order_release);
}

void QVXProcessorBase::waitForFadeout()
{
    {
        const juce::ScopedLock lock (getCallbackLock());

        // A report left from an earlier fade-out nobody waited for must not end this wait early.
        if (fadeUnit->startFadeOut())
            fadeOutFinished.store (false, std::memory_order_relaxed);

        outputFadeActive.store (true, std::memory_order_release);
    }

    if (! processedOnce.load (std::memory_order_relaxed))
        return;   // no host is processing: nothing to fade

    // Polled: a waitable event would make the audio thread take the event's mutex to wake us.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + fadeOutWaitMs;

    while (! fadeOutFinished.load (std::memory_order_acquire) && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (1);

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
