#pragma once

#include "framework/dsp/CDSPAlignedBuffer.h"
#include "framework/dsp/CStdClassAllocator.h"

#include <memory>

namespace r8b
{

/** A bank of windowed-sinc fractional-delay filters of one kernel length L, kept by
    CDSPFracDelayFilterBankCache.

    Row k (0 <= k <= fractions) delays by the fraction k / fractions: convolving the L samples
    x[p - L/2 + 1] .. x[p + L/2] with it gives the signal at p + k / fractions. With element size 1 each
    row holds L taps; with element size 3 each tap is three coefficients a, b, c of a second-order fit over
    the neighbouring rows, so that the tap at fraction (k + d) / fractions is a + b d + c d^2. */
class CDSPFracDelayFilterBank : public CStdClassAllocator
{
public:
    int getKernelLength() const noexcept { return kernelLength; }
    int getFractionCount() const noexcept { return fractionCount; }
    int getElementSize() const noexcept { return elementSize; }
    int getInterpolationPoints() const noexcept { return interpolationPoints; }
    double getAttenuation() const noexcept { return attenuation; }
    bool isThirdBand() const noexcept { return thirdBand; }
    int getReferenceCount() const noexcept { return referenceCount; }
    int getFilterSize() const noexcept { return filterSize; }

    /** Row k of the table (filter-size doubles). */
    const double* getRow (int k) const noexcept { return table.get() + k * filterSize; }

    /** The attenuation actually reached for a request, and the kernel length and window that reach it:
        the shortest table entry whose attenuation is not below the request. */
    struct Design
    {
        int kernelLength;
        double alpha;
        double power;
        double attenuation;
    };
    static Design findDesign (double requestedAttenuation, bool thirdBand) noexcept;

    /** ceil (6.4^(attenuation / 50)): the fraction count of the continuous bank. */
    static int getAutoFractionCount (double attenuation) noexcept;

private:
    friend class CDSPFracDelayFilterBankCache;

    CDSPFracDelayFilterBank (int fractions, int elementSize, int interpolationPoints, double attenuation,
                             bool thirdBand);

    int kernelLength;
    int fractionCount;
    int elementSize;
    int interpolationPoints;
    double attenuation;
    bool thirdBand;
    std::unique_ptr<CDSPFracDelayFilterBank> next;
    int referenceCount = 0;
    int filterSize;
    CDSPAlignedBuffer<double> table;
};

} // namespace r8b
