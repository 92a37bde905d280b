// Block filters and the circular buffer against JUCE's IIR and FIR filters, plain loops and memcpy.

#include "bench/dsp_toolkit/BlockCallTiming.h"
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/blkdsp/CircBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_bench::timeCalls;
constexpr int blockSize = 512;

// The fixed seed gives each benchmark that calls this the same samples in [-1, 1), so paired
// filters start from identical input.
std::vector<float> makeNoise (int n)
{
    std::mt19937 random (512);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> block (static_cast<std::size_t> (n));
    for (auto& v : block)
        v = value (random);
    return block;
}

//==================================================================================================
// A low-pass at 1 kHz of 48 kHz, Q 0.7071, for both.
void BM_Biquad (benchmark::State& state)
{
    // The filter works in place and the block is not refilled, so the noise feeds only the first
    // call; each later call filters the previous output. The JUCE counterpart does the same.
    auto block = makeNoise (blockSize);
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, 1000.0);
    const auto* raw = coefficients->getRawCoefficients();   // b0 b1 b2 a1 a2, normalised
    // JUCE stores five values already divided by a0, so the leading 1.0 is put back here. The
    // state s lives outside the timed call and carries over from block to block.
    double a[3] = { 1.0, raw[3], raw[4] }, b[3] = { raw[0], raw[1], raw[2] }, s[2] = { 0.0, 0.0 };
    timeCalls (state, block.data(), blockSize, [&] { BlkDsp::biquad (block.data(), blockSize, a, b, s); });
}
BENCHMARK (BM_Biquad);

void BM_JuceIirFilter (benchmark::State& state)
{
    auto block = makeNoise (blockSize);
    juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, 1000.0));
    filter.reset();
    // The audio block only refers to this pointer array and to the samples behind it, so both must
    // outlive the timed loop.
    float* channels[] = { block.data() };
    juce::dsp::AudioBlock<float> audio (channels, 1, blockSize);
    timeCalls (state, block.data(), blockSize, [&] { filter.process (juce::dsp::ProcessContextReplacing<float> (audio)); });
}
BENCHMARK (BM_JuceIirFilter);

//==================================================================================================
std::vector<float> makeTaps (int count)
{
    // A raised-cosine shape whose taps sum to 0.5. With count = 4 they are 0, 0.125, 0.25 and
    // 0.125.
    std::vector<float> taps (static_cast<std::size_t> (count));
    for (int j = 0; j < count; ++j)
        taps[static_cast<std::size_t> (j)] = 0.5f / float (count) * (1.0f - std::cos (6.2831853f * float (j) / float (count)));
    return taps;
}

void BM_Fir (benchmark::State& state)
{
    const auto taps = static_cast<int> (state.range (0));
    auto block = makeNoise (blockSize);
    auto c = makeTaps (taps);
    // A filter with N taps needs the N - 1 preceding inputs, so 32 taps give a history of 31, the
    // same number that is passed to fir as the order.
    std::vector<float> history (static_cast<std::size_t> (taps - 1), 0.0f);
    timeCalls (state, block.data(), blockSize, [&] { BlkDsp::fir (block.data(), blockSize, c.data(), taps - 1, history.data()); });
}
BENCHMARK (BM_Fir)->Arg (32)->Arg (256);

void BM_JuceFirFilter (benchmark::State& state)
{
    const auto taps = static_cast<int> (state.range (0));
    auto block = makeNoise (blockSize);
    const auto c = makeTaps (taps);
    // The filter takes the new coefficients object into a reference-counted pointer, which
    // releases it; no delete is needed.
    juce::dsp::FIR::Filter<float> filter (new juce::dsp::FIR::Coefficients<float> (c.data(), static_cast<std::size_t> (taps)));
    // The fields are sample rate, largest block size and channel count. This filter class handles
    // a single channel, hence the 1.
    filter.prepare ({ 48000.0, static_cast<juce::uint32> (blockSize), 1 });
    float* channels[] = { block.data() };
    juce::dsp::AudioBlock<float> audio (channels, 1, blockSize);
    timeCalls (state, block.data(), blockSize, [&] { filter.process (juce::dsp::ProcessContextReplacing<float> (audio)); });
}
BENCHMARK (BM_JuceFirFilter)->Arg (32)->Arg (256);

//==================================================================================================
void BM_Iir1 (benchmark::State& state)
{
    auto block = makeNoise (blockSize);
    // The gain at DC is (0.05 + 0.05) / (1 - 0.9) = 1. The plain loop below uses the same
    // coefficients.
    float a[2] = { 1.0f, -0.9f }, b[2] = { 0.05f, 0.05f }, s = 0.0f;
    timeCalls (state, block.data(), blockSize, [&] { BlkDsp::iir1 (block.data(), blockSize, a, b, &s); });
}
BENCHMARK (BM_Iir1);

// The reference: the bare direct-form-II recurrence.
void BM_PlainFirstOrderLoop (benchmark::State& state)
{
    auto block = makeNoise (blockSize);
    const float a1 = -0.9f, b0 = 0.05f, b1 = 0.05f;
    // Captured by reference, so the recurrence continues across calls instead of restarting with
    // each block.
    float s = 0.0f;
    timeCalls (state, block.data(), blockSize, [&]
    {
        float* x = block.data();
        for (int k = 0; k < blockSize; ++k)
        {
            // Here s is still the previous w, and it must be overwritten only after the output has
            // used it. An impulse 1, 0 gives w = 1, 0.9 and outputs 0.05, 0.095.
            const float w = x[k] - a1 * s;
            x[k] = b0 * w + b1 * s;
            s = w;
        }
    });
}
BENCHMARK (BM_PlainFirstOrderLoop);

//==================================================================================================
void BM_CircBufferWriteRead (benchmark::State& state)
{
    // 2000 is 3 * 512 + 464, so block boundaries fall at changing offsets from one pass to the
    // next.
    icstdsp::CircBuffer buffer (2000);   // not a multiple of the block: writes and reads wrap
    auto in = makeNoise (blockSize);
    std::vector<float> out (blockSize);
    timeCalls (state, out.data(), blockSize, [&]
    {
        // One block is written before one block is requested, so the amounts stay balanced however
        // many iterations run.
        buffer.Write (in.data(), blockSize);
        buffer.Read (out.data(), blockSize);
    });
}
BENCHMARK (BM_CircBufferWriteRead);

void BM_TwoMemcpy (benchmark::State& state)
{
    // Offset 700 plus 512 samples ends at 1212, inside the storage, so this reference makes the
    // same two copies with no index handling or wrap.
    std::vector<float> storage (2001);
    auto in = makeNoise (blockSize);
    std::vector<float> out (blockSize);
    timeCalls (state, out.data(), blockSize, [&]
    {
        std::memcpy (storage.data() + 700, in.data(), blockSize * sizeof (float));
        // Tells the compiler that memory may be read or changed between the copies, which
        // discourages merging them into one copy from in to out.
        benchmark::ClobberMemory();
        std::memcpy (out.data(), storage.data() + 700, blockSize * sizeof (float));
    });
}
BENCHMARK (BM_TwoMemcpy);

} // namespace
