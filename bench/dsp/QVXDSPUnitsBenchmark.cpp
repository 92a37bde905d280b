/*
 * Measures four DSP units on blocks of 256 noise samples at 48 kHz. Each benchmark prepares its
 * unit and its noise before the timed loop, then processes one block per iteration. Where an
 * argument selects steady or moving parameters, both variants make the same setter calls, so the
 * difference between them comes from the changing value. setRate turns the iteration count into
 * the reported rates at the end.
 */
#include "framework/dsp/QVXGain.h"
#include "framework/dsp/QVXMonoTPTFilter.h"
#include "framework/dsp/QVXMultiFilter.h"
#include "framework/dsp/QVXSoftClipLimiter.h"

#include <benchmark/benchmark.h>

#include <random>

// Per-sample cost of the units in the phaser's inner loop, steady and while a ramp runs.

namespace
{
    constexpr double sampleRate = 48000.0;

    // The channels are filled one after the other from a single generator with a fixed seed, so
    // they differ from each other but repeat from run to run.
    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        std::mt19937 generator (1234);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, distribution (generator));
        return buffer;
    }

    // Counts sample frames: the stereo benchmarks also pass 256, not 512. For 1000 iterations that
    // is 256000 frames or 5.33 s of audio, which the rate counter divides by the measured time.
    void setRate (benchmark::State& state, int samplesPerIteration)
    {
        const auto samples = (double) state.iterations() * samplesPerIteration;
        state.SetItemsProcessed ((int64_t) samples);
        state.counters["xRealTime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    }
}

// 24 chained all-pass stages (one channel of the phaser), sweeping (a ramp every block) or steady.
static void BM_TPTAllPassChain (benchmark::State& state)
{
    const bool sweeping = state.range (0) != 0;
    constexpr int blockSize = 256;
    std::array<QVXMonoTPTFilter, 24> stages;
    for (auto& stage : stages)
    {
        stage.prepareToPlay ((float) sampleRate, (float) blockSize);
        stage.setType (QVXMonoTPTFilter::allPass);
    }

    auto input = makeNoise (1, blockSize);
    float cutoff = 500.0f;

    for (auto _ : state)
    {
        // Sweeping starts at 550 Hz and climbs by a tenth per block until it passes 4000 (about
        // 4070), then restarts at 500, a cycle of 23 blocks.
        cutoff = sweeping ? (cutoff > 4000.0f ? 500.0f : cutoff * 1.1f) : 500.0f;
        for (auto& stage : stages)
            stage.setCutoff (cutoff);

        float* samples = input.getWritePointer (0);
        for (int i = 0; i < blockSize; ++i)
        {
            float x = samples[i];
            for (auto& stage : stages)
                x = stage.processSample (x);
            samples[i] = x * 0.5f;
        }
        benchmark::DoNotOptimize (samples);
    }

    setRate (state, blockSize);
}

static void BM_MultiFilterStereo (benchmark::State& state)
{
    constexpr int blockSize = 256;
    QVXMultiFilter filter;
    filter.prepareToPlay ((float) sampleRate, (float) blockSize);
    // Set once before timing, so the result holds no cost of parameter changes.
    filter.setParameters (QVXFilterMode::lowPass, 2000.0f, 0.7071f);
    auto buffer = makeNoise (2, blockSize);

    for (auto _ : state)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
            filter.processSample (left[i], right[i]);
        benchmark::DoNotOptimize (left);
    }

    setRate (state, blockSize);
}

static void BM_GainSteadyAndRamping (benchmark::State& state)
{
    const bool ramping = state.range (0) != 0;
    constexpr int blockSize = 256;
    QVXGain gain;
    gain.prepareToPlay ((float) sampleRate, (float) blockSize);
    auto buffer = makeNoise (2, blockSize);
    float level = -3.0f;

    for (auto _ : state)
    {
        // Falls by 1 dB per block from -3 to -21, then jumps back to -3, so the target differs
        // from the previous block's on each pass.
        if (ramping)
            level = level < -20.0f ? -3.0f : level - 1.0f;
        gain.setGainDecibels (level);
        gain.processBlock (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRate (state, blockSize);
}

static void BM_SoftClipLimiter (benchmark::State& state)
{
    constexpr int blockSize = 256;
    QVXSoftClipLimiter limiter;
    limiter.prepareToPlay ((float) sampleRate, (float) blockSize);
    limiter.setMode ((int) state.range (0));
    const auto source = makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        // The limiter works in place, so without a fresh copy later passes would receive already
        // limited audio. The copy is part of the measured time; true lets the buffer keep its
        // allocation.
        buffer.makeCopyOf (source, true);
        limiter.processBlock (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRate (state, blockSize);
}

BENCHMARK (BM_TPTAllPassChain)->Arg (0)->Arg (1);
BENCHMARK (BM_MultiFilterStereo);
BENCHMARK (BM_GainSteadyAndRamping)->Arg (0)->Arg (1);
BENCHMARK (BM_SoftClipLimiter)->Arg (1)->Arg (2);
