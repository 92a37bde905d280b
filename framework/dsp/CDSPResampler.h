#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CDSPProcessor.h"

namespace r8b
{

/** Sample-rate converter: at construction it picks, from the ratio of the two rates, a chain of steps
    (FIR block convolvers, half-band stages and a fractional interpolator) and then runs blocks through it
    in double precision. Output sample 0 lines up with input sample 0 (no whole-sample latency).

    One thread uses an object at a time; any thread may build and destroy resamplers (the filters, banks
    and FFT objects they share sit in locked process-wide caches). Rates and the maximum input length must
    be positive. */
class CDSPResampler : public CDSPProcessor
{
public:
    /** transitionBand in percent, attenuation in dB. */
    CDSPResampler (double sourceRate, double destinationRate, int maxInputLength, double transitionBand,
                   double attenuation);
    ~CDSPResampler() override;

    /** Asks the steps from the last to the first. */
    int getInLenBeforeOutPos (int outputPosition) const override;
    int getLatency() const override { return 0; }
    double getLatencyFrac() const override { return latencyFrac; }
    /** The largest output length of the chain, whatever the input length. */
    int getMaxOutLen (int) const override { return maxOutputLength; }
    void clear() override;
    /** inputLength must not exceed the maximum input length. With equal rates the input is returned. */
    int process (double* input, int inputLength, double*& output) override;

    /** Converts a whole signal: writes exactly outputLength samples, feeding zeros once the input is used up,
        then clears the resampler. */
    void oneshot (const float* input, int inputLength, float* output, int outputLength);

    int getStepCount() const noexcept { return stepCount; }
    const CDSPProcessor& getStep (int index) const noexcept { return *steps[index]; }

private:
    void _addProcessor (CDSPProcessor* step);
    void _buildChain (double sourceRate, double destinationRate, double transitionBand, double attenuation);

    CDSPProcessor** steps = nullptr;
    int stepCapacity = 0;
    int stepCount = 0;
    int maxInputLength;
    CDSPAlignedBuffer<double> temporaryStorage;
    double* temporaryBuffers[2] {};
    int bufferCapacities[2] {};
    int nextBuffer = 0;
    int maxOutputLength;
    double latencyFrac = 0.0;
};

} // namespace r8b
