#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

class QVXProcessorInterface;

/** The oversampling around the graph: a 2-channel juce::dsp::Oversampling of half-band FIR stages
    (normal quality, no integer-latency compensation) and the rates and sizes derived from it.
    Written by the processor's prepare while no block runs; read by the audio thread. */
struct QVXProcessorOversampling
{
    explicit QVXProcessorOversampling (QVXProcessorInterface* processorInterfaceToUse) noexcept
        : processorInterface (processorInterfaceToUse)
    {
    }

    /** Rebuilds the oversampler for `stages` 2x stages (0: a pass-through stage) and blocks of up to
        hostBlockSize samples, and derives the factor, rate and block size. Allocates. */
    void prepare (int stages, double hostSampleRate, int hostBlockSize);

    /** The oversampler's latency in host samples (may be fractional); 0 before prepare. */
    double getLatencyInHostSamples() const noexcept;

    QVXProcessorInterface* processorInterface = nullptr;
    int numInputChannels = 2;
    int numOutputChannels = 2;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<float*, 2> channelPointers {};
    int factor = 1;
    double oversampledSampleRate = 0.0;
    int oversampledBlockSize = 0;
    juce::MidiBuffer graphMidi;

    /** Bytes reserved in graphMidi by prepare: what a block may add without allocating. */
    static constexpr int graphMidiReserveBytes = 4096;
};
