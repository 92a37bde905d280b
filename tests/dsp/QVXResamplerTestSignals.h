#pragma once

#include "framework/dsp/CDSPProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** Signals and measurements shared by the resampler's tests. */
namespace QVXResamplerTestSignals
{
inline std::vector<double> makeSine (int length, double hz, double sampleRate, double amplitude = 0.5)
{
    std::vector<double> samples (static_cast<std::size_t> (length));

    for (int i = 0; i < length; ++i)
        samples[static_cast<std::size_t> (i)] = amplitude * std::sin (2.0 * M_PI * hz * i / sampleRate);

    return samples;
}

/** Signal-to-error ratio in dB of output against the ideal sine at the output rate, over [begin, end). */
inline double sineSnr (const std::vector<double>& output, int begin, int end, double hz, double sampleRate,
                       double amplitude = 0.5)
{
    double signal = 0.0, error = 0.0;

    for (int i = begin; i < end; ++i)
    {
        const auto ideal = amplitude * std::sin (2.0 * M_PI * hz * i / sampleRate);
        const auto difference = output[static_cast<std::size_t> (i)] - ideal;
        signal += ideal * ideal;
        error += difference * difference;
    }

    return 10.0 * std::log10 (signal / std::max (error, 1.0e-300));
}

/** Deterministic white noise in [-1, 1). */
inline std::vector<double> makeNoise (int length, unsigned seed)
{
    std::vector<double> samples (static_cast<std::size_t> (length));
    auto state = seed * 2654435761u + 1u;

    for (auto& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<double> (state >> 8) / static_cast<double> (1u << 23) - 1.0;
    }

    return samples;
}
/** Feeds input to a stage in blocks of blockSize and collects everything it produces; each block
    must produce no more than the stage promises. */
inline std::vector<double> runInBlocks (r8b::CDSPProcessor& stage, const std::vector<double>& input, int blockSize)
{
    std::vector<double> output, scratch (static_cast<std::size_t> (stage.getMaxOutLen (blockSize)));

    for (std::size_t position = 0; position < input.size(); position += static_cast<std::size_t> (blockSize))
    {
        const auto count = static_cast<int> (std::min (input.size() - position, static_cast<std::size_t> (blockSize)));
        auto* out = scratch.data();
        const auto produced = stage.process (const_cast<double*> (input.data()) + position, count, out);
        EXPECT_LE (produced, stage.getMaxOutLen (count));
        output.insert (output.end(), out, out + produced);
    }

    return output;
}
} // namespace QVXResamplerTestSignals
