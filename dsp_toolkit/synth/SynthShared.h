#pragma once

// Helpers the synthesis units share inside the toolkit (not part of the exported interface):
// the fast exponentials, the pink filter, clamps and conversions that never meet undefined
// behaviour, the glide step and the pitch-to-increment mapping.

#include <cmath>
#include <cstdint>
#include <limits>

namespace icstdsp::synth
{

/** e^y for y in [0, about 10], single precision: a degree-5 polynomial raised to the 16th power by
    four squarings. */
inline float E16 (float y) noexcept
{
    float q = ((((1.0856791e-8f * y + 6.01849649e-7f) * y + 4.08663e-5f) * y + 0.00195272325f) * y
               + 0.0625003055f) * y + 1.0f;
    q *= q;
    q *= q;
    q *= q;
    return q * q;
}

/** e^y for y in about [-6.6, 6.6], single precision: a cubic raised to the 32nd power by five
    squarings. */
inline float E32 (float y) noexcept
{
    float p = ((5.94905305e-6f * y + 4.82747972e-4f) * y + 0.0312613174f) * y + 0.999996364f;
    p *= p;
    p *= p;
    p *= p;
    p *= p;
    return p * p;
}

/** Three poles and three zeros approximating a -3 dB/octave slope over the audio band (direct form
    II, single precision). */
struct PinkFilter
{
    float Process (float x) noexcept
    {
        const float w = x + 2.47930908f * w1 - 1.98501265f * w2 + 0.505600393f * w3;
        const float y = 0.57735002f * w - 1.09352601f * w1 + 0.553427994f * w2 - 0.0358720012f * w3;
        w3 = w2;
        w2 = w1;
        w1 = w;
        return y;
    }

    float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f;
};

/** x limited to [lo, hi]; not-a-number gives lo, so nothing downstream converts NaN to an int. */
inline float clampTo (float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

/** Truncation toward zero, saturated at the range of Int; not-a-number gives 0. */
template <typename Int>
inline Int truncSaturated (double x) noexcept
{
    constexpr double top = -static_cast<double> (std::numeric_limits<Int>::min());   // 2^31 or 2^63
    if (! (x == x))
        return 0;
    if (x >= top)
        return std::numeric_limits<Int>::max();
    if (x <= -top)
        return std::numeric_limits<Int>::min();
    return static_cast<Int> (x);
}

inline std::int32_t truncToInt32 (double x) noexcept { return truncSaturated<std::int32_t> (x); }
inline std::int64_t truncToInt64 (double x) noexcept { return truncSaturated<std::int64_t> (x); }

/** a + b with 32-bit wrap-around (no signed overflow). */
inline std::int32_t wrapAdd (std::int32_t a, std::int32_t b) noexcept
{
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (a) + static_cast<std::uint32_t> (b));
}

/** The per-sample step of an integer quantity gliding from running toward target by factor a:
    formed in double and truncated toward zero. */
inline std::int32_t glideStep (double target, std::int32_t running, float a) noexcept
{
    return truncToInt32 ((target - static_cast<double> (running)) * static_cast<double> (a));
}

/** The frequency range of a phase-accumulator unit: limits clamped into [lower fs, upper fs] (upper
    first), the log of their ratio and the phase increment of the lower one. */
struct PitchRange
{
    PitchRange (float fa, float fb, float fs, float lower, float upper) noexcept
    {
        const float low = fa < fb ? fa : fb;
        const float high = fa < fb ? fb : fa;
        fmin = std::fmax (lower * fs, std::fmin (upper * fs, low));
        fmax = std::fmax (lower * fs, std::fmin (upper * fs, high));
        logRange = std::log (fmax / fmin);
        minIncrement = 4294967296.0f * fmin / fs;
        if (! std::isfinite (logRange) || ! std::isfinite (minIncrement))   // fs <= 0 or not a number
        {
            logRange = 0.0f;
            minIncrement = 0.0f;
        }
    }

    float fmin;
    float fmax;
    float logRange;
    float minIncrement;
};

/** The phase increment (2^32 per cycle) of normalised pitch, clamped to [0, 1]. */
inline float pitchIncrement (float pitch, float logRange, float minIncrement) noexcept
{
    return E16 (clampTo (pitch, 0.0f, 1.0f) * logRange) * minIncrement;
}

} // namespace icstdsp::synth
