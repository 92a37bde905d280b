#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <cmath>
#include <cstdint>

namespace icstdsp
{

AudioToPM::AudioToPM (float fs, float fc)
{
    float w = 1.56765485f;   // 0.499 pi
    if (fs > 0.0f)
    {
        const float x = std::fmax (fc, 5.0f) / fs;
        if (x < 0.499f)
            w = 3.14159265f * x;
    }
    const float k = 2.0f * std::sin (w) / (std::sin (w) + std::cos (w));
    gainScale = 536870912.0f * k;   // 2^29 k
    feedbackCoefficient = 1.0f - k;
}

void AudioToPM::Update (float* in, int* out, int n, float a, float amount)
{
    if (n <= 0)
        return;
    const float target = synth::clampTo (amount, 1.0e-8f, 1.0f) * gainScale;
    const float step = (target - gain) * a;
    for (int i = 0; i < n; ++i)
    {
        // Fixed offsets against subnormals in the recursion.
        const float offset = (i & 1) == 0 ? 1.0e-15f : -2.8e-16f;
        const float next = feedbackCoefficient * y + gain * in[i] + offset;
        // Half away from zero; beyond +-2^31 (outside the contract) it saturates instead of
        // meeting undefined behaviour.
        const std::int32_t r = synth::truncToInt32 (std::round (static_cast<double> (y) + static_cast<double> (next)));
        out[i] = static_cast<int> (static_cast<std::uint32_t> (r) << 4);
        y = next;
        gain += step;
    }
}

} // namespace icstdsp
