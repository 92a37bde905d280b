#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CDSPProcessor.h"

namespace r8b
{

/** Resampler step that halves the rate with a short half-band FIR filter in the time domain: one output per
    two inputs, centred on the even-numbered inputs. Output sample 0 lines up with input sample 0. The
    output has gain 2 (the centre tap is 1 and the others sum to 0.5); the following filter takes it back. */
class CDSPHBDownsampler : public CDSPProcessor
{
public:
    CDSPHBDownsampler (int steepnessIndex, bool thirdBand, double incomingLatencyFrac = 0.0);

    int getInLenBeforeOutPos (int outputPosition) const override;
    int getLatency() const override { return 0; }
    double getLatencyFrac() const override { return latencyFrac; }
    int getMaxOutLen (int inputLength) const override { return (inputLength + 1) / 2; }
    void clear() override;
    int process (double* input, int inputLength, double*& output) override;

    int getTapCount() const noexcept { return tapCount; }

private:
    using Routine = int (*) (const double* taps, const double* history, int available, double* output);

    static constexpr int capacity = 1024;

    double taps[16] {};
    int tapCount;
    Routine convolve;
    int latency;
    double latencyFrac;
    CDSPAlignedBuffer<double> buffer;   // capacity + 4n samples
    int outputsToDrop = 0;
    int buffered = 0;
};

} // namespace r8b
