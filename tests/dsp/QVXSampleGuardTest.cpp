#include "framework/dsp/QVXSampleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (QVXSampleGuard, ReplacesWhatNoAudioHoldsByTheChannelsLastGoodSample)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float bound = QVXSampleGuard::absurdMagnitude;
    // The next float above the bound. Paired with the bound itself, it pins the limit as
    // inclusive: exactly the bound passes, one step more is replaced.
    const float justBeyond = std::nextafter (bound, infinity);

    struct Case { float value; bool bad; };
    const Case cases[] = { { nan, true }, { -nan, true }, { infinity, true }, { -infinity, true }, { 1.0e30f, true },
                           { -1.0e30f, true }, { std::numeric_limits<float>::max(), true }, { justBeyond, true },
                           { -justBeyond, true }, { bound, false }, { -bound, false }, { 0.5f, false }, { -0.0f, false },
                           { 1.0e-40f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << (std::signbit (c.value) ? " (sign bit set)" : ""));
        QVXSampleGuard guard;
        guard.prepare (48000.0);

        std::vector<float> left { 0.1f, 0.2f, 0.3f }, right { -0.7f };
        // The channels end on different values, 0.3 and -0.7, so a history shared between them
        // would show.
        guard.process (left.data(), 0, 3);
        guard.process (right.data(), 1, 1);

        // First in a block: the last sample of the channel's previous block stands in.
        std::vector<float> next { c.value, 0.6f, c.value, 0.8f };
        guard.process (next.data(), 0, 4);
        std::vector<float> other { c.value };
        guard.process (other.data(), 1, 1);

        const auto expect = [&] (float seen, float standIn)
        {
            if (c.bad)
                EXPECT_EQ (seen, standIn);
            else
                EXPECT_EQ (seen, c.value);
        };
        expect (next[0], 0.3f);
        expect (next[2], 0.6f);
        expect (other[0], -0.7f);
        EXPECT_EQ (next[1], 0.6f);
        EXPECT_EQ (next[3], 0.8f);
    }
}

TEST (QVXSampleGuard, ARunOfBadSamplesFadesFromTheLastGoodSampleToSilence)
{
    constexpr double rate = 48000.0;
    QVXSampleGuard guard;
    guard.prepare (rate);

    // 48000 / 50 = 960 bad samples, at indices 1 to 960 between the two good ones.
    const int run = (int) rate / 50;   // 20 ms
    std::vector<float> samples ((size_t) run + 2, std::numeric_limits<float>::infinity());
    samples.front() = 0.8f;
    samples.back() = -0.25f;
    guard.process (samples.data(), 0, (int) samples.size());

    EXPECT_EQ (samples[1], 0.8f);   // the first is the last good sample itself
    for (int i = 2; i <= run; ++i)
        ASSERT_LT (samples[(size_t) i], samples[(size_t) i - 1]) << i;
    // 10 ms is five time constants: e^-5 of the last good sample is left.
    const int tenMilliseconds = (int) (rate / 100);
    // Index 1 is not yet faded, so index 481 lies 480 steps into the decay: about 0.0054, between
    // 0.0049 and 0.0060.
    EXPECT_LT (samples[(size_t) tenMilliseconds + 1], 0.8f * std::exp (-4.9f));
    EXPECT_GT (samples[(size_t) tenMilliseconds + 1], 0.8f * std::exp (-5.1f));
    EXPECT_EQ (samples.back(), -0.25f);

    // A prepare forgets the channel's past: nothing good came since, so a bad sample becomes silence.
    guard.prepare (rate);
    float lone = std::numeric_limits<float>::quiet_NaN();
    guard.process (&lone, 0, 1);
    EXPECT_EQ (lone, 0.0f);
}
