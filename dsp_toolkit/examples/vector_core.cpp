// The vector core in a few lines: build a block, mix, measure, sort and solve.
// Run by CTest; exits 1 when a result is not what the comments say.
#include "dsp_toolkit/DspToolkit.h"

#include <cmath>
#include <cstdio>

using icstdsp::BlkDsp;

static bool check (bool ok, const char* what)
{
    std::printf ("%-48s %s\n", what, ok ? "ok" : "WRONG");
    return ok;
}

int main()
{
    bool ok = true;

    // Two 64-sample blocks: a ramp and its mirror, then an equal-power crossfade from one to the other.
    float a[64], b[64];
    for (int i = 0; i < 64; ++i)
        a[i] = static_cast<float> (i) / 63.0f;
    BlkDsp::copy (b, a, 64);
    BlkDsp::reverse (b, 64);
    BlkDsp::pxfade (a, b, 64);                         // a now fades from the ramp to the mirror
    ok &= check (a[0] == 0.0f && std::fabs (a[63]) < 1.0e-6f, "pxfade starts on a and ends on b");

    // Measure: sum, RMS and the loudest sample.
    const float total = BlkDsp::sum (a, 64);
    const float level = BlkDsp::rms (a, 64);
    const int loudest = BlkDsp::maxi (a, 64);
    std::printf ("sum %.4f, rms %.4f, peak %.4f at %d\n", total, level, a[loudest], loudest);
    ok &= check (loudest > 0 && loudest < 63 && level > 0.0f, "the peak of the fade lies inside the block");

    // Scale to unit energy and confirm.
    BlkDsp::normalize (a, 64);
    ok &= check (std::fabs (BlkDsp::energy (a, 64) - 1.0f) < 1.0e-5f, "normalize gives unit energy");

    // Sort descending; idx tells where each value came from.
    float values[5] = { 0.5f, 2.0f, -1.0f, 3.0f, 1.0f };
    int idx[5];
    BlkDsp::isort (values, idx, 5);
    ok &= check (values[0] == 3.0f && idx[0] == 3 && values[4] == -1.0f && idx[4] == 2, "isort orders descending");

    // Complex points: multiply (1 + 2i)(3 + 4i) = -5 + 10i and take the magnitude.
    float z[2] = { 1.0f, 2.0f }, w[2] = { 3.0f, 4.0f }, magnitude[1];
    BlkDsp::cpxmul (z, w, 1);
    BlkDsp::cpxmag (magnitude, z, 1);
    ok &= check (z[0] == -5.0f && z[1] == 10.0f && std::fabs (magnitude[0] - std::sqrt (125.0f)) < 1.0e-5f, "cpxmul and cpxmag");

    // Solve [[2, 1], [1, 3]] X = [[3], [5]]: X = (0.8, 1.4). B is overwritten by X; A is kept.
    float matrix[4] = { 2.0f, 1.0f, 1.0f, 3.0f };
    float rhs[2] = { 3.0f, 5.0f };
    const float det = BlkDsp::minvmulm (rhs, matrix, 2, 1);
    ok &= check (std::fabs (det - 5.0f) < 1.0e-5f && std::fabs (rhs[0] - 0.8f) < 1.0e-6f && std::fabs (rhs[1] - 1.4f) < 1.0e-6f,
                 "minvmulm solves and returns the determinant");

    // Evaluate 1 + 2x + 3x^2 at x = 2, and read a 4-interval table at fractional positions.
    float x[1] = { 2.0f };
    float coefficients[3] = { 1.0f, 2.0f, 3.0f };
    BlkDsp::polyval (x, 1, coefficients, 2);
    float table[5] = { 0.0f, 1.0f, 2.0f, 3.0f, 0.0f };     // 2^2 intervals plus the closing value
    float readings[3];
    const float next = BlkDsp::linlookup (readings, 3, table, 2, 3.5f, 0.5f);
    ok &= check (x[0] == 17.0f && readings[0] == 1.5f && readings[1] == 0.0f && next == 1.0f, "polyval and linlookup");

    return ok ? 0 : 1;
}
