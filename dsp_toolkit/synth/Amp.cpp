/*
 * Scales a block in place by a gain that glides linearly before its curve; g holds that pre-curve
 * value between calls, and raising it to the power 1, 2 or 4 gives the effective gain.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <cmath>

namespace icstdsp
{

void Amp::Update (float* d, int n, float a, float gain)
{
    float offset[2];
    offsets.NextPair (offset[0], offset[1]);

    // A curve change keeps the effective gain (g, g^2 or g^4) where it was.
    if (appliedCurve != requestedCurve)
    {
        const int from = appliedCurve, to = requestedCurve;
        // From linear to quartic, g = 0.0625 becomes 0.5, whose fourth power is 0.0625 again.
        if (to - from == 1)
            g = std::sqrt (std::fabs (g));
        else if (to - from == 2)
            g = std::sqrt (std::sqrt (std::fabs (g)));
        else if (from - to == 1)
            g = g * g;
        else
            g = (g * g) * (g * g);
        appliedCurve = to;
    }

    // Each floor comes to 1e-8 after its curve, as in 0.01^4.
    static constexpr float lowest[3] = { 1e-8f, 1e-4f, 0.01f };
    const float target = synth::clampTo (gain, lowest[appliedCurve], 1.0f);
    // With g = 0.2, target 1, n = 4 and a = 0.25, the samples use about 0.4, 0.6, 0.8 and 1.
    const float step = (target - g) * a;
    float running = g;
    if (appliedCurve == 0)
        for (int i = 0; i < n; ++i)
        {
            running += step;
            d[i] = running * d[i] + offset[i & 1];
        }
    else if (appliedCurve == 1)
        for (int i = 0; i < n; ++i)
        {
            running += step;
            d[i] = running * running * d[i] + offset[i & 1];
        }
    else
        for (int i = 0; i < n; ++i)
        {
            running += step;
            const float squared = running * running;
            d[i] = squared * squared * d[i] + offset[i & 1];
        }
    g = running;
}

} // namespace icstdsp
