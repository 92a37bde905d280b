// BlkDsp's block filters: delay line, FIR, all-pole, first-order and biquad sections and running
// medians, each keeping its memory in a caller-owned state array.

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace icstdsp
{

namespace
{

// The offset generator of iir1, viir1 and biquad: unoise's step on a private state, advanced once
// per call. One state per thread, so concurrent filters never race on it; the offsets only keep
// decaying recursions out of denormals and need not be reproducible.
struct Offsets
{
    float r;
    float e0;
    float e1;
};

Offsets nextOffsets (std::uint32_t& state) noexcept
{
    state *= 663608941u;
    const std::uint32_t bits = (state >> 9) | 0x40000000u;
    float r;
    std::memcpy (&r, &bits, sizeof (r));   // in [2, 4)
    return { r, (2.0f + r) * 2.5e-16f, -1.5e-16f * r };
}

thread_local std::uint32_t iir1State = 1;
thread_local std::uint32_t viir1State = 1;
thread_local std::uint32_t biquadState = 1;

inline float median3 (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

// Dropping the smallest and the largest of the first four leaves the median of five as the median
// of the fifth and the two survivors.
inline float median5 (float a, float b, float c, float d, float e) noexcept
{
    const float low = std::max (std::min (a, b), std::min (c, d));
    const float high = std::min (std::max (a, b), std::max (c, d));
    return median3 (e, low, high);
}

// Sixteen outputs of the float FIR side by side, k from the end of the block down to m, in four
// vectors of the compiler's generic type: each lane keeps the scalar order of additions (c0 x[k]
// first, then ascending j) and, without contraction, the same roundings; the four independent sums
// hide the adder's latency. Returns where the scalar tail takes over.
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

int firLanes (float* x, int n, const float* c, int m)
{
    constexpr int width = 16;
    int k = n;
    for (; k - width >= m; k -= width)
    {
        float* out = x + (k - width);
        const Float4 c0 = { c[0], c[0], c[0], c[0] };
        Float4 s0 = c0 * load4 (out), s1 = c0 * load4 (out + 4), s2 = c0 * load4 (out + 8), s3 = c0 * load4 (out + 12);
        for (int j = 1; j <= m; ++j)
        {
            const Float4 cj = { c[j], c[j], c[j], c[j] };
            const float* in = out - j;
            s0 += cj * load4 (in);
            s1 += cj * load4 (in + 4);
            s2 += cj * load4 (in + 8);
            s3 += cj * load4 (in + 12);
        }
        std::memcpy (out, &s0, sizeof (s0));
        std::memcpy (out + 4, &s1, sizeof (s1));
        std::memcpy (out + 8, &s2, sizeof (s2));
        std::memcpy (out + 12, &s3, sizeof (s3));
    }
    return k;
}

template <typename Coefficient>
using Accumulator = std::conditional_t<std::is_same_v<Coefficient, float>, float, double>;

// y[k] = c0 x[k] + c1 x[k - 1] + ... + cm x[k - m], in that order, for k = length - 1 down to m, in
// place: going down, each sample is overwritten only after every output that reads it.
template <typename Coefficient>
void firRun (float* x, int length, const Coefficient* c, int m)
{
    using Sum = Accumulator<Coefficient>;
    int k = length;
    if constexpr (std::is_same_v<Sum, float>)
        k = firLanes (x, length, c, m);
    for (--k; k >= m; --k)
    {
        Sum sum = static_cast<Sum> (c[0] * static_cast<Sum> (x[k]));
        for (int j = 1; j <= m; ++j)
            sum += static_cast<Sum> (c[j]) * static_cast<Sum> (x[k - j]);
        x[k] = static_cast<float> (sum);
    }
}

// The block's outputs from m on need only the block; the first min (m, n) outputs run over a
// scratch copy of the history (the state reversed, then the block's first samples), so they take
// the same path. The next state (the last m inputs, newest first) is taken before anything is
// overwritten.
template <typename Coefficient>
void firBlock (float* x, int n, const Coefficient* c, int m, float* state)
{
    if (n <= 0)
        return;
    if (m <= 0)
    {
        for (int k = 0; k < n; ++k)
            x[k] = static_cast<float> (c[0] * x[k]);
        return;
    }

    const int head = std::min (m, n);
    const auto scratchSize = static_cast<std::size_t> (m) * 2 + static_cast<std::size_t> (head);
    constexpr std::size_t stackFloats = 3072;
    float stackScratch[stackFloats];
    std::unique_ptr<float[]> heapScratch;
    float* next = stackScratch;
    if (scratchSize > stackFloats)
    {
        heapScratch.reset (new float[scratchSize]);
        next = heapScratch.get();
    }
    float* history = next + m;

    for (int i = 0; i < head; ++i)
        next[i] = x[n - 1 - i];
    for (int i = head; i < m; ++i)
        next[i] = state[i - head];
    for (int i = 0; i < m; ++i)
        history[i] = state[m - 1 - i];
    std::copy (x, x + head, history + m);

    firRun (x, n, c, m);
    firRun (history, m + head, c, m);
    std::copy (history + m, history + m + head, x);
    std::copy (next, next + m, state);
}

} // namespace

//==================================================================================================
void BlkDsp::delay (float* output, float* input, int n, float* line, int& position, int size)
{
    if (n <= 0)
        return;
    if (size <= 0)
    {
        std::copy (input, input + n, output);
        return;
    }
    const int start = std::clamp (position, 0, size - 1);
    if (n <= size)
    {
        // The n oldest samples leave, the n new ones take their slots.
        const int first = std::min (n, size - start);
        std::copy (line + start, line + start + first, output);
        std::copy (line, line + (n - first), output + first);
        std::copy (input, input + first, line + start);
        std::copy (input + first, input + n, line);
        position = (start + n) % size;
        return;
    }
    std::copy (line + start, line + size, output);
    std::copy (line, line + start, output + (size - start));
    std::copy (input, input + (n - size), output + size);
    // The last size inputs, oldest at the unchanged position.
    const float* tail = input + (n - size);
    std::copy (tail, tail + (size - start), line + start);
    std::copy (tail + (size - start), tail + size, line);
}

void BlkDsp::fir (float* x, int n, float* c, int m, float* state)
{
    firBlock (x, n, c, m, state);
}

void BlkDsp::fir (float* x, int n, double* c, int m, float* state)
{
    firBlock (x, n, c, m, state);
}

void BlkDsp::iir (float* x, int n, double* a, int N, double* state)
{
    if (N < 1)
        return;
    // The single-precision 1e-15 widened: outputs below it become exact zeros, never denormals.
    constexpr double flush = 1.0000000036274937e-15;
    for (int k = 0; k < n; ++k)
    {
        double y = x[k];
        for (int j = N; j > 1; --j)
        {
            y -= a[j] * state[j - 1];
            state[j - 1] = state[j - 2];
        }
        y -= a[1] * state[0];
        if (std::abs (y) < flush)
            y = 0.0;
        state[0] = y;
        x[k] = static_cast<float> (y);
    }
}

void BlkDsp::iir1 (float* x, int n, float* a, float* b, float* state)
{
    if (n <= 0)
        return;
    const Offsets offsets = nextOffsets (iir1State);
    const float a1 = a[1], b0 = b[0], b1 = b[1];
    constexpr float tiny = 8e-17f;
    float s = *state;

    // Each state offset joins the input before the recursion rather than w after it: the same
    // value of w + offset wherever it matters (near silence), and one add less on the
    // loop-carried chain. The outputs then carry b0 times the offset, far below a float's reach.
    const int single = n % 4;
    const float leadOffsets[3] = { offsets.e0, offsets.e1, tiny };
    for (int k = 0; k < single; ++k)
    {
        const float w = (x[k] + leadOffsets[k]) - a1 * s;
        x[k] = b0 * w + b1 * s;
        s = w;
    }
    for (int k = single; k < n; k += 4)
    {
        float w = x[k] - a1 * s;
        x[k] = b0 * w + b1 * s + tiny;
        s = w;
        w = (x[k + 1] + offsets.e0) - a1 * s;
        x[k + 1] = b0 * w + b1 * s + offsets.e1;
        s = w;
        w = x[k + 2] - a1 * s;
        x[k + 2] = b0 * w + b1 * s + tiny;
        s = w;
        w = (x[k + 3] + offsets.e0) - a1 * s;
        x[k + 3] = b0 * w + b1 * s + offsets.e1;
        s = w;
    }
    *state = s;
}

void BlkDsp::viir1 (float* x, int n, float* aStart, float* aEnd, float* bStart, float* bEnd, float* state)
{
    if (n <= 0)
        return;
    const Offsets offsets = nextOffsets (viir1State);
    const float stride = 1.0f / static_cast<float> (std::max (1, n - 1));
    const float a1Step = (aEnd[1] - aStart[1]) * stride;
    const float b0Step = (bEnd[0] - bStart[0]) * stride;
    const float b1Step = (bEnd[1] - bStart[1]) * stride;
    const float outputOffset = (offsets.r - 2.761f) * 8e-17f;
    float a1 = aStart[1], b0 = bStart[0], b1 = bStart[1];
    float s = *state;
    for (int k = 0; k < n; ++k)
    {
        const float w = x[k] + (k % 2 == 0 ? offsets.e0 : offsets.e1) - a1 * s;
        x[k] = b0 * w + b1 * s + outputOffset;
        s = w;
        a1 += a1Step;
        b0 += b0Step;
        b1 += b1Step;
    }
    *state = s;
}

void BlkDsp::biquad (float* x, int n, double* a, double* b, double* state)
{
    if (n <= 0)
        return;
    const Offsets offsets = nextOffsets (biquadState);
    const double a1 = a[1], a2 = a[2], b0 = b[0];
    const double c1 = b[1] - a1 * b0;
    const double c2 = b[2] - a2 * b0;
    // Scaled by the smaller of the denominator's magnitudes at 0 Hz and Nyquist, so the offsets come
    // out of the filter at the same tiny level whatever its gain there.
    const double q = std::min (std::abs (1.0 + a1 + a2), std::abs (1.0 - a1 + a2));
    const double d0 = q * static_cast<double> (offsets.e0);
    const double d1 = q * static_cast<double> (offsets.e1);
    double s0 = state[0], s1 = state[1];

    // The terms free of s0 are summed first, leaving one multiply and one add on each
    // loop-carried chain.
    auto step = [&] (int k, double offset)
    {
        const double u = x[k];
        x[k] = static_cast<float> (b0 * u + s0);
        const double next0 = (c1 * u + s1) - a1 * s0;
        s1 = (c2 * u + offset) - a2 * s0;
        s0 = next0;
    };
    int k = 0;
    for (; k + 1 < n; k += 2)
    {
        step (k, d0);
        step (k + 1, d1);
    }
    if (k < n)
        step (k, d0);
    state[0] = s0;
    state[1] = s1;
}

void BlkDsp::med3 (float* x, int n, float* state)
{
    if (n <= 0)
        return;
    const float older = state[0], old = state[1];
    if (n == 1)
    {
        state[0] = old;
        state[1] = x[0];
        x[0] = median3 (older, old, x[0]);
        return;
    }
    const float nextOlder = x[n - 2], nextOld = x[n - 1];
    for (int k = n - 1; k >= 2; --k)
        x[k] = median3 (x[k - 2], x[k - 1], x[k]);
    const float first = x[0];
    x[1] = median3 (old, first, x[1]);
    x[0] = median3 (older, old, first);
    state[0] = nextOlder;
    state[1] = nextOld;
}

void BlkDsp::med5 (float* x, int n, float* state)
{
    float s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
    for (int k = 0; k < n; ++k)
    {
        const float u = x[k];
        x[k] = median5 (s0, s1, s2, s3, u);
        s0 = s1;
        s1 = s2;
        s2 = s3;
        s3 = u;
    }
    state[0] = s0;
    state[1] = s1;
    state[2] = s2;
    state[3] = s3;
}

} // namespace icstdsp
