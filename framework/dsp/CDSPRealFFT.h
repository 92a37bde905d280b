#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CStdClassAllocator.h"

#include <memory>

namespace r8b
{

/** Real-data FFT of a power-of-two length N, in place, on doubles.

    Packed spectrum layout: entry 0 holds the real value of bin 0, entry 1 the real value of bin N/2, entries
    2k and 2k + 1 the real and imaginary parts of bin k (0 < k < N/2). The forward transform uses the kernel
    exp (-2 pi i jk / N). The inverse is unnormalised: inverse (forward (x)) = (N / 2) x; callers fold the
    factor 2 / N into their filter spectra.

    Objects are lent out by CDSPRealFFTKeeper; one thread uses an object at a time. */
class CDSPRealFFT : public CStdClassAllocator
{
public:
    explicit CDSPRealFFT (int bits);

    int getBits() const noexcept { return bits; }
    int getLength() const noexcept { return length; }
    /** 2 / N: the factor that makes forward followed by inverse an identity. */
    double getScale() const noexcept { return scale; }

    void forward (double* data) const noexcept;
    void inverse (double* data) const noexcept;

private:
    friend class CDSPRealFFTKeeper;

    template <bool isInverse>
    void _complexTransform (double* data) const noexcept;

    int bits;
    int length;
    double scale;
    std::unique_ptr<CDSPRealFFT> next;
    int complexLength;
    CDSPAlignedBuffer<int> bitReversePairs;     // index pairs to swap, flattened
    int bitReversePairCount = 0;
    CDSPAlignedBuffer<double> stageTwiddles;    // per butterfly stage of half size h: h complex factors at 2h
    CDSPAlignedBuffer<double> realTwiddles;     // exp (-2 pi i k / N) for k = 0 .. N/4
};

} // namespace r8b
