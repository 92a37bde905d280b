// Magnitude, unwrapped phase and group delay of rational transfer functions on a frequency grid.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/specmath/SpecMath.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace icstdsp
{

namespace
{

constexpr float twoPi = 6.2831855f;

using ComplexArray = std::vector<float>;

ComplexArray complexArray (int n)
{
    return ComplexArray (2 * static_cast<std::size_t> (n));
}

// z^-1 = exp (-j 2 pi f) at every frequency, in single precision.
void unitDelays (float* z, const float* f, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float theta = f[i] * twoPi;
        z[2 * i] = std::cos (theta);
        z[2 * i + 1] = -std::sin (theta);
    }
}

// s = j w with w = 2 pi f, which is also stored back into f.
void imaginaryAxis (float* s, float* f, int n)
{
    for (int i = 0; i < n; ++i)
    {
        f[i] *= twoPi;
        s[2 * i] = 0.0f;
        s[2 * i + 1] = f[i];
    }
}

// numerator <- numerator / denominator with the toolkit's complex reciprocal and product; the
// denominator is replaced by its reciprocal.
void divide (float* numerator, float* denominator, int n)
{
    BlkDsp::cpxinv (denominator, n, false);
    BlkDsp::cpxmul (numerator, denominator, n);
}

// Magnitude and unwrapped phase of B / A, with A and B evaluated in place of the points.
void magnitudeAndPhase (float* magnitude, float* phase, float* pointsA, float* pointsB, int n)
{
    divide (pointsB, pointsA, n);
    BlkDsp::cpxmag (magnitude, pointsB, n);
    BlkDsp::cpxarg (phase, pointsB, n);
    BlkDsp::unwrap (phase, n);
}

// delay[i] = Re (num1 / den1) - Re (num2 / den2); all four arrays are overwritten.
void realQuotientDifference (float* delay, float* num1, float* den1, float* num2, float* den2, int n)
{
    divide (num1, den1, n);
    divide (num2, den2, n);
    for (int i = 0; i < n; ++i)
        delay[i] = num1[2 * i] - num2[2 * i];
}

} // namespace

void BlkDsp::freqz (float* magnitude, float* phase, float* f, int n, double* a, int Na, double* b, int Nb)
{
    if (n <= 0)
        return;
    auto pointsA = complexArray (n), pointsB = complexArray (n);
    unitDelays (pointsA.data(), f, n);
    cpxcopy (pointsB.data(), pointsA.data(), n);
    cpxpolyval (pointsA.data(), n, a, Na);
    cpxpolyval (pointsB.data(), n, b, Nb);
    magnitudeAndPhase (magnitude, phase, pointsA.data(), pointsB.data(), n);
}

void BlkDsp::freqs (float* magnitude, float* phase, float* f, int n, float* a, int Na, float* b, int Nb)
{
    if (n <= 0)
        return;
    auto pointsA = complexArray (n), pointsB = complexArray (n);
    imaginaryAxis (pointsA.data(), f, n);
    cpxcopy (pointsB.data(), pointsA.data(), n);
    cpxpolyval (pointsA.data(), n, a, Na);
    cpxpolyval (pointsB.data(), n, b, Nb);
    magnitudeAndPhase (magnitude, phase, pointsA.data(), pointsB.data(), n);
}

void BlkDsp::gdelz (float* delay, float* f, int n, double* a, int Na, double* b, int Nb)
{
    if (n <= 0)
        return;
    // The group delay of sum c_k z^-k is Re (sum k c_k z^-k / sum c_k z^-k).
    auto ramped = [] (const double* c, int order)
    {
        std::vector<double> r (static_cast<std::size_t> (order < 0 ? 0 : order) + 1, 0.0);
        for (int k = 0; k <= order; ++k)
            r[static_cast<std::size_t> (k)] = k * c[k];
        return r;
    };
    auto rampedA = ramped (a, Na), rampedB = ramped (b, Nb);

    auto pointsA = complexArray (n), pointsB = complexArray (n);
    auto pointsRampedA = complexArray (n), pointsRampedB = complexArray (n);
    unitDelays (pointsA.data(), f, n);
    cpxcopy (pointsB.data(), pointsA.data(), n);
    cpxcopy (pointsRampedA.data(), pointsA.data(), n);
    cpxcopy (pointsRampedB.data(), pointsA.data(), n);
    cpxpolyval (pointsA.data(), n, a, Na);
    cpxpolyval (pointsB.data(), n, b, Nb);
    cpxpolyval (pointsRampedA.data(), n, rampedA.data(), Na);
    cpxpolyval (pointsRampedB.data(), n, rampedB.data(), Nb);
    realQuotientDifference (delay, pointsRampedB.data(), pointsB.data(), pointsRampedA.data(), pointsA.data(), n);
}

void BlkDsp::gdels (float* delay, float* f, int n, float* a, int Na, float* b, int Nb)
{
    if (n <= 0)
        return;
    // The group delay of P (j w) is -Re (P' / P), so that of B / A is Re (A' / A) - Re (B' / B).
    std::vector<float> derivativeA (a, a + (Na < 0 ? 0 : Na) + 1), derivativeB (b, b + (Nb < 0 ? 0 : Nb) + 1);
    SpecMath::diffpoly (derivativeA.data(), Na);
    SpecMath::diffpoly (derivativeB.data(), Nb);

    auto pointsA = complexArray (n), pointsB = complexArray (n);
    auto pointsDerivativeA = complexArray (n), pointsDerivativeB = complexArray (n);
    imaginaryAxis (pointsA.data(), f, n);
    cpxcopy (pointsB.data(), pointsA.data(), n);
    cpxcopy (pointsDerivativeA.data(), pointsA.data(), n);
    cpxcopy (pointsDerivativeB.data(), pointsA.data(), n);
    cpxpolyval (pointsA.data(), n, a, Na);
    cpxpolyval (pointsB.data(), n, b, Nb);
    cpxpolyval (pointsDerivativeA.data(), n, derivativeA.data(), Na);
    cpxpolyval (pointsDerivativeB.data(), n, derivativeB.data(), Nb);
    realQuotientDifference (delay, pointsDerivativeA.data(), pointsA.data(), pointsDerivativeB.data(), pointsB.data(), n);
}

} // namespace icstdsp
