// Signal generators, windows and noises against JUCE's window tables and plain loops, in one run.

#include "bench/dsp_toolkit/BlockCallTiming.h"
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_bench::timeCalls;
using JuceWindow = juce::dsp::WindowingFunction<float>;

//==================================================================================================
enum class Kind { hann, hamming, blackman, bhw4, flattop, kaiser };

// The switch runs inside the timed call, as juceMethod does on the other side, so both pay for one
// dispatch per window. The Kaiser parameter 8.6 must match the value in BM_JuceWindow for the two
// to compute the same shape.
void fillToolkit (Kind kind, float* d, int n)
{
    switch (kind)
    {
        case Kind::hann:     BlkDsp::hann (d, n); break;
        case Kind::hamming:  BlkDsp::hamming (d, n); break;
        case Kind::blackman: BlkDsp::blackman (d, n); break;
        case Kind::bhw4:     BlkDsp::bhw4 (d, n); break;
        case Kind::flattop:  BlkDsp::flattop (d, n); break;
        case Kind::kaiser:   BlkDsp::kaiser (d, n, 8.6); break;
    }
}

// A new Kind needs a case here and in fillToolkit, plus a TOVREN_WINDOW_PAIR line to register it.
JuceWindow::WindowingMethod juceMethod (Kind kind)
{
    switch (kind)
    {
        case Kind::hann:     return JuceWindow::hann;
        case Kind::hamming:  return JuceWindow::hamming;
        case Kind::blackman: return JuceWindow::blackman;
        case Kind::bhw4:     return JuceWindow::blackmanHarris;
        case Kind::flattop:  return JuceWindow::flatTop;
        case Kind::kaiser:   return JuceWindow::kaiser;
    }
    // Not reached for the listed kinds; it gives the function a return value on the path after the
    // switch.
    return JuceWindow::hann;
}

void BM_Window (benchmark::State& state, Kind kind)
{
    const auto n = static_cast<int> (state.range (0));
    std::vector<float> d (static_cast<std::size_t> (n));
    // Passing n as the item count makes the rates per sample, so the 1024 and 16384 runs can be
    // compared directly.
    timeCalls (state, d.data(), n, [&] { fillToolkit (kind, d.data(), n); });
}

void BM_JuceWindow (benchmark::State& state, Kind kind)
{
    const auto n = static_cast<std::size_t> (state.range (0));
    std::vector<float> d (n);
    // The false turns off JUCE's normalisation, which would otherwise add a scaling pass over the
    // table. The last argument matters only for the Kaiser window.
    timeCalls (state, d.data(), static_cast<int> (n), [&] { JuceWindow::fillWindowingTables (d.data(), n, juceMethod (kind), false, 8.6f); });
}

// The one token becomes both the benchmark's name suffix and the enumerator, so it must be spelled
// as in Kind. The body ends in a semicolon, which is why the uses below have none.
#define TOVREN_WINDOW_PAIR(kind)                                                                    \
    BENCHMARK_CAPTURE (BM_Window, kind, Kind::kind)->Arg (1024)->Arg (16384);                       \
    BENCHMARK_CAPTURE (BM_JuceWindow, kind, Kind::kind)->Arg (1024)->Arg (16384);

// Each line registers two benchmarks at two sizes, which makes 24 runs for the six windows.
TOVREN_WINDOW_PAIR (hann)
TOVREN_WINDOW_PAIR (hamming)
TOVREN_WINDOW_PAIR (blackman)
TOVREN_WINDOW_PAIR (bhw4)
TOVREN_WINDOW_PAIR (flattop)
TOVREN_WINDOW_PAIR (kaiser)

//==================================================================================================
void BM_Sine (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    std::vector<float> d (static_cast<std::size_t> (n));
    timeCalls (state, d.data(), n, [&] { BlkDsp::sine (d.data(), n, 37.3f, 0.1f, false); });
}
BENCHMARK (BM_Sine)->Arg (1024)->Arg (16384);

void BM_Chirp (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    std::vector<float> d (static_cast<std::size_t> (n));
    timeCalls (state, d.data(), n, [&] { BlkDsp::chirp (d.data(), n, 3.0f, 300.0f, 0.1f); });
}
BENCHMARK (BM_Chirp)->Arg (1024)->Arg (16384);

// The reference: one std::sin per element.
void BM_PlainSinLoop (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    std::vector<float> d (static_cast<std::size_t> (n));
    // Spreads 37.3 cycles over the n - 1 gaps between samples, so n must exceed 1. For n = 1024
    // the step is about 0.2291 radians. The start phase 0.6283185 is 0.1 of a turn, so both
    // numbers mirror the arguments in BM_Sine.
    const float step = 6.2831853f * 37.3f / float (n - 1);
    timeCalls (state, d.data(), n, [&]
    {
        float* out = d.data();
        for (int i = 0; i < n; ++i)
            out[i] = std::sin (0.6283185f + step * float (i));
    });
}
BENCHMARK (BM_PlainSinLoop)->Arg (1024)->Arg (16384);

//==================================================================================================
void BM_Unoise (benchmark::State& state)
{
    std::vector<float> d (4096);
    timeCalls (state, d.data(), 4096, [&] { BlkDsp::unoise (d.data(), 4096); });
}
BENCHMARK (BM_Unoise);

void BM_Gnoise (benchmark::State& state)
{
    const auto q = static_cast<int> (state.range (0));
    std::vector<float> d (4096);
    timeCalls (state, d.data(), 4096, [&] { BlkDsp::gnoise (d.data(), 4096, q); });
}
BENCHMARK (BM_Gnoise)->Arg (1)->Arg (4);

// The references: the same generator steps without the lock.
std::uint32_t plainState = 1;

// Works on a local copy of the shared state and stores it back after the block, so each call
// continues the sequence where the last plain loop left it.
void BM_PlainUniformLoop (benchmark::State& state)
{
    std::vector<float> d (4096);
    timeCalls (state, d.data(), 4096, [&]
    {
        std::uint32_t x = plainState;
        float* out = d.data();
        for (int i = 0; i < 4096; ++i)
        {
            // The product wraps modulo 2^32. The state starts at 1 and the multiplier is odd, so
            // the state stays odd and can never get stuck at 0.
            x *= 663608941u;
            // Puts the top 23 bits into the mantissa of a float in [2, 4), and subtracting 3 then
            // gives [-1, 1). If x >> 9 is 0x400000, the bits are 0x40400000, which is 3.0, and the
            // output is 0.
            const std::uint32_t bits = (x >> 9) | 0x40000000u;
            float value;
            // Copying the bytes reinterprets the bits without breaking the aliasing rules.
            std::memcpy (&value, &bits, sizeof (value));
            out[i] = value - 3.0f;
        }
        plainState = x;
    });
}
BENCHMARK (BM_PlainUniformLoop);

void BM_PlainGaussianLoop (benchmark::State& state)
{
    const auto q = static_cast<int> (state.range (0));
    // The second factor is 2^-22, which maps each centred 23-bit draw to [-1, 1) with variance
    // 1/3. The sum of q draws has variance q/3, so the square root brings it to 1. For q = 4 the
    // root is about 0.866 and the peak about 3.46.
    const float scale = std::sqrt (3.0f / float (q)) * 2.384185791015625e-7f;
    std::vector<float> d (4096);
    timeCalls (state, d.data(), 4096, [&]
    {
        std::uint32_t x = plainState;
        float* out = d.data();
        for (int i = 0; i < 4096; ++i)
        {
            // Each draw is below 2^23, so the 32-bit sum cannot overflow for q up to 256.
            std::int32_t sum = 0;
            for (int k = 0; k < q; ++k)
            {
                x *= 663608941u;
                sum += static_cast<std::int32_t> (x >> 9);
            }
            // The mean q * 2^22 is removed while still in integers, so the centring is exact. For
            // q = 1 a draw of 0 gives about -1.732.
            out[i] = static_cast<float> (sum - q * (1 << 22)) * scale;
        }
        plainState = x;
    });
}
// With q = 1 the output is still uniform; with 4 the sum approaches a bell shape at the cost of
// four generator steps per sample.
BENCHMARK (BM_PlainGaussianLoop)->Arg (1)->Arg (4);

} // namespace
