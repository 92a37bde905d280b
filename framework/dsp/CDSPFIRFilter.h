#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CStdClassAllocator.h"

#include <memory>

namespace r8b
{

/** One designed linear-phase FIR low-pass filter, kept by CDSPFIRFilterCache and shared by block
    convolvers. Stored ready for FFT block convolution: the kernel block holds the packed real spectrum of
    the zero-phase kernel (each bin's real gain in both its real and imaginary slots), scaled by 2 / N to
    make up for the unnormalised inverse transform. */
class CDSPFIRFilter : public CStdClassAllocator
{
public:
    double getNormFreq() const noexcept { return normFreq; }
    double getTransitionBand() const noexcept { return transitionBand; }
    double getAttenuation() const noexcept { return attenuation; }
    double getGain() const noexcept { return gain; }
    int getReferenceCount() const noexcept { return referenceCount; }
    bool isZeroPhase() const noexcept { return zeroPhase; }
    /** Whole-sample delay of the kernel: its half length L. */
    int getLatency() const noexcept { return latency; }
    double getLatencyFrac() const noexcept { return latencyFrac; }
    /** 2L + 1 taps. */
    int getKernelLength() const noexcept { return kernelLength; }
    /** b: the FFT block holds 2^(b + 1) points. */
    int getBlockLengthBits() const noexcept { return blockLengthBits; }
    const double* getKernelBlock() const noexcept { return kernelBlock.get(); }

private:
    friend class CDSPFIRFilterCache;

    CDSPFIRFilter (double normFreq, double transitionBand, double attenuation, int phaseResponse, double gain);
    void _designLinearPhase();

    double normFreq;
    double transitionBand;
    double attenuation;
    int phaseResponse;
    double gain;
    std::unique_ptr<CDSPFIRFilter> next;
    int referenceCount = 0;
    bool zeroPhase = true;
    int latency = 0;
    double latencyFrac = 0.0;
    int kernelLength = 0;
    int blockLengthBits = 0;
    CDSPAlignedBuffer<double> kernelBlock;
};

} // namespace r8b
