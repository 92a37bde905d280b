#include "dsp_toolkit/synth/AudioSynth.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;

// Runs a Delay over in, in blocks of blockSize, calling SetType (delay) before the first block.
std::vector<float> runDelay (icstdsp::Delay& delay, const std::vector<float>& in, int blockSize)
{
    std::vector<float> out (in.size());
    std::vector<float> input (in);
    const int n = static_cast<int> (in.size());
    for (int i = 0; i < n; i += blockSize)
        delay.Update (input.data() + i, out.data() + i, std::min (blockSize, n - i));
    return out;
}

// Delay (1000, 44100, y): a change from 0 to 500 samples fades out over 882 samples, plays the
// scaled input for 500 samples plus the rest of the block in which the fade ended, fades the
// delayed signal in over 882 samples, then plays it alone.
TEST (SynthDelays, DelayChangeHasTheFadeAndDirectLengths)
{
    const int fade = 882, newDelay = 500, n = 4000;
    std::vector<float> in (n);
    for (int i = 0; i < n; ++i)
        in[i] = static_cast<float> (i + 1);

    for (const float y : { 0.0f, 1.0f })
        for (const int blockSize : { 1, 7, 64, 441, 882, 1000, 4096 })
        {
            icstdsp::Delay delay (1000, 44100.0f, y);
            delay.SetType (newDelay);
            const auto out = runDelay (delay, in, blockSize);
            const int rest = (blockSize - fade % blockSize) % blockSize;
            const int directEnd = fade + newDelay + rest;
            const auto where = ::testing::Message() << "y " << y << ", blocks of " << blockSize;

            for (int i = 0; i < fade; ++i)   // out = g in + (1 - g) y in, g = 1 - (i + 1) / 882
            {
                const double g = 1.0 - (i + 1.0) / fade;
                ASSERT_NEAR (out[i], (g + (1.0 - g) * y) * in[i], 2e-4 * in[i]) << where << ", sample " << i;
            }
            for (int i = fade; i < std::min (n, directEnd); ++i)
                ASSERT_EQ (out[i], y * in[i]) << where << ", sample " << i;
            for (int i = directEnd; i < std::min (n, directEnd + fade); ++i)
            {
                const double g = (i - directEnd + 1.0) / fade;
                const double delayed = in[i - newDelay];
                ASSERT_NEAR (out[i], g * delayed + (1.0 - g) * y * in[i], 2e-4 * in[i]) << where << ", sample " << i;
            }
            for (int i = directEnd + fade; i < n; ++i)
                ASSERT_EQ (out[i], in[i - newDelay]) << where << ", sample " << i;
        }
}

TEST (SynthDelays, DelaySetTypeClampsToTheCapacity)
{
    struct Case
    {
        int size, request, expected;
    };
    for (const Case c : { Case { 1000, -5, 0 }, Case { 1000, 5000, 1000 }, Case { 0, 7, 1 }, Case { -3, 7, 1 }, Case { 1000, 321, 321 } })
    {
        // First move away from 0 so a request of 0 is a change too.
        icstdsp::Delay delay (c.size, 1000.0f, 0.0f);   // 20-sample fades
        const int n = 3000;
        std::vector<float> in (n);
        for (int i = 0; i < n; ++i)
            in[i] = static_cast<float> (i + 1);
        delay.SetType (2);
        auto out = runDelay (delay, in, 64);
        delay.SetType (c.request);
        out = runDelay (delay, in, 64);
        for (int i = n - 100; i < n; ++i)
            ASSERT_EQ (out[i], in[i - c.expected]) << "size " << c.size << ", request " << c.request;
    }
}

TEST (SynthDelays, VarDelaySizesItsLine)
{
    struct Case
    {
        float maxDelay;
        int lineSize;
    };
    for (const Case c : { Case { 100.0f, 128 }, Case { 128.0f, 256 }, Case { 127.5f, 256 }, Case { 127.0f, 128 },
                          Case { 1.0f, 2 }, Case { 0.2f, 2 }, Case { -5.0f, 2 }, Case { 1000.5f, 1024 } })
        EXPECT_EQ (icstdsp::VarDelay (c.maxDelay).GetLineSize(), c.lineSize) << c.maxDelay;
}

// The measured phase delay of a low sine is the whole part plus the interpolating all-pass's delay,
// which matches scipy's group delay of that all-pass there.
TEST (SynthDelays, VarDelayPhaseDelayMatchesTheAllPass)
{
    const tovren_test::ReferenceFile reference ("synth_allpass_delay.txt");
    const auto& fractions = reference.get ("fraction");
    const auto& groupDelays = reference.get ("group_delay");
    const double f = reference.get ("frequency")[0];
    const int n = 4000, whole = 10;

    for (std::size_t k = 0; k < fractions.size(); ++k)
    {
        const float request = static_cast<float> (whole + fractions[k] + 0.3);
        icstdsp::VarDelay delay (50.0f);
        std::vector<float> in (n), out (n);
        for (int i = 0; i < n; ++i)
            in[i] = static_cast<float> (std::sin (2.0 * pi * f * i));
        float first = in[0];
        delay.Update (&first, out.data(), 1, 1.0f, request);   // settles in one sample
        out[0] = first;
        delay.Update (in.data() + 1, out.data() + 1, n - 1, 0.0f, request);

        // Phase of in and out by projection over the last 3,000 samples (30 whole periods).
        auto phaseOf = [&] (const std::vector<float>& x)
        {
            double s = 0.0, c = 0.0;
            for (int i = n - 3000; i < n; ++i)
                s += x[i] * std::sin (2.0 * pi * f * i), c += x[i] * std::cos (2.0 * pi * f * i);
            return std::atan2 (c, s);
        };
        const double lag = std::remainder (phaseOf (in) - phaseOf (out), 2.0 * pi);
        const double measured = lag / (2.0 * pi * f);
        EXPECT_NEAR (measured, whole + groupDelays[k], 2e-3) << "fraction " << fractions[k];
        EXPECT_NEAR (measured, request, 0.02) << "fraction " << fractions[k];
    }

    // Requests below 0.3 samples give 0.3; above the maximum, the maximum.
    for (const float request : { 0.0f, -4.0f })
    {
        icstdsp::VarDelay delay (50.0f);
        std::vector<float> in (64, 0.0f), out (64);
        in[0] = 1.0f;
        delay.Update (in.data(), out.data(), 64, 1.0f / 64.0f, request);
        // An all-pass of eta 0.539 without a whole delay: first value eta, then (1 - eta^2) (-eta)^k.
        EXPECT_NEAR (out[0], 0.539f, 1e-6f);
        EXPECT_NEAR (out[1], 1.0f - 0.539f * 0.539f, 1e-6f);
    }
}

} // namespace
