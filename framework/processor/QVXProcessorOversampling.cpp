#include "framework/processor/QVXProcessorOversampling.h"

#include "framework/platform/QVXPrefault.h"

#include <cmath>

namespace
{
/** The half-band filter design of one 2x stage: JUCE's arguments for its FIR type at normal
    quality, the first stage (next to the signal band) twice as steep as the others. */
struct StageDesign
{
    float transitionWidthUp, stopBandDecibelsUp, transitionWidthDown, stopBandDecibelsDown;
};

StageDesign getStageDesign (int stage) noexcept
{
    const auto steepness = stage == 0 ? 0.5f : 1.0f;
    const auto attenuationStep = 8.0f * (float) stage;
    return { 0.12f * steepness, -70.0f + attenuationStep, 0.15f * steepness, -60.0f + attenuationStep };
}
} // namespace

QVXProcessorOversampling::QVXProcessorOversampling (QVXProcessorInterface* processorInterfaceToUse)
    : processorInterface (processorInterfaceToUse)
{
    QVXPrefault::midiBuffer (hostMidiCopy, hostMidiCopyReserveBytes);
}

void QVXProcessorOversampling::prepare (int stages, double hostSampleRate, int hostBlockSize)
{
    stages = juce::jmax (0, stages);
    numInputChannels = 2;
    numOutputChannels = 2;
    channelPointers.fill (nullptr);
    factor = 1;
    oversampledSampleRate = hostSampleRate;
    oversampledBlockSize = hostBlockSize;

    for (int i = 0; i < stages; ++i)
    {
        factor *= 2;
        oversampledSampleRate *= 2.0;
        oversampledBlockSize *= 2;
    }

    // Integer-latency compensation stays off (the default): no fractional delay line is applied.
    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> ((size_t) juce::jmax (numInputChannels, numOutputChannels));

    if (stages > 0)
    {
        oversampler->clearOversamplingStages();   // the pass-through stage the constructor adds

        for (int stage = 0; stage < stages; ++stage)
        {
            const auto design = getStageDesign (stage);
            oversampler->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                               design.transitionWidthUp, design.stopBandDecibelsUp,
                                               design.transitionWidthDown, design.stopBandDecibelsDown);
        }
    }

    oversampler->initProcessing ((size_t) juce::jmax (1, hostBlockSize));
    oversampler->reset();

    inputMidiOffset = computeMidiOffset (stages, true);
    outputMidiOffset = computeMidiOffset (stages, false);

    // Room for the events of a block, so routing them on the audio thread does not allocate. The
    // lanes are left alone: what they carry is still to be delivered (see routeMidiIntoGraph).
    QVXPrefault::midiBuffer (graphMidi, graphMidiReserveBytes);
    graphMidi.clear();
}

double QVXProcessorOversampling::getLatencyInHostSamples() const noexcept
{
    return oversampler != nullptr ? (double) oversampler->getLatencyInSamples() : 0.0;
}

double QVXProcessorOversampling::getStageLatency (int stage, bool upsampling)
{
    const auto design = getStageDesign (stage);
    const auto filter = upsampling
                            ? juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (
                                  design.transitionWidthUp, design.stopBandDecibelsUp)
                            : juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (
                                  design.transitionWidthDown, design.stopBandDecibelsDown);
    return (double) filter->getFilterOrder() * 0.5;
}

int QVXProcessorOversampling::computeMidiOffset (int stages, bool upsampling)
{
    double latency = 0.0;
    int stageFactor = 1;

    for (int stage = 0; stage < stages; ++stage)
    {
        stageFactor *= 2;
        latency += getStageLatency (stage, upsampling) / (double) stageFactor;
    }

    return (int) std::round (latency);   // halves away from zero
}

void QVXProcessorOversampling::routeMidiIntoGraph (const juce::MidiBuffer& hostMidi, int numHostSamples) noexcept
{
    if (laneFactor != factor)
    {
        // A prepare changed the factor, and with it both offsets: times kept on the old line, rescaled,
        // could land after what enters the graph next, or (the output offset shrinking) behind what
        // leaves it next. At the next start instead, every carried event stays ahead of the new ones,
        // early by less than the old offsets.
        inputLane.deliverPendingAtNextStart();
        outputLane.deliverPendingAtNextStart();
        laneFactor = factor;
    }

    graphMidi.clear();
    inputLane.startBlock (graphMidi, 0, numHostSamples * factor, graphMidiReserveBytes);

    for (const auto metadata : hostMidi)
        if (metadata.samplePosition >= 0)   // in 64 bits: a position far beyond any block must not wrap into it
            inputLane.route (metadata, ((juce::int64) metadata.samplePosition + inputMidiOffset) * factor);
}

void QVXProcessorOversampling::routeMidiOutOfGraph (juce::MidiBuffer& hostMidi, int numHostSamples, int hostPosition,
                                                    int hostRoomBytes) noexcept
{
    outputLane.startBlock (hostMidi, hostPosition, numHostSamples, hostRoomBytes);

    for (const auto metadata : graphMidi)
        if (metadata.samplePosition >= 0)
            outputLane.route (metadata, metadata.samplePosition / factor + outputMidiOffset);
}

void QVXProcessorOversampling::deliverCarriedMidi (juce::MidiBuffer& hostMidi, int hostPosition, int hostRoomBytes) noexcept
{
    if (inputLane.isEmpty() && outputLane.isEmpty())
        return;

    // Host events from hostPosition on in a later piece: the host block's first piece did not run the
    // graph either and already put everything carried ahead of them; what the lanes hold now found no
    // room behind them, so it stays for the next block.
    if (hostPosition > 0 && hostMidi.findNextSamplePosition (hostPosition) != hostMidi.cend())
        return;

    // addEvent puts an event behind those already at its position: the carried events could not go
    // ahead of a host event at hostPosition, so the buffer is rebuilt in hostMidiCopy and copied back.
    hostMidiCopy.clear();
    const auto room = juce::jmin (hostRoomBytes, hostMidiCopyReserveBytes);
    auto full = false;

    const auto put = [&] (const juce::MidiMessageMetadata& event, int position)
    {
        if (! full && hostMidiCopy.data.size() + QVXMidiRoadLane::bytesForEvent (event.numBytes) <= room)
        {
            hostMidiCopy.addEvent (event.data, event.numBytes, position);
            return;
        }

        full = true;   // nothing later may overtake it
        outputLane.keepWaiting (event);
    };

    for (const auto event : hostMidi)
        if (event.samplePosition < hostPosition)
            put (event, event.samplePosition);

    outputLane.drain ([&] (const juce::MidiMessageMetadata& event) { put (event, hostPosition); });
    inputLane.drain ([&] (const juce::MidiMessageMetadata& event) { put (event, hostPosition); });

    for (const auto event : hostMidi)
        if (event.samplePosition >= hostPosition)
            put (event, event.samplePosition);

    // Within the room the host's buffer is known to have: copying back never allocates.
    hostMidi.clear();
    for (const auto event : hostMidiCopy)
        hostMidi.addEvent (event.data, event.numBytes, event.samplePosition);
}

int QVXProcessorOversampling::takeDroppedMidiEvents() noexcept
{
    return inputLane.takeDroppedEvents() + outputLane.takeDroppedEvents();
}
