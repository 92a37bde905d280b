#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CDSPProcessor.h"

namespace r8b
{

/** Resampler step that doubles the rate with a short half-band FIR filter in the time domain: every input
    sample is passed on, and one interpolated sample follows it. Output sample 0 lines up with input sample
    0; the whole part of the incoming fractional delay (at the doubled rate) is dropped from the start. */
class CDSPHBUpsampler : public CDSPProcessor
{
public:
    CDSPHBUpsampler (int steepnessIndex, bool thirdBand, double incomingLatencyFrac = 0.0);

    int getInLenBeforeOutPos (int outputPosition) const override;
    int getLatency() const override { return 0; }
    double getLatencyFrac() const override { return latencyFrac; }
    int getMaxOutLen (int inputLength) const override { return 2 * inputLength; }
    void clear() override;
    int process (double* input, int inputLength, double*& output) override;

    int getTapCount() const noexcept { return tapCount; }

private:
    using Routine = int (*) (const double* taps, const double* history, int available, double* output);

    static constexpr int capacity = 512;

    double taps[16] {};
    int tapCount;
    Routine convolve;
    int latency;
    double latencyFrac;
    CDSPAlignedBuffer<double> buffer;   // capacity + 2n samples: the window history, then new input
    int outputsToDrop = 0;
    int buffered = 0;
};

} // namespace r8b
