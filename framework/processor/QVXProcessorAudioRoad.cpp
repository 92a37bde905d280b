// The audio road: what a host block goes through, from the host's buffer to the graph and back.
// Threads: everything here runs on the host's audio thread, under the callback lock. Nothing here
// allocates, takes a lock that can wait, posts a message or waits for the message thread; what the
// message thread must act on is left in atomics (see _onAudioMarksTimer).
#include "framework/processor/QVXProcessorBase.h"

#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXFunctionalFadeOut.h"
#include "framework/processor/QVXProcessorChannelHandler.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "framework/processor/QVXProcessorProfiling.h"
#include "framework/processor/QVXProcessorTestAudio.h"

namespace
{
constexpr float outputClampLimit = 0.999f;

/** The bytes JUCE's plug-in wrappers reserve in the MIDI buffer they pass to every block (each one
    after preparing the plug-in; a MidiBuffer never gives storage back): MIDI output may fill them
    without allocating. Any other caller is only known to have the bytes its events take. */
int getWrapperMidiReserve (juce::AudioProcessor::WrapperType type) noexcept
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_VST3:
        case juce::AudioProcessor::wrapperType_AudioUnit:
        case juce::AudioProcessor::wrapperType_AAX:
            return 2048;
        case juce::AudioProcessor::wrapperType_LV2:
            return 8192;
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_Standalone:
        case juce::AudioProcessor::wrapperType_Unity:
        default:
            return 0;
    }
}

/** MIDI out stays within the storage the host's buffer is known to have: the bytes it came with, or
    the room its wrapper reserved. What finds no room waits for the next block. */
int getHostMidiRoom (const juce::MidiBuffer& midi, juce::AudioProcessor::WrapperType type) noexcept
{
    return juce::jmax (midi.data.size(), getWrapperMidiReserve (type));
}
} // namespace

void QVXProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    const auto hostMidiRoom = getHostMidiRoom (midi, wrapperType);

    // Never prepared (nothing below exists yet), or being re-prepared off this thread.
    if (reconfiguring.load (std::memory_order_relaxed) || hostBlockSize <= 0)
    {
        buffer.clear();
        _deliverCarriedMidi (midi, 0, hostMidiRoom);
        return;
    }

    if (numSamples <= hostBlockSize)
    {
        _processPiece (buffer, midi, 0, hostMidiRoom);
        return;
    }

    // Some hosts pass more than they announced; the buffers are sized for the announced block. The
    // first piece takes all the host's events; those of later pieces wait for them as pending MIDI.
    for (int start = 0; start < numSamples; start += hostBlockSize)
    {
        const auto length = juce::jmin (hostBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        if (isSuspended())
        {
            // Suspended after a completed fade-out (set under the callback lock the caller holds, so
            // never in the middle of a block): a host that calls anyway hears what a wrapper gives.
            piece.clear();
            _deliverCarriedMidi (midi, start, hostMidiRoom);
        }
        else
        {
            _processPiece (piece, midi, start, hostMidiRoom);
        }
    }
}

//==============================================================================
// The steps of a piece, in the order _processPiece takes them; each has that one caller and sits in
// its file, so the compiler can inline it there.

void QVXProcessorBase::_markPieceStarted() noexcept
{
    lastBlockStartNanos.store (_nowNanos(), std::memory_order_relaxed);   // the fade's wait reads it
    timelineSkipped.store (false, std::memory_order_relaxed);
    bypassDelay.noteProcessedBlock();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> QVXProcessorBase::_readPlayHead() noexcept
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* hostPlayHead = getPlayHead())
    {
        position = hostPlayHead->getPosition();   // empty when the host gives nothing

        if (position.hasValue())
            if (const auto bpm = position->getBpm())
                lastBPM.store ((float) *bpm, std::memory_order_relaxed);
    }

    return position;
}

QVXProcessorBase::ProfilingRun QVXProcessorBase::_startProfilingRun() noexcept
{
    const auto active = profiling->active.load (std::memory_order_relaxed);
    const ProfilingRun run { active, active && profiling->startRun() };

    if (run.active)
    {
        profiling->pendingTimer.reset();
        profiling->pendingTimer.emplace (profiling->loadMeasurer, hostBlockSize);
    }

    return run;
}

void QVXProcessorBase::_readInput (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (channel, 0, n);

    channelHandler->fillWorkBuffer (buffer, n);

    if (n > 0)
    {
        // In the standalone wrapper a developer's test file may replace the host's input.
        juce::AudioBuffer<float> workView (channelHandler->workBuffer.getArrayOfWritePointers(), 2, n);
        testAudio->_generateSimpleSample (workView);

        // A sample no audio holds stops here, ahead of the oversampler, whose filters would spread
        // it over dozens of samples before anything behind them could tell it from the signal.
        for (int channel = 0; channel < 2; ++channel)
            inputGuard.process (workView.getWritePointer (channel), channel, n);
    }
}

void QVXProcessorBase::_followMessageThreadChanges() noexcept
{
    auto* settings = getProcessorSettings();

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
}

void QVXProcessorBase::_followTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                         int positionOffset, int n) noexcept
{
    auto* graph = getAudioGraphManager();

    if (position.hasValue() && position->getIsPlaying())
    {
        const auto hostTime = position->getTimeInSamples().orFallback (0);
        const auto timeInSamples = hostTime + positionOffset;

        // A host that says it plays but gives the same position for block after block (Audacity 3.2
        // applying an effect gives frame 0 for each) has no time to follow: the plug-in keeps its
        // own, whatever length each block has. A position that moves is followed, jumps included.
        const auto standsStill = positionOffset == 0 && lastHostBlockTime == hostTime;

        if (! standsStill && timeInSamples >= 0
            && (expectedTransportPosition < timeInSamples - n || expectedTransportPosition > timeInSamples + n))
        {
            timelineSkipped.store (true, std::memory_order_relaxed);

            graph->requestReset();   // graph->reset() would take the build lock
        }

        if (positionOffset == 0)
            lastHostBlockTime = hostTime;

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
}

void QVXProcessorBase::_renderGraph (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    auto& work = channelHandler->workBuffer;
    juce::dsp::AudioBlock<float> workBlock (work.getArrayOfWritePointers(), 2, 0, (size_t) n);
    auto upsampled = oversampling->oversampler->processSamplesUp (workBlock);

    const auto numUpChannels = juce::jmin ((int) upsampled.getNumChannels(), 2);
    for (int channel = 0; channel < numUpChannels; ++channel)
        oversampling->channelPointers[(size_t) channel] = upsampled.getChannelPointer ((size_t) channel);

    const auto nOs = (int) upsampled.getNumSamples();
    juce::AudioBuffer<float> oversampled (oversampling->channelPointers.data(), numUpChannels, nOs);

    getAudioGraphManager()->processBlock (oversampled, oversampling->graphMidi);

    buffer.setNotClear();
    const auto numHostChannels = (size_t) juce::jmin (2, buffer.getNumChannels());
    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), numHostChannels, 0, (size_t) n);
    oversampling->oversampler->processSamplesDown (hostBlock);
}

void QVXProcessorBase::_clampOutput (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (oversampling->factor <= 1 || ! limiterOn.load (std::memory_order_relaxed))
        return;

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        juce::FloatVectorOperations::clip (samples, samples, -outputClampLimit, outputClampLimit, n);
    }
}

void QVXProcessorBase::_countAudibleOutput (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (auto* analytics = getAnalyticsManagerInterface())
        if (buffer.getMagnitude (0, n) > 0.0f)
            analytics->pushActiveAudioGenerated ((float) ((double) n / hostSampleRate));
}

void QVXProcessorBase::_routeMidiOut (juce::MidiBuffer& midi, int n, int positionOffset, int hostMidiRoom) noexcept
{
    if (! midiOutFromGraph.load (std::memory_order_relaxed))
        return;

    if (positionOffset == 0)
        midi.clear();   // the first piece read the host's events already

    oversampling->routeMidiOutOfGraph (midi, n, positionOffset, hostMidiRoom);
}

void QVXProcessorBase::_deliverCarriedMidi (juce::MidiBuffer& midi, int positionOffset, int hostMidiRoom) noexcept
{
    // Without graph MIDI out the host's events pass as they are, and what the input lane carries
    // stays for the graph's next block: its times lie before those of anything the host sends later.
    if (midiOutFromGraph.load (std::memory_order_relaxed))
        oversampling->deliverCarriedMidi (midi, positionOffset, hostMidiRoom);
}

void QVXProcessorBase::_reportFinishedFadeOut() noexcept
{
    if (! fadeUnit->hasFinishedFadeOut())
        return;

    // The waiter polls this; a signal or a suspension from here would take locks.
    fadeUnit->clearFinishedFadeOut();
    fadeOutFinished.store (true, std::memory_order_release);
}

void QVXProcessorBase::_stopProfilingRun (ProfilingRun run) noexcept
{
    if (run.counting)
        profiling->stopRun();   // the message thread prints the statistics (see _onAudioMarksTimer)

    if (run.active)
        profiling->pendingTimer.reset();   // registers the block's render time
}

//==============================================================================
void QVXProcessorBase::_processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int positionOffset,
                                      int hostMidiRoom) noexcept
{
    const auto n = buffer.getNumSamples();
    _markPieceStarted();

    // Faded out for a load: silent (but for the ramp after a cut), and the graph rests as it would
    // while suspended, until fadeIn.
    if (fadeUnit->isFadedOut())
    {
        buffer.clear();
        fadeUnit->process (buffer, n);
        outputFadeActive.store (true, std::memory_order_release);
        _deliverCarriedMidi (midi, positionOffset, hostMidiRoom);
        return;
    }

    const auto position = _readPlayHead();
    const auto profilingRun = _startProfilingRun();
    juce::ScopedNoDenormals noDenormals;

    _readInput (buffer, n);
    _followMessageThreadChanges();
    _followTransport (position, positionOffset, n);

    // An empty block passes no events on: they all wait, as pending MIDI, for the block that holds them.
    oversampling->routeMidiIntoGraph (positionOffset == 0 ? midi : emptyMidi, n);

    if (n > 0)
    {
        _renderGraph (buffer, n);
        _clampOutput (buffer, n);
        _countAudibleOutput (buffer, n);   // before the fade, so a block the fade silences still counts
        fadeUnit->process (buffer, n);
    }

    _routeMidiOut (midi, n, positionOffset, hostMidiRoom);
    _reportFinishedFadeOut();
    outputFadeActive.store (! fadeUnit->isIdle(), std::memory_order_release);
    _stopProfilingRun (profilingRun);
}

//==============================================================================
void QVXProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    fadeUnit->forgetLastPlayed();
    _deliverCarriedMidi (midi, 0, getHostMidiRoom (midi, wrapperType));

    if (reconfiguring.load (std::memory_order_relaxed))
        return;   // the delay line is being resized: the input passes undelayed meanwhile

    const auto n = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto servesLayout = numInputs == 1 || numInputs == 2;

    bypassDelay.process (buffer, servesLayout ? juce::jmin (numInputs, buffer.getNumChannels()) : 0);

    if (numInputs == 1 && getTotalNumOutputChannels() == 2 && n > 0 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
}
