// Polynomial and Chebyshev series evaluated at every point of an array, and phase unwrapping.
// Negative orders leave the points unchanged (they name no coefficient).
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <cmath>

namespace icstdsp
{

namespace
{

// Horner's rule in the precision of the coefficients, rounded to single at the end.
template <typename Real>
void hornerAll (float* x, int n, const Real* c, int order) noexcept
{
    if (order < 0)
        return;
    for (int i = 0; i < n; ++i)
    {
        const Real point = x[i];
        Real value = c[order];
        for (int k = order - 1; k >= 0; --k)
            value = value * point + c[k];
        x[i] = static_cast<float> (value);
    }
}

// A real polynomial at complex points. Beyond order 1 the polynomial is reduced modulo
// z^2 - 2 re z + |z|^2, whose root is the point itself: one real multiply-add pair per
// coefficient instead of a complex multiplication.
template <typename Real>
void complexHornerAll (float* z, int n, const Real* c, int order) noexcept
{
    if (order < 0)
        return;
    for (int k = 0; k < n; ++k)
    {
        const Real re = z[2 * k], im = z[2 * k + 1];
        if (order == 0)
        {
            z[2 * k] = static_cast<float> (c[0]);
            z[2 * k + 1] = 0.0f;
            continue;
        }
        if (order == 1)
        {
            z[2 * k] = static_cast<float> (re * c[1] + c[0]);
            z[2 * k + 1] = static_cast<float> (im * c[1]);
            continue;
        }
        const Real p = 2 * re;
        const Real q = -(re * re + im * im);
        Real b = c[order], a = c[order - 1];
        for (int j = order - 2; j >= 0; --j)
        {
            const Real t = b * q + c[j];
            b = p * b + a;
            a = t;
        }
        z[2 * k] = static_cast<float> (re * b + a);
        z[2 * k + 1] = static_cast<float> (im * b);
    }
}

// Clenshaw's recurrence with y = 2x; the constant term enters with its full weight.
template <typename Real>
void clenshawAll (float* x, int n, const Real* c, int order) noexcept
{
    if (order < 0)
        return;
    if (order == 0)
    {
        // Exactly c[0], also where the recurrence would form infinity times zero.
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float> (c[0]);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const Real y = 2 * static_cast<Real> (x[i]);
        Real b1 = 0, b2 = 0;
        for (int k = order; k >= 1; --k)
        {
            const Real b = y * b1 - b2 + c[k];
            b2 = b1;
            b1 = b;
        }
        x[i] = static_cast<float> ((y * static_cast<Real> (0.5)) * b1 + c[0] - b2);
    }
}

} // namespace

void BlkDsp::polyval (float* x, int n, float* c, int order)
{
    hornerAll (x, n, c, order);
}

void BlkDsp::polyval (float* x, int n, double* c, int order)
{
    hornerAll (x, n, c, order);
}

void BlkDsp::cpxpolyval (float* z, int n, float* c, int order)
{
    complexHornerAll (z, n, c, order);
}

void BlkDsp::cpxpolyval (float* z, int n, double* c, int order)
{
    complexHornerAll (z, n, c, order);
}

void BlkDsp::chebyval (float* x, int n, float* c, int order)
{
    clenshawAll (x, n, c, order);
}

void BlkDsp::chebyval (float* x, int n, double* c, int order)
{
    clenshawAll (x, n, c, order);
}

void BlkDsp::unwrap (float* ph, int n)
{
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    // Beyond this the stepwise correction would loop long; one multiple of 2 pi is taken instead.
    constexpr float largeJump = 62.831856f;
    constexpr float belowOne = 0.9999999f;  // 1 - 2^-23: keeps an exact multiple from overshooting

    if (n < 2)
        return;
    float previous = ph[0];
    float offset = 0.0f;
    for (int i = 1; i < n; ++i)
    {
        float difference = (ph[i] + offset) - previous;
        if (std::fabs (difference) < largeJump)
        {
            if (difference > pi)
            {
                while (difference > pi)
                {
                    difference -= twoPi;
                    offset -= twoPi;
                }
            }
            else
            {
                while (difference < -pi)
                {
                    difference += twoPi;
                    offset += twoPi;
                }
            }
        }
        else
        {
            const float k = std::floor ((std::fabs (difference) + pi) / twoPi * belowOne) * twoPi;
            if (difference > pi)
            {
                difference -= k;
                offset -= k;
            }
            else if (difference < -pi)
            {
                difference += k;
                offset += k;
            }
            // The multiple was formed in single precision; one more turn either way corrects its
            // usual rounding. (Undoing the whole multiple instead would restore the jump.)
            if (difference > pi)
            {
                difference -= twoPi;
                offset -= twoPi;
            }
            else if (difference < -pi)
            {
                difference += twoPi;
                offset += twoPi;
            }
        }
        previous = previous + difference;
        ph[i] = previous;
    }
}

} // namespace icstdsp
