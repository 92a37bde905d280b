#pragma once

#include <cmath>

// The logarithmic frequency axis of the displays, the frequency parameters and the phaser's centre:
// a linear range start..end stretched over a number of decades, position = log10 (1 + x (10^d - 1)) / d
// with x the linear fraction 0..1. Three decades is the usual count and is kept exact (999, 1000),
// so both ends map to exactly 0 and 1. Pure arithmetic, any thread.
namespace QVXLogAxis
{
    inline constexpr float THREE_DECADES = 3.0f;
    /** 10^3: the base of the three-decade axis. */
    inline constexpr float THREE_DECADE_BASE = 1000.0f;
    /** 10^3 - 1: the span of the three-decade axis. */
    inline constexpr float THREE_DECADE_SPAN = 999.0f;

    /** 10^decades - 1, exact for three decades. */
    inline float decadeSpan (float decades) noexcept
    {
        return decades == THREE_DECADES ? THREE_DECADE_SPAN : std::pow (10.0f, decades) - 1.0f;
    }

    /** Position 0..1 of frequency on the three-decade axis from start to end; not clamped. */
    inline float toPosition (float frequency, float start, float end) noexcept
    {
        return std::log10 ((frequency - start) / (end - start) * THREE_DECADE_SPAN + 1.0f) / THREE_DECADES;
    }

    /** The linear fraction 0..1 of the range at a position 0..1 of the three-decade axis. */
    inline float toLinearFraction (float position) noexcept
    {
        return (std::pow (THREE_DECADE_BASE, position) - 1.0f) / THREE_DECADE_SPAN;
    }

    /** The frequency at a position 0..1 of the three-decade axis from start to end; not clamped.
        The range is scaled before the division (not start + range x toLinearFraction), which
        rounds differently and moves the display's ends by a unit. */
    inline float toFrequency (float position, float start, float end) noexcept
    {
        return start + (end - start) * (std::pow (THREE_DECADE_BASE, position) - 1.0f) / THREE_DECADE_SPAN;
    }
} // namespace QVXLogAxis
