/*
 * Fits polynomials to samples, locates the extremum of three neighbouring samples and computes one
 * integration step of a differential equation. The cubic fits write power coefficients, lowest
 * power first, while the Chebyshev fit writes series coefficients and returns its relative error.
 * The cubic through four arbitrary points only estimates two slopes and hands them to the cubic
 * with given end slopes; the evenly spaced one solves directly. Nothing is kept between calls.
 */
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace icstdsp
{

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr float tinyFloat = 1.17549435e-38f;

} // namespace

float SpecMath::chebyapprox (double* c, int n, const float* y, int m)
{
    // On this return c is left unwritten; otherwise it receives n + 1 coefficients.
    if (m < 2 || n < 0)
        return std::numeric_limits<float>::quiet_NaN();

    // The samples lie evenly on [-1, 1]; the series needs them at the Chebyshev nodes, so the nodes
    // are read off the samples by linear interpolation.
    std::vector<double> nodes (static_cast<std::size_t> (m));
    for (int k = 0; k < m; ++k)
    {
        // Maps the node from [-1, 1] to a fractional sample index. With m = 2 the first node is
        // cos(pi / 4), giving t = 0.854, between samples 0 and 1.
        const double t = (std::cos ((k + 0.5) * pi / m) * 0.5 + 0.5) * (m - 1);
        int j = static_cast<int> (t);
        if (j > m - 2) // the top node can round onto the last sample
            j = m - 2;
        const double phi = t - j;
        nodes[static_cast<std::size_t> (k)] = static_cast<double> (y[j + 1]) * phi + static_cast<double> (y[j]) * (1.0 - phi);
    }
    for (int j = 0; j <= n; ++j)
    {
        double sum = 0.0;
        for (int k = 0; k < m; ++k)
            sum += nodes[static_cast<std::size_t> (k)] * std::cos (j * (k + 0.5) * pi / m);
        c[j] = (2.0 / m) * sum;
    }
    // The cosine sum yields twice the constant term; halving it here lets the series be summed
    // plainly as c_j T_j.
    c[0] *= 0.5;

    // Clenshaw's recurrence at every sample.
    double largestDeviation = 0.0;
    double largestSample = 0.0;
    for (int i = 0; i < m; ++i)
    {
        // This is 2x for sample i, running from -2 at the first to 2 at the last.
        const double twoX = 4.0 * i / (m - 1) - 2.0;
        double b1 = 0.0;
        double b2 = 0.0;
        for (int j = n; j >= 1; --j)
        {
            const double b0 = twoX * b1 - b2 + c[j];
            b2 = b1;
            b1 = b0;
        }
        const double value = 0.5 * twoX * b1 - b2 + c[0];
        largestDeviation = std::max (largestDeviation, std::abs (value - y[i]));
        largestSample = std::max (largestSample, static_cast<double> (std::abs (y[i])));
    }
    // An exact fit of silence is exact, not undefined.
    if (largestDeviation == 0.0)
        return 0.0f;
    return static_cast<float> (largestDeviation / largestSample);
}

cpx SpecMath::paraext (float yl, float y0, float yr)
{
    // The parabola is b x^2 + 2a x + y0 over x = -1, 0, 1. For 1, 3, 2: a = 0.25, b = -1.5, so the
    // peak lies at 0.167 with value 3.042.
    const float a = (yr - yl) * 0.25f;
    const float b = (yl + yr) * 0.5f - y0;
    // Rejects an extremum at or beyond the neighbours, and also a = b = 0, which would divide by
    // zero.
    if (std::abs (a) >= std::abs (b))
        return { 0.0f, y0 };
    const float position = -a / b;
    return { position, a * position + y0 };
}

void SpecMath::fitcubic (double* c, float x0, float y0, float d0, float x1, float y1, float d1)
{
    if (std::abs (x0 - x1) < tinyFloat)
    {
        c[0] = (y0 + y1) * 0.5f;
        c[1] = c[2] = c[3] = 0.0;
        return;
    }
    const float r = 1.0f / (x0 - x1);
    const float t = (y0 - y1) * r;
    // Divided differences give the top coefficient first, and each lower one subtracts those above
    // it. From (0, 0) to (1, 1) with zero slopes the result is 3x^2 - 2x^3.
    const float a3 = (d1 + d0 - 2.0f * t) * (r * r);
    const float a2 = (d0 - t) * r - (2.0f * x0 + x1) * a3;
    const float a1 = t - (x0 + x1) * a2 - (x1 * x0 + x1 * x1 + x0 * x0) * a3;
    const float a0 = y0 - ((a3 * x0 + a2) * x0 + a1) * x0;
    c[0] = a0;
    c[1] = a1;
    c[2] = a2;
    c[3] = a3;
}

void SpecMath::fitcubic (double* c, const float* x, const float* y)
{
    if (std::abs (x[2] - x[1]) < tinyFloat)
    {
        c[0] = (y[1] + y[2]) * 0.5f;
        c[1] = c[2] = c[3] = 0.0;
        return;
    }
    const float secant = (y[2] - y[1]) / (x[2] - x[1]);
    // Each slope is the mean of the two adjacent secants; a coinciding outer point leaves only the
    // inner secant.
    const float slope1 = std::abs (x[1] - x[0]) < tinyFloat ? secant : ((y[1] - y[0]) / (x[1] - x[0]) + secant) * 0.5f;
    const float slope2 = std::abs (x[3] - x[2]) < tinyFloat ? secant : (secant + (y[3] - y[2]) / (x[3] - x[2])) * 0.5f;
    fitcubic (c, x[1], y[1], slope1, x[2], y[2], slope2);
}

void SpecMath::fitcubic (float* c, const float* y)
{
    c[0] = y[1];
    c[1] = (y[2] - y[0]) * 0.5f;
    // c[3] comes before c[2], which needs it. Samples 0, 1, 4, 9 give 1 + 2u + u^2, with u running
    // from 0 at y[1] to 1 at y[2].
    c[3] = (y[3] - y[1]) * 0.5f + c[1] - 2.0f * (y[2] - y[1]);
    c[2] = y[2] - y[1] - c[1] - c[3];
}

float SpecMath::rk4 (float (*f) (float, float*, int), float* par, int npar, float y, float h)
{
    const float half = h * 0.5f;
    const float k1 = f (y, par, npar);
    const float k2 = f (y + half * k1, par, npar);
    const float k3 = f (y + half * k2, par, npar);
    const float k4 = f (y + h * k3, par, npar);
    // Returns the increment, not the new y; the caller adds it.
    return ((k1 + k4) * 0.16666667f + (k2 + k3) * 0.33333334f) * h;
}

} // namespace icstdsp
