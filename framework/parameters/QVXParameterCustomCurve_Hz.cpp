/*
 * Builds the two functions that convert between a range's values and 0..1 positions on a
 * logarithmic curve. A range starting at or above zero gets one curve; one that crosses zero gets
 * two mirrored halves meeting at position 0.5. The directions invert each other only while both
 * use the same base.
 */
#include "framework/parameters/QVXParameterCustomCurve_Hz.h"

#include "framework/constants/QVXLogAxisDefines.h"

#include <cmath>

namespace
{
    // 10^d; exact for the usual decade counts so the ends map to exactly 0 and 1.
    float decadeBase (float d) noexcept
    {
        if (d == QVXLogAxis::THREE_DECADES) return QVXLogAxis::THREE_DECADE_BASE;
        if (d == 2.0f) return 100.0f;
        return std::pow (10.0f, d);
    }
} // namespace

QVXParameterCustomCurve_Hz::Function QVXParameterCustomCurve_Hz::to0to1() const
{
    // Copies numDecades, so the returned function does not need this object to stay alive.
    return [d = numDecades] (double rangeStart, double rangeEnd, double value) -> double
    {
        const auto s = static_cast<float> (rangeStart);
        const auto e = static_cast<float> (rangeEnd);
        const auto v = static_cast<float> (value);
        const auto k = QVXLogAxis::decadeSpan (d);

        if (s >= 0.0f)
            return static_cast<double> (std::log10 ((v - s) / (e - s) * k + 1.0f) / d);

        if (e > 0.0f)
        {
            if (v >= 0.0f)
                return static_cast<double> (0.5f + 0.5f * std::log10 (v / e * k + 1.0f) / d);
            // v and s are both negative here, so v / s is positive and the logarithm stays
            // defined.
            return static_cast<double> (0.5f - 0.5f * std::log10 (v / s * k + 1.0f) / d);
        }

        return 0.0;
    };
}

QVXParameterCustomCurve_Hz::Function QVXParameterCustomCurve_Hz::from0to1() const
{
    return [d = numDecades] (double rangeStart, double rangeEnd, double position) -> double
    {
        const auto s = static_cast<float> (rangeStart);
        const auto e = static_cast<float> (rangeEnd);
        const auto p = static_cast<float> (position);
        const auto b = decadeBase (d);

        // With d = 2 and a range of 0..100, position 0.5 gives 100 * (10 - 1) / 99, about 9.09.
        if (s >= 0.0f)
            return static_cast<double> ((e - s) * (std::pow (b, p) - 1.0f) / (b - 1.0f) + s);

        if (e > 0.0f)
        {
            // Position 0.5 takes the lower half, where b^0 - 1 makes the result zero.
            if (p > 0.5f)
                return static_cast<double> (e * (std::pow (b, 2.0f * p - 1.0f) - 1.0f) / (b - 1.0f));
            return static_cast<double> (s * (std::pow (b, 1.0f - 2.0f * p) - 1.0f) / (b - 1.0f));
        }

        return 0.0;
    };
}
