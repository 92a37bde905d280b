#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CDSPFIRFilter.h"
#include "framework/dsp/CDSPProcessor.h"
#include "framework/dsp/CDSPRealFFTKeeper.h"

namespace r8b
{

/** Resampler step that filters with a long FIR low-pass filter by FFT overlap-save and changes the rate by
    whole factors around it: upsampling by up (zero insertion), downsampling by down (keeping every down-th
    sample). Power-of-two factors are done in the spectral domain with shorter transforms. The filter's own
    delay is removed, so output sample 0 lines up with input sample 0 (less the passed-on fraction). */
class CDSPBlockConvolver : public CDSPProcessor
{
public:
    /** Takes one user of the filter (already counted by the filter cache) and releases it when destroyed.
        incomingLatencyFrac is the fractional delay, in input samples, left by the previous step. */
    CDSPBlockConvolver (CDSPFIRFilter& filter, int up, int down, double incomingLatencyFrac = 0.0);
    ~CDSPBlockConvolver() override;

    int getInLenBeforeOutPos (int outputPosition) const override;
    int getLatency() const override { return 0; }
    double getLatencyFrac() const override { return latencyFrac; }
    int getMaxOutLen (int inputLength) const override { return (inputLength * up + down - 1) / down; }
    void clear() override;
    int process (double* input, int inputLength, double*& output) override;

    const CDSPFIRFilter& getFilter() const noexcept { return filter; }
    int getUpFactor() const noexcept { return up; }
    int getDownFactor() const noexcept { return down; }
    int getBlockLength() const noexcept { return blockLength; }
    int getHistoryLength() const noexcept { return historyLength; }
    int getBlockStep() const noexcept { return blockStep; }
    int getForwardLength() const noexcept { return forwardFFT->getLength(); }
    int getInverseLength() const noexcept { return inverseFFT->getLength(); }

private:
    void _place (const double*& input, int position, int count) noexcept;
    void _transform() noexcept;
    int _handOut (int position, int count, double* output) noexcept;

    CDSPFIRFilter& filter;
    CDSPRealFFTKeeper forwardKeeper;
    CDSPRealFFTKeeper inverseKeeper;
    CDSPRealFFT* forwardFFT = nullptr;
    CDSPRealFFT* inverseFFT = nullptr;
    int up;
    int down;
    int blockLength;        // N, at the upsampled rate
    int historyLength;      // H, in stored samples (input samples when up is a power of two)
    int blockStep;          // B, new upsampled samples per transform
    int filterHalfLength;
    int latency;
    double latencyFrac;
    int upShift;
    int downShift;
    int initialPad = 0;
    CDSPAlignedBuffer<double> storage;
    double* history = nullptr;
    double* workBlock = nullptr;
    double* outputBlock = nullptr;
    int samplesToFill = 0;
    int latencyToDiscard = 0;
    int zerosToInsert = 0;
    int decimationPhase = 0;
};

} // namespace r8b
