#include "dsp_toolkit/synth/AudioSynth.h"

// Two chains of eight second-order all-pass sections (-c + z^-2) / (1 - c z^-2) whose phase
// responses differ by 90 degrees across the band; chain A is read one sample late.

namespace icstdsp
{

namespace
{

constexpr float chainACoefficients[8] = { 0.999533594f, 0.997023106f, 0.991184056f, 0.975597084f,
                                          0.933889449f, 0.827559352f, 0.59095794f, 0.21985206f };
constexpr float chainBCoefficients[8] = { 0.998478413f, 0.994786084f, 0.985287189f, 0.95971632f,
                                          0.892466605f, 0.729672432f, 0.413200825f, 0.0619900785f };

inline float runChain (float u, float* state, const float* coefficients) noexcept
{
    for (int k = 0; k < 8; ++k)
    {
        const float c = coefficients[k];
        const float y = -c * u + state[2 * k + 1];
        state[2 * k + 1] = state[2 * k];
        state[2 * k] = u + c * y;
        u = y;
    }
    return u;
}

} // namespace

void Hilbert::Update (float* in, float* out1, float* out2, int n)
{
    float offset[2];
    offsets.NextPair (offset[0], offset[1]);
    float a[16], b[16];
    for (int k = 0; k < 16; ++k)
    {
        a[k] = chainA[k];
        b[k] = chainB[k];
    }
    float delayedA = previousA;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i] + offset[i & 1];
        const float ya = runChain (x, a, chainACoefficients);
        out2[i] = runChain (x, b, chainBCoefficients);
        out1[i] = delayedA;
        delayedA = ya;
    }
    previousA = delayedA;
    for (int k = 0; k < 16; ++k)
    {
        chainA[k] = a[k];
        chainB[k] = b[k];
    }
}

} // namespace icstdsp
