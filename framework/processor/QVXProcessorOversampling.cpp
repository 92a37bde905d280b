#include "framework/processor/QVXProcessorOversampling.h"

#include <cmath>
#include <limits>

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

/** Adds an event only while the buffer's bytes stay within reserveBytes, which the buffer is known to
    have allocated: growing would allocate on the audio thread. An event beyond it is dropped. */
void addEventWithinReserve (juce::MidiBuffer& buffer, const juce::MidiMessageMetadata& metadata, int samplePosition,
                            int reserveBytes) noexcept
{
    // A MidiBuffer stores each event as its position, its size and its bytes.
    const auto needed = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + metadata.numBytes;

    if (metadata.numBytes > 0 && buffer.data.size() + needed <= reserveBytes)
        buffer.addEvent (metadata.data, metadata.numBytes, samplePosition);
}

/** Moves the pending events that fall before `length` into `destination` (at `destinationStart` plus
    their position), and keeps the others pending with their positions counted from `length`. */
void releasePending (juce::MidiBuffer& pending, juce::MidiBuffer& carry, juce::MidiBuffer& destination,
                     int destinationStart, int length, int destinationReserveBytes) noexcept
{
    carry.clear();

    for (const auto metadata : pending)
    {
        if (metadata.samplePosition < length)
        {
            if (metadata.samplePosition >= 0)
                addEventWithinReserve (destination, metadata, destinationStart + metadata.samplePosition,
                                       destinationReserveBytes);
        }
        else
        {
            addEventWithinReserve (carry, metadata, metadata.samplePosition - length,
                                   QVXProcessorOversampling::pendingMidiReserveBytes);
        }
    }

    pending.swapWith (carry);   // swaps the storage: both keep their reserve
    carry.clear();
}
} // namespace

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

    // Room for the events of a block, so routing them on the audio thread does not allocate.
    graphMidi.ensureSize ((size_t) graphMidiReserveBytes);
    pendingInputMidi.ensureSize ((size_t) pendingMidiReserveBytes);
    pendingOutputMidi.ensureSize ((size_t) pendingMidiReserveBytes);
    carryMidi.ensureSize ((size_t) pendingMidiReserveBytes);
    graphMidi.clear();
    pendingInputMidi.clear();
    pendingOutputMidi.clear();
    carryMidi.clear();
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
    const auto numOversampled = numHostSamples * factor;
    graphMidi.clear();
    releasePending (pendingInputMidi, carryMidi, graphMidi, 0, numOversampled, graphMidiReserveBytes);

    for (const auto metadata : hostMidi)
    {
        // In 64 bits: a position far beyond any block must not wrap into it.
        const auto position = ((juce::int64) metadata.samplePosition + inputMidiOffset) * factor;

        if (metadata.samplePosition < 0 || position - numOversampled > std::numeric_limits<int>::max())
            continue;

        if (position < numOversampled)
            addEventWithinReserve (graphMidi, metadata, (int) position, graphMidiReserveBytes);
        else
            addEventWithinReserve (pendingInputMidi, metadata, (int) (position - numOversampled), pendingMidiReserveBytes);
    }
}

void QVXProcessorOversampling::routeMidiOutOfGraph (juce::MidiBuffer& hostMidi, int numHostSamples, int hostPosition,
                                                    int hostReserveBytes) noexcept
{
    releasePending (pendingOutputMidi, carryMidi, hostMidi, hostPosition, numHostSamples, hostReserveBytes);

    for (const auto metadata : graphMidi)
    {
        if (metadata.samplePosition < 0)
            continue;

        const auto position = metadata.samplePosition / factor + outputMidiOffset;

        if (position < numHostSamples)
            addEventWithinReserve (hostMidi, metadata, hostPosition + position, hostReserveBytes);
        else
            addEventWithinReserve (pendingOutputMidi, metadata, position - numHostSamples, pendingMidiReserveBytes);
    }
}
