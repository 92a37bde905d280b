#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CDSPFracDelayFilterBank.h"
#include "framework/dsp/CDSPProcessor.h"

namespace r8b
{

/** Resampler step for the part of the rate ratio that is not a whole factor: every output sample is the
    input evaluated at a fractional position with a short windowed-sinc filter from a shared filter bank.
    When the two rates have a common step pattern of at most 1500 output phases, one precomputed filter per
    phase is used (whole stepping); otherwise a dense bank with second-order interpolation between its
    fractions (continuous stepping), whose position is recomputed from the output count so that no error
    builds up over long runs. Output sample 0 lies at the incoming fraction after input sample 0. */
class CDSPFracInterpolator : public CDSPProcessor
{
public:
    /** Stop-band attenuation the resampler asks of its banks, in dB; raised to the next table value. */
    static constexpr double requestedAttenuation = 180.15;

    CDSPFracInterpolator (double sourceRate, double destinationRate, bool thirdBand,
                          double incomingLatencyFrac = 0.0);
    ~CDSPFracInterpolator() override;

    int getInLenBeforeOutPos (int outputPosition) const override;
    int getLatency() const override { return 0; }
    double getLatencyFrac() const override { return latencyFrac; }
    int getMaxOutLen (int inputLength) const override;
    void clear() override;
    int process (double* input, int inputLength, double*& output) override;

    bool isWholeStepping() const noexcept { return wholeStepping; }
    int getInputStep() const noexcept { return inputStep; }
    int getOutputStep() const noexcept { return outputStep; }
    const CDSPFracDelayFilterBank& getFilterBank() const noexcept { return bank; }

    /** Common divisor of two rates by alternating subtraction, or 0 when the search gives up. */
    static double findCommonDivisor (double a, double b) noexcept;

    /** True when the common divisor is at least 1, both rates divide by it, and b / divisor <= 1500. */
    static bool hasWholeStepping (double a, double b) noexcept;

    using WholeRoutine = int (*) (CDSPFracInterpolator&, double* output);

private:
    template <int L> static int _processWhole (CDSPFracInterpolator&, double* output);
    template <int L> static int _processContinuous (CDSPFracInterpolator&, double* output);

    static constexpr int capacity = 1024;

    double sourceRate;
    double destinationRate;
    double initialFraction = 0.0;
    int initialPhase = 0;
    int wholeLatency = 0;
    int kernelLength;
    int halfLength;
    int inputStep = 0;
    int outputStep = 0;
    double latencyFrac = 0.0;
    int inputsToDrop = 0;
    int buffered = 0;
    int readPosition = 0;
    int phase = 0;
    double fraction = 0.0;
    int outputCounter = 0;
    long long wholePosition = 0;
    double positionOffset = 0.0;
    CDSPFracDelayFilterBank& bank;
    bool wholeStepping = false;
    WholeRoutine routine = nullptr;
    CDSPAlignedBuffer<double> buffer;
};

} // namespace r8b
