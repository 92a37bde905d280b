#include "dsp_toolkit/synth/AudioSynth.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using icstdsp::Envelope;

// Durations equal at both ends: every segment lasts about T samples (E32 (0) sqrt (T) squared).
constexpr int segmentLength = 40;

std::vector<float> run (Envelope& envelope, int n, int blockSize = 64, float tmod = 0.0f, float vel = 1.0f)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (int i = 0; i < n; i += blockSize)
        envelope.Update (out.data() + i, std::min (blockSize, n - i), tmod, vel);
    return out;
}

TEST (SynthEnvelope, CurvesMatchTheirClosedForms)
{
    struct Curve
    {
        int type;
        std::function<double (double)> shape;   // fraction of the way at x in (0, 1]
    };
    const Curve curves[] = {
        { 0, [] (double x) { return x * x; } },
        { 1, [] (double x) { return 2.0 * x - x * x; } },
        { 2, [] (double x) { return 5.0 * x / 3.0 - 2.0 * x * x / 3.0; } },
        { 3, [] (double x) { return x; } },
        { 4, [] (double x) { return 3.0 * x * x - 2.0 * x * x * x; } },
    };
    for (const auto& curve : curves)
    {
        // Segment 0 ramps to 0.4 (a straight line), segment 1 runs the curve from there to -0.6.
        Envelope envelope (segmentLength, segmentLength, 4);
        envelope.SetParam (4, 3.0f, 0);
        envelope.SetParam (2, 0.4f, 0);
        envelope.SetParam (5, 1.0f, 0);
        envelope.SetParam (4, static_cast<float> (curve.type), 1);
        envelope.SetParam (2, -0.6f, 1);
        envelope.SetParam (5, 2.0f, 1);
        envelope.SetParam (4, 5.0f, 2);
        envelope.SetParam (2, -0.6f, 2);
        envelope.Event (0);
        const auto out = run (envelope, 3 * segmentLength, 16);
        const double start = out[segmentLength - 1];
        EXPECT_NEAR (start, 0.4, 1e-6);
        for (int i = 0; i < segmentLength; ++i)
        {
            const double x = (i + 1.0) / segmentLength;
            ASSERT_NEAR (out[segmentLength + i], start + (-0.6 - start) * curve.shape (x), 2e-6)
                << "type " << curve.type << ", sample " << i;
        }
    }

    // Type 5 approaches its target exponentially with time constant N: L + (S - L) (1 - 1/N)^k.
    Envelope envelope (segmentLength, segmentLength, 3);
    envelope.SetParam (4, 5.0f, 0);
    envelope.SetParam (2, 0.8f, 0);
    envelope.SetParam (5, 0.0f, 0);
    envelope.Event (0);
    const auto out = run (envelope, 500, 7);
    for (int k = 0; k < 500; ++k)
        ASSERT_NEAR (out[k], 0.8 - 0.8 * std::pow (1.0 - 1.0 / segmentLength, k + 1), 1e-5) << k;
    EXPECT_EQ (envelope.GetSegment(), 0);   // a non-zero target holds forever
}

TEST (SynthEnvelope, ShortSegmentsGiveTheirExactValues)
{
    struct Case
    {
        int type;
        float T, level;
        std::vector<float> values;
    };
    const Case cases[] = {
        { 3, 4.0f, 1.0f, { 0.25f, 0.5f, 0.75f, 1.0f } },
        { 0, 2.0f, 1.0f, { 0.25f, 1.0f } },
        { 5, 1.0f, 0.5f, { 0.5f, 0.5f, 0.5f } },   // N = 1: a1 = 0, a0 = 0.5
    };
    for (const auto& c : cases)
    {
        Envelope envelope (c.T, c.T, 3);
        envelope.SetParam (4, static_cast<float> (c.type), 0);
        envelope.SetParam (2, c.level, 0);
        envelope.SetParam (5, 0.0f, 0);   // repeats itself (types 0 and 3 start again from the level)
        envelope.Event (0);
        const auto out = run (envelope, static_cast<int> (c.values.size()), 1);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ (out[i], c.values[i]) << "type " << c.type << ", sample " << i;
    }
}

TEST (SynthEnvelope, TimeMapsLogarithmicallyWithModulation)
{
    struct Case
    {
        float time, depth, tmod;
        int expected;
    };
    // Envelope (44100, 1, 4): 0 -> 1 sample, 1 -> 44,100, 0.5 -> sqrt (44,100) = 210.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1 },      { 1.0f, 0.0f, 0.0f, 44100 },  { 0.5f, 0.0f, 0.0f, 210 },
        { 0.25f, 0.5f, 0.5f, 210 },   { 0.75f, -1.0f, 0.25f, 210 }, { 0.9f, 1.0f, 1.0f, 44100 },
        { 0.1f, 1.0f, -1.0f, 1 },
    };
    for (const auto& c : cases)
    {
        Envelope envelope (44100.0f, 1.0f, 4);
        envelope.SetParam (0, c.time, 0);
        envelope.SetParam (1, c.depth, 0);
        envelope.SetParam (4, 3.0f, 0);
        envelope.SetParam (2, 1.0f, 0);
        envelope.SetSegment (0, 0.0f, c.tmod, 1.0f);
        EXPECT_NEAR (envelope.GetRemaining(), c.expected, 1e-3 * c.expected) << c.time << " + " << c.tmod << " * " << c.depth;
    }

    // Durations are clamped to [1, 500,000]; fewer than three segments give three.
    Envelope clamped (1e9f, -7.0f, 1);
    clamped.SetParam (0, 1.0f, 2);
    clamped.SetParam (4, 3.0f, 2);
    clamped.SetSegment (2, 0.5f, 0.0f, 1.0f);
    EXPECT_NEAR (clamped.GetRemaining(), 500000, 500);
    clamped.SetParam (0, 1.0f, 3);   // segment 3 is the final one: unchanged
    clamped.SetSegment (3, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ (clamped.GetRemaining(), 12);   // N = 1, decaying from a start away from 0
}

TEST (SynthEnvelope, VelocityScalesTheLevelBySensitivity)
{
    struct Case
    {
        float sensitivity, velocity, expected;
    };
    for (const Case c : { Case { 0.0f, 0.2f, 0.8f }, Case { 1.0f, 0.5f, 0.4f }, Case { 0.5f, 0.0f, 0.4f },
                          Case { 1.0f, 1.0f, 0.8f }, Case { 2.0f, -1.0f, 0.0f } })
    {
        Envelope envelope (1.0f, 1.0f, 3);
        envelope.SetParam (3, c.sensitivity, 0);
        envelope.SetParam (4, 5.0f, 0);
        envelope.SetParam (2, 0.8f, 0);
        envelope.SetParam (5, 0.0f, 0);
        envelope.Event (0);
        float out[2];
        envelope.Update (out, 2, 0.0f, c.velocity);
        EXPECT_NEAR (out[1], c.expected, 1e-7) << c.sensitivity << ", " << c.velocity;
    }
}

TEST (SynthEnvelope, SuccessorChainIsIndependentOfBlockSize)
{
    // 0 (line to 1) -> 1 (line to 0.5) -> 2 (line to 0) -> 1 -> 2 ...
    auto make = []
    {
        auto envelope = std::make_unique<Envelope> (50.0f, 3.0f, 4);
        for (int s = 0; s < 3; ++s)
        {
            envelope->SetParam (4, 3.0f, s);
            envelope->SetParam (0, s == 0 ? 0.0f : 1.0f, s);
            envelope->SetParam (2, s == 0 ? 1.0f : (s == 1 ? 0.5f : 0.0f), s);
            envelope->SetParam (5, s == 2 ? 1.0f : static_cast<float> (s + 1), s);
        }
        envelope->Event (0);
        return envelope;
    };
    auto reference = make();
    const auto expected = run (*reference, 400, 400);
    // Segment 0: 3 samples; then 1 and 2 alternate, 50 samples each.
    EXPECT_NEAR (expected[2], 1.0f, 1e-6);
    EXPECT_NEAR (expected[2 + 50], 0.5f, 1e-6);
    EXPECT_NEAR (expected[2 + 100], 0.0f, 1e-6);
    EXPECT_NEAR (expected[2 + 150], 0.5f, 1e-6);
    for (const int blockSize : { 1, 2, 3, 50, 53, 64 })
    {
        auto envelope = make();
        EXPECT_EQ (run (*envelope, 400, blockSize), expected) << "blocks of " << blockSize;
    }
}

TEST (SynthEnvelope, PresetsSetUpTheirStages)
{
    // Preset 0: attack to 1, decay/sustain toward level 1, release to 0 repeating itself.
    Envelope adsr (20.0f, 20.0f, 3);
    adsr.SetParam (2, 0.5f, 1);
    adsr.Preset (0);
    auto out = run (adsr, 64);
    EXPECT_EQ (adsr.GetSegment(), 3);   // the preset's successor writes posted an end
    EXPECT_EQ (out[63], 0.0f);
    adsr.Event (0);
    out = run (adsr, 20);
    EXPECT_NEAR (out[19], 1.0f, 1e-6);
    out = run (adsr, 2000);
    EXPECT_EQ (adsr.GetSegment(), 1);
    EXPECT_NEAR (out.back(), 0.5f, 1e-5);
    adsr.Event (1);
    out = run (adsr, 2000);
    EXPECT_EQ (adsr.GetSegment(), 2);
    EXPECT_EQ (out.back(), 0.0f);   // decayed for 12 N, entered again near 0, snapped to 0
    EXPECT_EQ (adsr.GetRemaining() > 1000000, true);

    // Preset 1 with five segments: attack, line to level 1, sustain toward level 2, release at 3.
    Envelope adsr2 (20.0f, 20.0f, 4);
    adsr2.SetParam (2, 0.8f, 0);
    adsr2.SetParam (2, 0.3f, 1);
    adsr2.SetParam (2, 0.6f, 2);
    adsr2.SetParam (2, 0.1f, 3);
    adsr2.Preset (1);
    run (adsr2, 1);
    adsr2.Event (0);
    out = run (adsr2, 40, 1);
    EXPECT_NEAR (out[19], 0.8f, 1e-6);
    EXPECT_NEAR (out[39], 0.3f, 1e-6);
    EXPECT_EQ (adsr2.GetSegment(), 2);
    out = run (adsr2, 2000);
    EXPECT_NEAR (out.back(), 0.6f, 1e-5);
    adsr2.Event (1);
    out = run (adsr2, 2000);
    EXPECT_EQ (adsr2.GetSegment(), 3);
    EXPECT_NEAR (out.back(), 0.1f, 1e-5);

    // Preset 1 with only four segments: the release segment 3 is the final one (decays to 0).
    Envelope short1 (20.0f, 20.0f, 3);
    short1.Preset (1);
    short1.Event (0);
    run (short1, 100);
    short1.Event (1);
    out = run (short1, 2000);
    EXPECT_EQ (short1.GetSegment(), 3);
    EXPECT_EQ (out.back(), 0.0f);
}

TEST (SynthEnvelope, EventsAndParametersFollowTheirRules)
{
    // A new envelope outputs exact zeros.
    Envelope fresh (100.0f, 10.0f, 3);
    for (const float x : run (fresh, 256))
        ASSERT_EQ (x, 0.0f);

    // Start then release before an Update applies release twice and never enters segment 0.
    Envelope envelope (10.0f, 10.0f, 4);
    envelope.SetParam (4, 3.0f, 0);
    envelope.SetParam (2, 1.0f, 0);
    envelope.SetParam (6, 2.0f, 0);
    envelope.SetParam (4, 3.0f, 2);
    envelope.SetParam (2, -1.0f, 2);
    run (envelope, 4);
    envelope.Event (0);
    envelope.Event (1);
    const auto out = run (envelope, 1);
    EXPECT_EQ (envelope.GetSegment(), 2);
    EXPECT_NEAR (out[0], -0.1f, 1e-6);   // a line from 0 toward -1, not toward +1

    // n < 1 touches nothing, not even the pending events.
    envelope.Event (0);
    envelope.Update (nullptr, 0, 0.0f, 1.0f);
    envelope.Update (nullptr, -4, 0.0f, 1.0f);
    EXPECT_EQ (envelope.GetSegment(), 2);
    run (envelope, 1);
    EXPECT_EQ (envelope.GetSegment(), 0);

    // Successor 2.5 rounds half away from zero to 3 and posts an end; segment E is out of reach.
    Envelope chain (4.0f, 4.0f, 4);
    chain.SetParam (4, 3.0f, 0);
    chain.SetParam (2, 1.0f, 0);
    chain.SetParam (5, 2.5f, 0);
    run (chain, 1);
    EXPECT_EQ (chain.GetSegment(), 4);
    chain.Event (0);
    run (chain, 5);
    EXPECT_EQ (chain.GetSegment(), 3);
    chain.SetParam (0, 0.5f, 4);   // final segment: unchanged
    chain.SetParam (4, 3.0f, 4);
    chain.Event (2);
    run (chain, 1);
    EXPECT_EQ (chain.GetSegment(), 4);
    EXPECT_EQ (chain.GetRemaining(), 12 * 4 - 1);   // still type 5 with time 0 (N = 4), decaying
    chain.SetParam (9, 1.0f, 0);      // unknown parameter: nothing
    chain.SetParam (5, 9.0f, -1);     // segment out of range: nothing, no event
    run (chain, 1);
    EXPECT_EQ (chain.GetRemaining(), 12 * 4 - 2);
}

// Events posted from another thread while Update runs (run under ThreadSanitizer too).
TEST (SynthEnvelope, EventsFromAnotherThreadAreHandedOver)
{
    Envelope envelope (30.0f, 30.0f, 3);
    envelope.SetParam (4, 3.0f, 0);
    envelope.SetParam (2, 1.0f, 0);
    envelope.SetParam (5, 1.0f, 0);
    envelope.SetParam (4, 5.0f, 1);
    envelope.SetParam (2, 1.0f, 1);
    envelope.SetParam (5, 1.0f, 1);
    envelope.SetParam (6, 2.0f, 0);
    QVXOverlap overlap ({ 2000, 100 });   // events, updates
    std::thread poster ([&]
    {
        while (overlap.next (0))
            envelope.Event (overlap.steps (0) % 2);
        envelope.Event (1);
    });
    std::vector<float> block (32);
    bool bounded = true;
    while (overlap.next (1))
    {
        envelope.Update (block.data(), 32, 0.0f, 1.0f);
        for (const float x : block)
            bounded &= std::isfinite (x) && std::fabs (x) <= 1.0f + 1e-6f;
    }
    poster.join();
    EXPECT_TRUE (overlap.overlapped());
    EXPECT_TRUE (bounded);
    envelope.Update (block.data(), 32, 0.0f, 1.0f);

    // The last event was a release. Segment 1 repeats itself, so only the release leads past it: to
    // the release segment (2), or, when an earlier update already took the release and its 30
    // samples have run out, on to the final segment (3).
    const auto segment = envelope.GetSegment();
    EXPECT_TRUE (segment == 2 || segment == 3) << segment;
}

} // namespace
