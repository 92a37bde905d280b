#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <algorithm>
#include <cmath>
#include <new>

// Fractional delay: the line is read at a fixed-point position through a first-order all-pass
// whose coefficient approximates (1 - d) / (1 + d) for the fractional delay d = fr + 0.3.

namespace icstdsp
{

VarDelay::VarDelay (float maxdelay)
{
    // At most 2^30 - 2 samples, so the line's 2^K samples and the 31 - K fractional bits fit.
    maxDelay = std::min (std::max (1.0f, maxdelay), 1073741822.0f);
    const auto whole = static_cast<std::int64_t> (std::ceil (maxDelay));
    int K = 0;
    while ((std::int64_t { 1 } << K) <= whole)
        ++K;
    shift = 31 - K;
    fractionMask = static_cast<std::int32_t> ((std::int64_t { 1 } << shift) - 1);
    scale = std::ldexp (1.0f, shift);
    inverseScale = std::ldexp (1.0f, -shift);
    indexMask = static_cast<int> ((std::int64_t { 1 } << K) - 1);

    line = new (std::nothrow) float[static_cast<std::size_t> (indexMask) + 1u] {};
    if (line == nullptr)
    {
        line = fallbackLine;
        maxDelay = 0.0f;
        indexMask = 1;
    }
}

VarDelay::~VarDelay()
{
    if (line != fallbackLine)
        delete[] line;
}

void VarDelay::Update (float* in, float* out, int n, float a, float delay)
{
    float offset[2];
    offsets.NextPair (offset[0], offset[1]);
    if (n <= 0)
        return;

    const float target = std::max (0.0f, synth::clampTo (delay, 0.0f, maxDelay) - 0.3f) * scale;
    const std::int32_t step = synth::glideStep (target, delayValue, a);

    std::int32_t value = delayValue;
    int w = writeIndex;
    float state = y;
    for (int i = 0; i < n; ++i)
    {
        value = synth::wrapAdd (value, step);
        const std::int32_t I = value >> shift;
        const float fr = static_cast<float> (value & fractionMask) * inverseScale;
        line[w] = in[i];
        const int r = (w - I) & indexMask;
        const float eta = (0.369f * fr - 1.037f) * fr + 0.539f;
        state = (line[r] - state) * eta + line[(r - 1) & indexMask] + offset[i & 1];
        out[i] = state;
        w = (w + 1) & indexMask;
    }
    delayValue = value;
    writeIndex = w;
    y = state;
}

} // namespace icstdsp
