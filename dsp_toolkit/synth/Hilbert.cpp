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

// Both chains side by side: lane 0 chain A, lane 1 chain B (lanes 2 and 3 idle). Each lane does
// exactly the scalar operations of its chain, so the results are those of two scalar loops.
typedef float Lanes __attribute__ ((vector_size (16)));

} // namespace

void Hilbert::Update (float* in, float* out1, float* out2, int n)
{
    float offset[2];
    offsets.NextPair (offset[0], offset[1]);

    Lanes c[8], newer[8], older[8];
    for (int k = 0; k < 8; ++k)
    {
        c[k] = Lanes { chainACoefficients[k], chainBCoefficients[k], 0.0f, 0.0f };
        newer[k] = Lanes { chainA[2 * k], chainB[2 * k], 0.0f, 0.0f };
        older[k] = Lanes { chainA[2 * k + 1], chainB[2 * k + 1], 0.0f, 0.0f };
    }
    float delayedA = previousA;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i] + offset[i & 1];
        Lanes u = { x, x, 0.0f, 0.0f };
        for (int k = 0; k < 8; ++k)
        {
            const Lanes y = -c[k] * u + older[k];
            older[k] = newer[k];
            newer[k] = u + c[k] * y;
            u = y;
        }
        out2[i] = u[1];
        out1[i] = delayedA;
        delayedA = u[0];
    }
    previousA = delayedA;
    for (int k = 0; k < 8; ++k)
    {
        chainA[2 * k] = newer[k][0];
        chainB[2 * k] = newer[k][1];
        chainA[2 * k + 1] = older[k][0];
        chainB[2 * k + 1] = older[k][1];
    }
}

} // namespace icstdsp
