#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <cstdint>

namespace icstdsp
{

namespace
{

// The raw sawtooth of phase p (signed value, jumping from +2^31 to -2^31 where p passes 2^31) with
// its band-limiting correction on the two samples either side of that jump. scale is 2^49 divided
// by the increment, so ((half distance) * scale) >> 37 indexes the 4,096-entry correction curve by
// distance / (2 increment).
inline float correctedSaw (std::uint32_t p, std::int32_t increment, std::int64_t scale, const float* tab) noexcept
{
    const auto value = static_cast<std::int32_t> (p);
    float v = static_cast<float> (value);
    // Before the jump the distance runs to the next multiple of 2^31; after it, it is measured back
    // from the jump, so both sides get the mirrored correction and the continuous wrap at 0 none.
    const std::uint32_t half = value >= 0 ? 0x40000000u - ((p & 0x7fffffffu) >> 1)
                                          : (p & 0x7fffffffu) >> 1;
    if (increment > static_cast<std::int32_t> (half))
    {
        std::int64_t q = (static_cast<std::int64_t> (half) * scale) >> 32;
        q = (q < 0 ? 0 : (q < 131071 ? q : 131071)) >> 5;   // unsettled scale: the curve's ends
        v = value >= 0 ? v - tab[q] : v + tab[q];
    }
    return v;
}

} // namespace

void VAOsc::Update (float* out, int n, float a, float pitch, float pw, int* pm)
{
    using namespace synth;

    const float target = pitchIncrement (pitch, logRange, minIncrement);
    const std::int32_t incrementStep = glideStep (target, increment, a);
    const float scaleTarget = 5.62949953e14f / target;   // 2^49 / T
    const std::int32_t scaleStep = glideStep (scaleTarget, scale, a);

    std::uint32_t newPhase;
    if (handshake.Take (newPhase))
        phase = newPhase;

    const float* const correction = tab;
    std::int64_t s = scale;
    if (pulse == 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = correctedSaw (static_cast<std::uint32_t> (pm[i]) + phase, increment, s, correction);
            // (20/13) v / 2^31 - (7/13) y: unity at 0 Hz, 10/3 at half the sample rate.
            y = 7.16401993e-10f * v - 0.538461506f * y;
            out[i] = y;
            phase += static_cast<std::uint32_t> (increment);
            increment = wrapAdd (increment, incrementStep);
            s += scaleStep;
        }
    }
    else
    {
        const float width = pw < 1.0f ? pw : 1.0f;
        const double offsetTarget = width > 0.0f ? -2147483648.0 * width : 0.0;
        const std::int32_t offsetStep = glideStep (offsetTarget, pulseOffset, a);
        for (int i = 0; i < n; ++i)
        {
            // A rising and a falling sawtooth offset against each other: their sum is the pulse.
            const std::uint32_t p1 = static_cast<std::uint32_t> (pm[i]) + phase;
            const std::uint32_t p2 = 2u * static_cast<std::uint32_t> (pulseOffset) - p1;
            const float v = correctedSaw (p1, increment, s, correction) + correctedSaw (p2, increment, s, correction);
            y = 3.58200997e-10f * v - 0.538461506f * y;
            out[i] = y;
            phase += static_cast<std::uint32_t> (increment);
            increment = wrapAdd (increment, incrementStep);
            s += scaleStep;
            pulseOffset = wrapAdd (pulseOffset, offsetStep);
        }
    }
    // Stored in 32 bits from the step, also for n <= 0.
    scale = static_cast<std::int32_t> (static_cast<std::uint32_t> (scale)
                                       + static_cast<std::uint32_t> (n) * static_cast<std::uint32_t> (scaleStep));
}

} // namespace icstdsp
