#include "framework/processor/QVXProcessorOversampling.h"

void QVXProcessorOversampling::prepare (int stages, double hostSampleRate, int hostBlockSize)
{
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

    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> ((size_t) juce::jmax (numInputChannels, numOutputChannels),
                                                  (size_t) juce::jmax (0, stages),
                                                  Oversampling::filterHalfBandFIREquiripple,
                                                  false,   // normal quality
                                                  false);  // no fractional delay for an integer latency
    oversampler->initProcessing ((size_t) juce::jmax (1, hostBlockSize));
    oversampler->reset();

    // Room for the events of a block, so adding them on the audio thread does not allocate.
    graphMidi.ensureSize ((size_t) graphMidiReserveBytes);
    graphMidi.clear();
}

double QVXProcessorOversampling::getLatencyInHostSamples() const noexcept
{
    return oversampler != nullptr ? (double) oversampler->getLatencyInSamples() : 0.0;
}
