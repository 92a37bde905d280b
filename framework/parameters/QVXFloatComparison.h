#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace QVXFloatComparison
{
    /** Any thread. Whether two floats are equal up to rounding: the difference is at most the smallest
        normal float, or at most the larger magnitude times float epsilon. Non-finite values are equal
        only when exactly equal. (JUCE 7's approximatelyEqual scales by max (a, b) rather than the
        larger magnitude, which makes its tolerance negative for negative numbers.) */
    inline bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
} // namespace QVXFloatComparison
