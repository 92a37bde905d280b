#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <cstdint>

namespace icstdsp
{

RawSawOsc::RawSawOsc (float fa, float fb, float fs)
{
    const float highest = fa < fb ? fb : fa;
    slow = highest <= 0.0038f * fs ? 1 : 0;
    const synth::PitchRange range (fa, fb, fs, slow != 0 ? 1.0e-7f : 2.3e-5f, 0.4999f);
    logRange = range.logRange;
    minIncrement = slow != 0 ? range.minIncrement * 256.0f : range.minIncrement;
}

void RawSawOsc::Update (float* out, int n, float a, float pitch, int* pm)
{
    // The increment is unsigned: in slow mode it carries 8 extra fractional bits and reaches
    // 0.0038 * 2^40, which a signed 32-bit value would turn negative. The step wraps like the phase.
    const double target = synth::pitchIncrement (pitch, logRange, minIncrement);
    const auto step = static_cast<std::uint32_t> (
        synth::truncToInt64 ((target - static_cast<double> (increment)) * static_cast<double> (a)));

    std::uint32_t newPhase;
    if (handshake.Take (newPhase))
        phase = newPhase;

    const int shift = slow != 0 ? 8 : 0;
    for (int i = 0; i < n; ++i)
    {
        const auto p = static_cast<std::int32_t> (static_cast<std::uint32_t> (pm[i]) + phase);
        out[i] = static_cast<float> (p) * 4.65661287e-10f;   // 2^-31
        phase += increment >> shift;
        increment += step;
    }
}

} // namespace icstdsp
