// Preparation and latency: prepareToPlay and releaseResources, the re-prepare a settings change asks
// for, the latency the host is told, and the message thread's look at the marks the audio thread
// leaves.
// Threads: prepareToPlay and releaseResources run on the host's thread for them (the message thread
// in most hosts); a settings change re-prepares on its writer's thread (a state load);
// graphRenderingSequenceRebuilt and the marks timer run on the message thread. Each keeps the audio
// thread out (it outputs silence meanwhile) or changes what it reads under the callback lock, briefly.
#include "framework/processor/QVXProcessorBase.h"

#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageThread.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/platform/QVXPrefault.h"
#include "framework/platform/QVXUnforkedPages.h"
#include "framework/processor/QVXFunctionalFadeOut.h"
#include "framework/processor/QVXProcessorChannelHandler.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "framework/processor/QVXProcessorProfiling.h"
#include "framework/processor/QVXProcessorTestAudio.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
constexpr int maxOversamplingStages = 2;

int clampStages (int stages) noexcept
{
    return juce::jlimit (0, maxOversamplingStages, stages);
}

/** "node 3", "nodes 3, 6", from a mask of the graph's node-id bits. */
juce::String nameNodes (juce::uint32 nodes)
{
    using Graph = Quorvel::AudioProcessorGraph;
    juce::StringArray ids;

    for (Graph::NodeID id = 1; id <= Graph::lastNodeIdNamedAlone; ++id)
        if ((nodes & Graph::nodeIdBit (id)) != 0)
            ids.add (juce::String (id));

    auto named = ids.isEmpty() ? juce::String() : (ids.size() == 1 ? "node " : "nodes ") + ids.joinIntoString (", ");

    // The last bit stands for every node numbered above the ones named alone.
    if ((nodes & Graph::nodeIdBit (Graph::lastNodeIdNamedAlone + 1)) != 0)
        named << (named.isEmpty() ? "" : " and ") << "node(s) numbered " << juce::String (Graph::lastNodeIdNamedAlone + 1)
              << " or above";

    return named;
}
} // namespace

int QVXProcessorBase::computeGraphBlockSize (int index, double oversampledRate, int oversampledBlockSize) noexcept
{
    static constexpr int baseSizes[] = { 8, 16, 32, 64, 128, 256 };
    const auto base = juce::isPositiveAndBelow (index, 6) ? baseSizes[index] : 256;
    const auto scaled = (int) ((double) base * juce::jmax (44100.0, oversampledRate) / 44100.0);
    return juce::jmax (1, juce::jmin (scaled, oversampledBlockSize));
}

double QVXProcessorBase::getGraphSampleRate() const
{
    const std::lock_guard<std::mutex> serial (reconfigureLock);
    return oversampling->oversampledSampleRate;
}

int QVXProcessorBase::getGraphBlockSize() const
{
    const std::lock_guard<std::mutex> serial (reconfigureLock);
    return appliedGraphBlockSize;
}

int QVXProcessorBase::getOversamplingFactor() const
{
    const std::lock_guard<std::mutex> serial (reconfigureLock);
    return oversampling->factor;
}

void QVXProcessorBase::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Before any lock: the message thread may need one of them before it gets to the desktop.
    makeDesktopBeforeAudio();

    {
        const std::lock_guard<std::mutex> serial (reconfigureLock);
        _withAudioThreadOut ([&]
        {
            // JUCE's wrappers prepare with processing stopped: until a block comes, a load has no
            // fade-out to wait for.
            lastBlockStartNanos.store (0, std::memory_order_relaxed);
            testAudio->prepare (sampleRate);
            _prepare (sampleRate, maximumBlockSize);
        });
    }

    _tellHostTheLatency();
    _reportPagesLeftInForks();

    if (juce::MessageManager::existsAndIsCurrentThread())
        _startMessageThreadWork();
    else
        messageThreadWork.triggerAsyncUpdate();
}

void QVXProcessorBase::releaseResources()
{
    // Hosts release with processing stopped: no block will play a fade-out until they prepare again.
    lastBlockStartNanos.store (0, std::memory_order_relaxed);
}

template <typename Work>
void QVXProcessorBase::_withAudioThreadOut (Work&& work)
{
    // The caller holds reconfigureLock. Blocks that start meanwhile output silence and touch nothing
    // the work changes, so the work needs no callback lock and the audio thread never waits for it.
    {
        const juce::ScopedLock lock (getCallbackLock());
        reconfiguring.store (true, std::memory_order_relaxed);
    }

    work();

    const juce::ScopedLock lock (getCallbackLock());
    reconfiguring.store (false, std::memory_order_relaxed);
}

void QVXProcessorBase::_prepare (double sampleRate, int maximumBlockSize)
{
    maximumBlockSize = juce::jmax (1, maximumBlockSize);
    // Wrappers set these before preparing; callers that prepare directly get the same picture.
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    auto* settings = getProcessorSettings();
    const auto stages = clampStages (settings->getOversamplingFactor());

    oversampling->prepare (stages, sampleRate, maximumBlockSize);

    {
        // The fade's switches (fadeIn, waitForFadeout) run on other threads under the callback lock
        // and read the rate this sets; the prepare is a few stores.
        const juce::ScopedLock lock (getCallbackLock());
        fadeUnit->prepareToPlay ((float) sampleRate, (float) maximumBlockSize);
    }

    hostSampleRate = sampleRate;
    hostBlockSize = maximumBlockSize;
    hostBlockFormat.store ({ (float) sampleRate, maximumBlockSize }, std::memory_order_release);   // before the nodes prepare
    appliedOversamplingStages = stages;

    auto* graph = getAudioGraphManager();
    graph->setNonRealtime (nonRealtimeMode.load (std::memory_order_acquire));
    _prepareGraph();

    preparedNodes.clear();
    for (auto* node : graph->getNodeProcessors())
        preparedNodes.push_back (node);

    const auto latency = _computeLatency();
    reportedLatency.store (latency, std::memory_order_relaxed);   // the caller tells the host

    profiling->loadMeasurer.reset (sampleRate, maximumBlockSize);

    channelHandler->updateMapping (*this);
    channelHandler->workBuffer.setSize (2, maximumBlockSize, false, false, true);
    QVXPrefault::audioBuffer (channelHandler->workBuffer);
    inputGuard.prepare (sampleRate);

    bypassDelay.allocate (2, latency);

    emptyMidi.ensureSize (16);
    settings->oversamplingChanged.store (false, std::memory_order_release);
    settings->blockSizeChanged.store (false, std::memory_order_release);
}

void QVXProcessorBase::_prepareGraph()
{
    appliedBlockSizeIndex = getProcessorSettings()->getInternalBlockSize();
    appliedGraphBlockSize = computeGraphBlockSize (appliedBlockSizeIndex, oversampling->oversampledSampleRate,
                                                   oversampling->oversampledBlockSize);
    getAudioGraphManager()->prepareToPlay (oversampling->oversampledSampleRate, appliedGraphBlockSize);
}

void QVXProcessorBase::_applySettingsChange()
{
    // The writer's thread (a state load, or any writer of the settings); the audio thread only ever
    // sees the result. The re-prepare silences the output, so it happens faded out: inside a load's
    // fade, or inside one of its own.
    auto* settings = getProcessorSettings();
    const auto needsPrepare = [&]
    {
        return hostSampleRate > 0.0   // else the first prepare reads the settings
            && (clampStages (settings->getOversamplingFactor()) != appliedOversamplingStages
                || settings->getInternalBlockSize() != appliedBlockSizeIndex);
    };

    bool fade = false;
    {
        const std::lock_guard<std::mutex> serial (reconfigureLock);
        if (! needsPrepare())
            return;

        // The fade unit's state is the audio thread's, switched only under the callback lock. Before
        // the host has played anything since it prepared there is nothing to fade.
        const juce::ScopedLock lock (getCallbackLock());
        fade = fadeUnit->isIdle() && lastBlockStartNanos.load (std::memory_order_relaxed) != 0;
    }

    if (fade)
        waitForFadeout();

    {
        const std::lock_guard<std::mutex> serial (reconfigureLock);

        if (needsPrepare())
        {
            const auto stagesChanged = clampStages (settings->getOversamplingFactor()) != appliedOversamplingStages;

            _withAudioThreadOut ([&]
            {
                if (stagesChanged)
                {
                    _prepare (hostSampleRate, hostBlockSize);
                }
                else
                {
                    _prepareGraph();
                    settings->blockSizeChanged.store (false, std::memory_order_release);
                }
            });
        }
    }

    if (fade)
        fadeIn();

    _tellHostTheLatency();
}

void QVXProcessorBase::_tellHostTheLatency()
{
    // Outside every lock the audio thread or a re-prepare takes: JUCE passes the change on to the
    // wrapper, and a host may answer at once by preparing the plug-in again. The recursive lock only
    // orders callers on different threads around JUCE's plain latency field.
    const juce::ScopedLock lock (latencyReportLock);
    setLatencySamples (reportedLatency.load (std::memory_order_relaxed));
}

int QVXProcessorBase::_computeLatency() const noexcept
{
    const auto graphLatency = (double) getAudioGraphManager()->getGraphLatencySamples();
    const auto total = graphLatency / (double) oversampling->factor + oversampling->getLatencyInHostSamples();
    return (int) std::round (total);   // halves away from zero
}

void QVXProcessorBase::graphRenderingSequenceRebuilt()
{
    // Message thread, some time after a rebuild.
    _applyGraphLatency();
}

void QVXProcessorBase::_applyGraphLatency()
{
    // The writer of the rebuild or the message thread: the host learns the new latency from here,
    // never from inside a block (JUCE's VST3 wrapper answers a latency change with a message).
    {
        const std::lock_guard<std::mutex> serial (reconfigureLock);

        if (hostSampleRate <= 0.0)
            return;

        getAudioGraphManager()->clearRebuiltFlag();
        const auto latency = _computeLatency();

        if (latency != reportedLatency.load (std::memory_order_relaxed))
        {
            const juce::ScopedLock lock (getCallbackLock());
            reportedLatency.store (latency, std::memory_order_relaxed);
            bypassDelay.setDelay (latency);
        }
    }

    _tellHostTheLatency();
}

void QVXProcessorBase::_onAudioMarksTimer()
{
    QVXMessageThread::follow();   // learns a thread that took the message thread's role over

    // The performance counter's print-out, which the audio thread leaves to this thread.
    _printProfilingStatistics (profiling->takeDueStatistics());
    _reportDroppedMidi (false);
    _reportOfflineLosses (false);

    // A node that changed its latency, or waits to be prepared or released, left a mark the audio
    // thread may not act on: a rebuild here prepares and releases nodes and measures the latency.
    // While rebuilds are suspended (a load in progress) the mark stays for the load's own rebuild.
    auto* graph = getAudioGraphManager();

    if (! graph->didAnyNodeLatencyChanged())
        return;

    graph->rebuildGraph();
    _applyGraphLatency();
}

void QVXProcessorBase::_reportDroppedMidi (bool atEnd)
{
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    auto dropped = droppedMidiLines.add (oversampling->takeDroppedMidiEvents(), nowMs);

    if (atEnd)
        dropped += droppedMidiLines.takeHeldBack();

    // Lost events are a warning: the plug-in and its host play on; a product that plays MIDI misses them.
    if (dropped > 0)
        getLogStream() << QVXLogLevel::WARN
                       << juce::String (dropped) + " MIDI event(s) dropped: more events waited for a later block than the "
                              + juce::String (QVXProcessorOversampling::pendingMidiReserveBytes)
                              + " bytes kept for them (told at most once a minute)";
}

void QVXProcessorBase::_reportPagesLeftInForks()
{
    // The system's answer, the same for every instance: told once.
    static std::atomic<bool> told { false };

    if (QVXUnforkedPages::getNumRefused() > 0 && ! told.exchange (true))
        getLogStream() << QVXLogLevel::WARN
                       << "The system would not keep the audio thread's rings and delay lines out of forks (madvise: "
                              + juce::String (std::strerror (QVXUnforkedPages::getLastRefusalError()))
                              + "): after a fork in the host's process, audio calls may wait for page faults";
}

void QVXProcessorBase::_reportOfflineLosses (bool includeOngoing)
{
    const auto losses = getAudioGraphManager()->takeOfflineLosses (includeOngoing);

    if (losses.silentEpisodes > 0)
        getLogStream() << QVXLogLevel::ERROR
                       << "Offline render: the processing graph was not ready in time, so " + juce::String (losses.silentBlocks)
                              + " block(s) were rendered as silence"
                              + (losses.silentEpisodes > 1 ? " (in " + juce::String (losses.silentEpisodes) + " renders)"
                                                           : juce::String());

    if (losses.passedByBlocks > 0)
    {
        using Graph = Quorvel::AudioProcessorGraph;
        const auto oneNode = juce::isPowerOfTwo (losses.passedByNodes)
                          && losses.passedByNodes != Graph::nodeIdBit (Graph::lastNodeIdNamedAlone + 1);
        getLogStream() << QVXLogLevel::ERROR
                       << "Offline render: " + juce::String (losses.passedByBlocks) + " block(s) passed "
                              + nameNodes (losses.passedByNodes) + " by, as if bypassed: a writer was preparing or releasing "
                              + (oneNode ? "it" : "them") + " past the "
                              + juce::String (Graph::offlineWaitLimitMs)
                              + " ms an offline block waits for one";
    }
}
