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

// The polynomial's values at the complex points.
template <typename Real>
ComplexArray valuesAt (const ComplexArray& points, Real* c, int order)
{
    ComplexArray values (points);
    BlkDsp::cpxpolyval (values.data(), static_cast<int> (values.size() / 2), c, order);
    return values;
}

// Magnitude and unwrapped phase of B / A at the points.
template <typename Real>
void magnitudeAndPhase (float* magnitude, float* phase, const ComplexArray& points, Real* a, int Na, Real* b, int Nb)
{
    const int n = static_cast<int> (points.size() / 2);
    auto valuesA = valuesAt (points, a, Na), valuesB = valuesAt (points, b, Nb);
    divide (valuesB.data(), valuesA.data(), n);
    BlkDsp::cpxmag (magnitude, valuesB.data(), n);
    BlkDsp::cpxarg (phase, valuesB.data(), n);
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
    auto points = complexArray (n);
    unitDelays (points.data(), f, n);
    magnitudeAndPhase (magnitude, phase, points, a, Na, b, Nb);
}

void BlkDsp::freqs (float* magnitude, float* phase, float* f, int n, float* a, int Na, float* b, int Nb)
{
    if (n <= 0)
        return;
    auto points = complexArray (n);
    imaginaryAxis (points.data(), f, n);
    magnitudeAndPhase (magnitude, phase, points, a, Na, b, Nb);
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

    auto points = complexArray (n);
    unitDelays (points.data(), f, n);
    auto valuesA = valuesAt (points, a, Na), valuesB = valuesAt (points, b, Nb);
    auto valuesRampedA = valuesAt (points, rampedA.data(), Na), valuesRampedB = valuesAt (points, rampedB.data(), Nb);
    realQuotientDifference (delay, valuesRampedB.data(), valuesB.data(), valuesRampedA.data(), valuesA.data(), n);
}

void BlkDsp::gdels (float* delay, float* f, int n, float* a, int Na, float* b, int Nb)
{
    if (n <= 0)
        return;
    // The group delay of P (j w) is -Re (P' / P), so that of B / A is Re (A' / A) - Re (B' / B).
    std::vector<float> derivativeA (a, a + (Na < 0 ? 0 : Na) + 1), derivativeB (b, b + (Nb < 0 ? 0 : Nb) + 1);
    SpecMath::diffpoly (derivativeA.data(), Na);
    SpecMath::diffpoly (derivativeB.data(), Nb);

    auto points = complexArray (n);
    imaginaryAxis (points.data(), f, n);
    auto valuesA = valuesAt (points, a, Na), valuesB = valuesAt (points, b, Nb);
    auto valuesDerivativeA = valuesAt (points, derivativeA.data(), Na);
    auto valuesDerivativeB = valuesAt (points, derivativeB.data(), Nb);
    realQuotientDifference (delay, valuesDerivativeA.data(), valuesA.data(), valuesDerivativeB.data(), valuesB.data(), n);
}

} // namespace icstdsp
