#pragma once

#include <cmath>

namespace r8b
{

/** The power-raised Kaiser window used by the resampler's filter designs, with the modified Bessel function
    I0 from the polynomial approximations 9.8.1 and 9.8.2 of Abramowitz and Stegun. */
class CDSPKaiserWindow
{
public:
    static double besselI0 (double x) noexcept
    {
        const auto ax = std::fabs (x);

        if (ax < 3.75)
        {
            const auto t = (ax / 3.75) * (ax / 3.75);
            return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492
                       + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
        }

        const auto t = 3.75 / ax;
        const auto p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281
                     + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
        return p * std::exp (ax) / std::sqrt (ax);
    }

    /** w (x) = (I0 (alpha sqrt (1 - x^2)) / I0 (alpha))^power, 0 where 1 - x^2 <= 0. The power is taken as
        exp (power ln (v + 1e-300)) so that a zero value stays finite. */
    static double value (double x, double alpha, double inverseI0Alpha, double power) noexcept
    {
        const auto s = 1.0 - x * x;

        if (s <= 0.0)
            return 0.0;

        const auto v = besselI0 (alpha * std::sqrt (s)) * inverseI0Alpha;
        return std::exp (power * std::log (v + 1e-300));
    }
};

} // namespace r8b
