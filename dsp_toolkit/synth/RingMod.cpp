/*
 * Multiplies two signals, each summed with its previous sample, then smooths the product and
 * subtracts a slowly tracked mean.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include <algorithm>

namespace icstdsp
{

RingMod::RingMod (float fs)
    : k (31.4f / std::max (62.8f, fs))
{
}

void RingMod::Update (float* a, float* b, float* out, int n)
{
    float offset[2];
    offsets.NextPair (offset[0], offset[1]);
    float pa = previousA, pb = previousB, smooth = s, dc = m;
    for (int i = 0; i < n; ++i)
    {
        const float ai = a[i], bi = b[i];
        // Constant inputs settle at their plain product: 0.41667 * 2a * 2b / (1 + 0.66667) = a *
        // b.
        smooth = -0.666666687f * smooth + 0.416666657f * (ai + pa) * (bi + pb) + offset[i & 1];
        pa = ai;
        pb = bi;
        out[i] = smooth - dc;
        dc = dc + k * (smooth - dc);
    }
    previousA = pa;
    previousB = pb;
    s = smooth;
    m = dc;
}

} // namespace icstdsp
