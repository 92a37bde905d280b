// SpecMath in a few lines: a significance level, a polynomial's roots and back, a Chebyshev fit and
// a root by bisection. Prints what it finds; exits 1 when a result is off.

#include "dsp_toolkit/specmath/SpecMath.h"

#include <cmath>
#include <cstdio>
#include <vector>

using icstdsp::SpecMath;

namespace
{

int failures = 0;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::printf ("FAILED: %s\n", what);
        ++failures;
    }
}

// Chi-square distribution function with k degrees of freedom: P(k/2, x/2).
float chiSquareProbability (float par, float* degrees, int)
{
    return SpecMath::rgamma (0.5f * degrees[0], 0.5f * par) - 0.95f;
}

} // namespace

int main()
{
    // Two-sided 95 % bounds of a standard normal, and back.
    const float z = SpecMath::probit (0.975f);
    const double coverage = SpecMath::erf (z / std::sqrt (2.0));
    std::printf ("probit(0.975) = %.6f, erf(z / sqrt 2) = %.6f\n", z, coverage);
    check (std::abs (coverage - 0.95) < 1.0e-6, "normal quantile and erf agree");

    // The 95 % point of chi-square with 3 degrees of freedom by bisection on the incomplete gamma.
    float degrees[] = { 3.0f };
    const float critical = SpecMath::froot (chiSquareProbability, degrees, 1, 0.0f, 50.0f, 1.0e-5f);
    std::printf ("chi-square(3) 95 %% point = %.4f\n", critical);
    check (std::abs (critical - 7.8147f) < 1.0e-3f, "chi-square critical value");

    // Roots of (x - 1)(x + 2)(x^2 + x + 1), then the polynomial again from them.
    const double p[] = { -2.0, -1.0, 0.0, 2.0, 1.0 };
    float r[8];
    SpecMath::roots (p, r, 4);
    double a[5], b[5];
    SpecMath::roottops (a, b, r, 4);
    for (int k = 0; k < 4; ++k)
        std::printf ("root %d: %+.6f %+.6fi\n", k, r[2 * k], r[2 * k + 1]);
    for (int k = 0; k <= 4; ++k)
        check (std::abs (a[k] - p[k]) < 1.0e-5 && std::abs (b[k]) < 1.0e-5, "roots rebuild the polynomial");

    // A degree-8 Chebyshev series of J0 on [-10, 10], sampled at 201 points, and its power form.
    std::vector<float> samples (201);
    for (int i = 0; i < 201; ++i)
        samples[static_cast<std::size_t> (i)] = static_cast<float> (SpecMath::dbesj0 (-10.0 + 0.1 * i));
    std::vector<double> series (13);
    const float error = SpecMath::chebyapprox (series.data(), 12, samples.data(), 201);
    std::printf ("J0 on [-10, 10] as a degree-12 Chebyshev series: relative error %.2e\n", error);
    check (error < 2.0e-2f, "Chebyshev fit of J0");
    SpecMath::chebytops (series.data(), 12);
    SpecMath::scalepoly (series.data(), 0.1, 12); // argument in [-10, 10] instead of [-1, 1]
    double atFive = 0.0;
    for (int k = 12; k >= 0; --k)
        atFive = atFive * 5.0 + series[static_cast<std::size_t> (k)];
    std::printf ("series at 5 = %.5f, J0(5) = %.5f\n", atFive, SpecMath::dbesj0 (5.0));
    check (std::abs (atFive - SpecMath::dbesj0 (5.0)) < 2.0e-2, "power series of the fit");

    return failures == 0 ? 0 : 1;
}
