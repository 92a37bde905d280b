#include "framework/processor/QVXProcessorBase.h"

#include "framework/constants/QVXPresetSectionDefines.h"
#include "framework/constants/QVXSessionMetaDefines.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXSafeText.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXFunctionalFadeOut.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/processor/QVXProcessorChannelHandler.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "framework/processor/QVXProcessorProfiling.h"
#include "framework/processor/QVXProcessorTestAudio.h"

#include <cmath>

namespace
{
constexpr int productNodeId = 3;
constexpr int maxOversamplingStages = 2;
// Room in the bypass delay line beyond the latency of the last prepare, so a latency that grows
// while playing needs no allocation on the audio thread.
constexpr int bypassDelayReserve = 8192;
constexpr float outputClampLimit = 0.999f;
constexpr int fadeOutWaitMs = 200;
// How often the message thread looks at the marks the audio thread leaves for it.
constexpr int audioMarksIntervalMs = 40;

const juce::Identifier metaType { "Meta" };
const juce::Identifier appStateType { "App_State" };
const juce::Identifier uuidProperty { "UUID" };
const juce::Identifier productIdProperty { "PRODUCT_ID" };
const juce::Identifier versionProperty { "VERSION" };

int clampStages (int stages) noexcept
{
    return juce::jlimit (0, maxOversamplingStages, stages);
}

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}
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

        auto* graph = getAudioGraphManager();
        graph->removeGraphListener (this);
        graph->releaseResources();

        bypassDelayBuffer.setSize (0, 0);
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
    });
}

//==============================================================================
int QVXProcessorBase::computeGraphBlockSize (int index, double oversampledRate, int oversampledBlockSize) noexcept
{
    static constexpr int baseSizes[] = { 8, 16, 32, 64, 128, 256 };
    const auto base = juce::isPositiveAndBelow (index, 6) ? baseSizes[index] : 256;
    const auto scaled = (int) ((double) base * juce::jmax (44100.0, oversampledRate) / 44100.0);
    return juce::jmax (1, juce::jmin (scaled, oversampledBlockSize));
}

double QVXProcessorBase::getGraphSampleRate() const noexcept
{
    return oversampling->oversampledSampleRate;
}

int QVXProcessorBase::getOversamplingFactor() const noexcept
{
    return oversampling->factor;
}

void QVXProcessorBase::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    {
        const std::lock_guard<std::mutex> serial (reconfigureLock);
        _withAudioThreadOut ([&]
        {
            testAudio->prepare (sampleRate);
            _prepare (sampleRate, maximumBlockSize);
        });
    }

    _tellHostTheLatency();

    if (juce::MessageManager::existsAndIsCurrentThread())
        _startMessageThreadWork();
    else
        messageThreadWork.triggerAsyncUpdate();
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
    fadeUnit->prepareToPlay ((float) sampleRate, (float) maximumBlockSize);

    hostSampleRate = sampleRate;
    hostBlockSize = maximumBlockSize;
    appliedOversamplingStages = stages;

    auto* graph = getAudioGraphManager();
    graph->setNonRealtime (isNonRealtime());
    _prepareGraph();

    preparedNodes.clear();
    for (auto* node : graph->getNodeProcessors())
        preparedNodes.push_back (node);

    const auto latency = _computeLatency();
    reportedLatency.store (latency, std::memory_order_relaxed);   // the caller tells the host

    profiling->loadMeasurer.reset (sampleRate, maximumBlockSize);

    channelHandler->updateMapping (*this);
    channelHandler->workBuffer.setSize (2, maximumBlockSize, false, false, true);
    channelHandler->workBuffer.clear();

    bypassDelayBuffer.setSize (2, juce::jmax (0, latency) + 1 + bypassDelayReserve, false, false, true);
    _resizeBypassDelay (latency);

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
    // The writer's thread (a state load); the audio thread only ever sees the result.
    {
        const std::lock_guard<std::mutex> serial (reconfigureLock);

        if (hostSampleRate <= 0.0)
            return;   // the first prepare reads the settings

        auto* settings = getProcessorSettings();
        const auto stagesChanged = clampStages (settings->getOversamplingFactor()) != appliedOversamplingStages;

        if (! stagesChanged && settings->getInternalBlockSize() == appliedBlockSizeIndex)
            return;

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

void QVXProcessorBase::_resizeBypassDelay (int latency) noexcept
{
    const auto capacity = bypassDelayBuffer.getNumSamples();
    bypassDelayLength = juce::jlimit (0, juce::jmax (0, capacity - 1), latency);
    bypassBufferLength = juce::jmin (capacity, bypassDelayLength + 1);
    bypassDelayBuffer.clear();
    bypassWritePosition = 0;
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
            _resizeBypassDelay (latency);
        }
    }

    _tellHostTheLatency();
}

void QVXProcessorBase::_onAudioMarksTimer()
{
    // The performance counter's print-out, which the audio thread leaves to this thread.
    _printProfilingStatistics (profiling->takeDueStatistics());

    // A node that changed its latency, or waits to be prepared or released, left a mark the audio
    // thread may not act on: a rebuild here prepares and releases nodes and measures the latency.
    // While rebuilds are suspended (a load in progress) the mark stays for the load's own rebuild.
    auto* graph = getAudioGraphManager();

    if (! graph->didAnyNodeLatencyChanged())
        return;

    graph->rebuildGraph();
    _applyGraphLatency();
}

//==============================================================================
void QVXProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    // Never prepared (nothing below exists yet), or being re-prepared off this thread.
    if (reconfiguring.load (std::memory_order_relaxed) || hostBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    // The host's MIDI buffer has at least the bytes it came with: MIDI out stays within them.
    const auto hostMidiReserve = midi.data.size();

    if (numSamples <= hostBlockSize)
    {
        _processPiece (buffer, midi, 0, hostMidiReserve);
        return;
    }

    // Some hosts pass more than they announced; the buffers are sized for the announced block. The
    // first piece takes all the host's events; those of later pieces wait for them as pending MIDI.
    for (int start = 0; start < numSamples; start += hostBlockSize)
    {
        const auto length = juce::jmin (hostBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        if (isSuspended())
            piece.clear();   // a fade-out ended in an earlier piece
        else
            _processPiece (piece, midi, start, hostMidiReserve);
    }
}

void QVXProcessorBase::_processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int positionOffset,
                                      int hostMidiReserve) noexcept
{
    const auto n = buffer.getNumSamples();
    auto* settings = getProcessorSettings();
    auto* graph = getAudioGraphManager();

    processedOnce.store (true, std::memory_order_relaxed);
    timelineSkipped.store (false, std::memory_order_relaxed);
    processedLastBlock.store (true, std::memory_order_relaxed);

    // Faded out for a load: silent, and the graph rests as it would while suspended, until fadeIn.
    if (fadeUnit->isFadedOut())
    {
        buffer.clear();
        return;
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* hostPlayHead = getPlayHead())
    {
        position = hostPlayHead->getPosition();   // empty when the host gives nothing

        if (position.hasValue())
            if (const auto bpm = position->getBpm())
                lastBPM.store ((float) *bpm, std::memory_order_relaxed);
    }

    const auto profilingActive = profiling->active.load (std::memory_order_relaxed);
    const auto counting = profilingActive && profiling->startRun();

    if (profilingActive)
    {
        profiling->pendingTimer.reset();
        profiling->pendingTimer.emplace (profiling->loadMeasurer, hostBlockSize);
    }

    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (channel, 0, n);

    channelHandler->fillWorkBuffer (buffer, n);

    if (n > 0)
    {
        // In the standalone wrapper a developer's test file may replace the host's input.
        juce::AudioBuffer<float> workView (channelHandler->workBuffer.getArrayOfWritePointers(), 2, n);
        testAudio->_generateSimpleSample (workView);
    }

    // The writer of the settings has already re-prepared (off this thread); only the marks remain.
    settings->blockSizeChanged.store (false, std::memory_order_relaxed);
    settings->oversamplingChanged.store (false, std::memory_order_relaxed);

    // Rebuilds and latency reports are the message thread's (see _onAudioMarksTimer).
    fadeUnit->setLatency (reportedLatency.load (std::memory_order_relaxed));

    if (auto* session = getSessionInfo())
    {
        const auto tempoScale = (float) session->getGlobalBPMScalar();

        if (tempoScale != settings->cachedTempoScale.load (std::memory_order_relaxed))
        {
            for (auto* node : preparedNodes)
                if (node->isPrepared())
                    node->resyncRequested.store (true, std::memory_order_release);

            settings->cachedTempoScale.store (tempoScale, std::memory_order_relaxed);
        }
    }

    if (position.hasValue() && position->getIsPlaying())
    {
        const auto timeInSamples = position->getTimeInSamples().orFallback (0) + positionOffset;

        if (timeInSamples >= 0
            && (expectedTransportPosition < timeInSamples - n || expectedTransportPosition > timeInSamples + n))
        {
            timelineSkipped.store (true, std::memory_order_relaxed);

            graph->requestReset();   // graph->reset() would take the graph lock
        }

        expectedTransportPosition = timeInSamples + n;
    }

    graph->setPlayHead (getPlayHead());

    if (position.hasValue())
    {
        const auto state = position->getIsPlaying() ? 1 : 0;

        if (state != transportState)
        {
            transportState = state;

            for (auto* node : preparedNodes)
                if (node->isPrepared())
                    node->playbackChanged (state == 1 ? QVXPlaybackState::playing : QVXPlaybackState::stopped);
        }
    }

    // An empty block passes no events on: they all wait, as pending MIDI, for the block that holds them.
    oversampling->routeMidiIntoGraph (positionOffset == 0 ? midi : emptyMidi, n);

    if (n > 0)
    {
        auto& work = channelHandler->workBuffer;
        juce::dsp::AudioBlock<float> workBlock (work.getArrayOfWritePointers(), 2, 0, (size_t) n);
        auto upsampled = oversampling->oversampler->processSamplesUp (workBlock);

        const auto numUpChannels = juce::jmin ((int) upsampled.getNumChannels(), 2);
        for (int channel = 0; channel < numUpChannels; ++channel)
            oversampling->channelPointers[(size_t) channel] = upsampled.getChannelPointer ((size_t) channel);

        const auto nOs = (int) upsampled.getNumSamples();
        juce::AudioBuffer<float> oversampled (oversampling->channelPointers.data(), numUpChannels, nOs);

        graph->processBlock (oversampled, oversampling->graphMidi);

        buffer.setNotClear();
        const auto numHostChannels = (size_t) juce::jmin (2, buffer.getNumChannels());
        juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), numHostChannels, 0, (size_t) n);
        oversampling->oversampler->processSamplesDown (hostBlock);

        if (oversampling->factor > 1 && limiterOn.load (std::memory_order_relaxed))
        {
            for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
            {
                auto* samples = buffer.getWritePointer (channel);
                juce::FloatVectorOperations::clip (samples, samples, -outputClampLimit, outputClampLimit, n);
            }
        }

        // Audible output counts before the fade, so a block the fade silences still counts.
        if (auto* analytics = getAnalyticsManagerInterface())
            if (buffer.getMagnitude (0, n) > 0.0f)
                analytics->pushActiveAudioGenerated ((float) ((double) n / hostSampleRate));

        fadeUnit->process (buffer, n);
    }

    if (midiOutFromGraph.load (std::memory_order_relaxed))
    {
        if (positionOffset == 0)
            midi.clear();   // the first piece read the host's events already

        oversampling->routeMidiOutOfGraph (midi, n, positionOffset, hostMidiReserve);
    }

    if (fadeUnit->hasFinishedFadeOut())
    {
        // The waiter polls this; a signal or a suspension from here would take locks.
        fadeUnit->clearFinishedFadeOut();
        fadeOutFinished.store (true, std::memory_order_release);
    }

    if (counting)
        profiling->stopRun();   // the message thread prints the statistics (see _onAudioMarksTimer)

    if (profilingActive)
        profiling->pendingTimer.reset();   // registers the block's render time
}

void QVXProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();

    if (reconfiguring.load (std::memory_order_relaxed))
        return;   // the delay line is being resized: the input passes undelayed meanwhile

    if (processedLastBlock.exchange (false, std::memory_order_relaxed))
        bypassDelayBuffer.clear();

    const auto numInputs = getTotalNumInputChannels();

    if (numInputs != 1 && numInputs != 2)
        return;

    const auto numDelayed = juce::jmin (numInputs, buffer.getNumChannels());

    if (n > 0 && bypassDelayLength > 0 && bypassBufferLength > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            auto readPosition = bypassWritePosition - bypassDelayLength;
            if (readPosition < 0)
                readPosition += bypassBufferLength;

            for (int channel = 0; channel < numDelayed; ++channel)
            {
                bypassDelayBuffer.setSample (channel, bypassWritePosition, buffer.getSample (channel, i));
                buffer.setSample (channel, i, bypassDelayBuffer.getSample (channel, readPosition));
            }

            if (++bypassWritePosition >= bypassBufferLength)
                bypassWritePosition = 0;
        }
    }

    if (numInputs == 1 && getTotalNumOutputChannels() == 2 && n > 0 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
}

//==============================================================================
void QVXProcessorBase::fadeIn()
{
    const juce::ScopedLock lock (getCallbackLock());
    suspendProcessing (false);
    fadeUnit->startFadeIn();
    fadeOutFinished.store (false, std::memory_order_relaxed);
}

void QVXProcessorBase::waitForFadeout()
{
    {
        const juce::ScopedLock lock (getCallbackLock());

        // A report left from an earlier fade-out nobody waited for must not end this wait early.
        if (fadeUnit->startFadeOut())
            fadeOutFinished.store (false, std::memory_order_relaxed);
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
        suspendProcessing (true);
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
    juce::AudioProcessor::setNonRealtime (isNonRealtime);

    if (auto* graph = getAudioGraphManager())
        graph->setNonRealtime (isNonRealtime);
}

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

//==============================================================================
void QVXProcessorBase::getStateInformation (juce::MemoryBlock& destination)
{
    // The trees are the message thread's; a host thread reading them would race its writes.
    juce::String text;
    runOnMessageThreadAndWait ([this, &text] { text = createStateText(); });
    QVXHostStateFrame::write (text, destination);
}

void QVXProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    const auto text = QVXHostStateFrame::read (data, sizeInBytes);

    if (! text.has_value())
        return;

    const auto root = QVXSafeText::parseXml (*text);

    if (root == nullptr)
        return;

    // On the message thread, whoever calls: the loader's listeners, the bus and the trees live there,
    // and bus messages are then delivered at once, in order, with the values they describe.
    runOnMessageThreadAndWait ([this, &root]
    {
        if (! restoreStateFromXml (*root))
            return;

        _applyGraphLatency();
        _announceRestoredValuesToLV2Host();
    });
}

void QVXProcessorBase::_announceRestoredValuesToLV2Host()
{
    // VST3 and AU hosts read every parameter back after a restore. JUCE's LV2 wrapper reports to the
    // host only the changes it is told about (at its next run), so an LV2 host would otherwise keep
    // showing, automating and saving the values from before the restore.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

juce::String QVXProcessorBase::createStateText()
{
    auto* presets = getPresetManagerInterface();
    auto* info = presets != nullptr ? presets->getCurrentPresetInfo() : nullptr;
    auto* actions = presets != nullptr ? presets->getPresetActions() : nullptr;

    juce::ValueTree state (QVXProductIdentity::getName().removeCharacters (" "));

    juce::ValueTree meta (metaType);
    meta.setProperty (uuidProperty, info != nullptr ? info->uid : juce::String ("NA"), nullptr);
    meta.setProperty (productIdProperty, QVXProductIdentity::getSlug(), nullptr);
    meta.setProperty (versionProperty, productVersion, nullptr);
    state.appendChild (meta, nullptr);

    // Sections are copied: a tree has one parent, and some owners hand out their live tree.
    juce::ValueTree appState (appStateType);
    appState.appendChild (getParameterManagerInterface()->getParameterValueTree().createCopy(), nullptr);

    for (const auto section : { PresetSection::NodeProperties, PresetSection::Connections,
                                PresetSection::ProcessorGroupStates, PresetSection::ProcessorGroupBankStates })
        appState.appendChild (actions != nullptr ? actions->_getPresetSection (section).createCopy()
                                                 : juce::ValueTree (PresetSectionStrings[(int) section]),
                              nullptr);

    appState.appendChild (getProcessorSettings()->getSettingsTree().createCopy(), nullptr);
    state.appendChild (appState, nullptr);

    auto xml = state.createXml();

    if (auto* session = getSessionInfo())
        if (auto sessionXml = session->tree.createXml())
            xml->addChildElement (sessionXml.release());

    auto* presetMeta = xml->createNewChildElement (session_meta_xml_tag);
    presetMeta->setAttribute (session_meta_file_path, info != nullptr ? info->file.getFullPathName() : juce::String());
    presetMeta->setAttribute (session_meta_file_name, info != nullptr ? info->name : juce::String ("Default"));
    presetMeta->setAttribute (session_meta_file_pack, info != nullptr ? info->pack : juce::String());
    presetMeta->setAttribute (session_meta_file_uid, info != nullptr ? info->uid : juce::String ("NA"));

    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}

bool QVXProcessorBase::restoreStateFromXml (const juce::XmlElement& root)
{
    // Everything that can refuse the state is checked before anything changes.
    if (! root.hasTagName (QVXProductIdentity::getName().removeCharacters (" ")))
        return false;

    auto state = juce::ValueTree::fromXml (root);
    const auto version = state.getChildWithName (metaType).getProperty (versionProperty, QVXVersionHelpers::NO_VERSION).toString();
    const auto newerMajorVersion = QVXVersionHelpers::_newVersionGreater (productVersion, version, true);

    auto* presets = getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getPresetActions() : nullptr;
    auto* info = presets != nullptr ? presets->getCurrentPresetInfo() : nullptr;
    auto* session = getSessionInfo();

    if (newerMajorVersion || ! state.getChildWithName (appStateType).isValid())
    {
        // The loader refuses it too, and tells the user why.
        if (actions != nullptr)
            actions->setCurrentPresetData (state, true, {}, "Default", "NA", "User");
        return false;
    }

    juce::ValueTree sessionBefore;

    if (session != nullptr)
    {
        sessionBefore = session->tree.createCopy();

        if (const auto* sessionXml = findChildIgnoringCase (root, QVXSessionInfo::mSessionInfoChunkName))
        {
            // The element may differ in letter case; the session accepts only its own type.
            juce::ValueTree saved (QVXSessionInfo::mSessionInfoChunkName);
            saved.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*sessionXml), nullptr);
            (void) session->restoreFrom (saved);
        }
    }

    juce::File file;
    juce::String name { "Default" }, pack { "User" }, uid { "NA" };

    if (const auto* presetMeta = findChildIgnoringCase (root, session_meta_xml_tag))
    {
        const auto path = presetMeta->getStringAttribute (session_meta_file_path);

        if (juce::File::isAbsolutePath (path))
            file = juce::File (path);

        if (presetMeta->hasAttribute (session_meta_file_name))
        {
            name = presetMeta->getStringAttribute (session_meta_file_name);

            if (name.isEmpty() && file != juce::File() && file.exists())
                name = file.getFileNameWithoutExtension();
        }

        pack = presetMeta->getStringAttribute (session_meta_file_pack, "User");
        uid = presetMeta->getStringAttribute (session_meta_file_uid, "NA");
    }

    if (actions == nullptr)
        return true;

    // The loader can still refuse (names with paths in them); it then leaves its record alone, which
    // the cleared flag reveals, and the session values go back to what they were.
    const auto wasLoaded = info != nullptr && info->loaded;
    if (info != nullptr)
        info->loaded = false;

    actions->setCurrentPresetData (state, true, file, name, uid, pack);

    if (info != nullptr && ! info->loaded)
    {
        info->loaded = wasLoaded;

        if (session != nullptr)
            (void) session->restoreFrom (sessionBefore);

        return false;
    }

    return true;
}
