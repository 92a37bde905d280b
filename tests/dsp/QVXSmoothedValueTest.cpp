/*
 * Checks how smoothed values ramp, jump and compare targets, through a small unit that exposes the
 * two values it inherits. Preparing the unit fixes the ramp length from the sample rate and parks
 * both values at 1. A new target then starts a ramp that getNextValue() advances by one step per
 * call until isSmoothing() turns false. The expected steps and counts below follow from that
 * starting value of 1.
 */
#include "framework/dsp/QVXDSPBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The smallest unit: one linear and one multiplicative value, reachable by the test.
    class QVXTwoValueUnit : public QVXDSPBase<2>
    {
    public:
        // Set once, before any prepareToPlay(); the tests rely on the flag surviving each prepare.
        QVXTwoValueUnit() { smoothedValues[1].setMultiplicative (true); }
        QVXSmoothedValue& linear() { return smoothedValues[0]; }
        QVXSmoothedValue& multiplicative() { return smoothedValues[1]; }
    };

    // Next-value calls until the ramp has ended.
    int stepsToTarget (QVXSmoothedValue& value)
    {
        int steps = 0;
        // The cap turns a ramp that never ends into a wrong count instead of a hang; the longest
        // ramp expected here is 1114 steps.
        while (value.isSmoothing() && steps < 100000)
        {
            value.getNextValue();
            ++steps;
        }
        return steps;
    }

    struct RampCase { float sampleRate; int samples; };
}

TEST (QVXSmoothedValue, RampLengthFollowsTheSampleRate)
{
    // The duration is constant, not the count: 278 / 48000 and 1114 / 192000 both come to about
    // 5.8 ms.
    for (const auto [rate, samples] : { RampCase { 44100.0f, 255 }, RampCase { 48000.0f, 278 }, RampCase { 88200.0f, 511 },
                                        RampCase { 96000.0f, 557 }, RampCase { 192000.0f, 1114 } })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        QVXTwoValueUnit unit;
        unit.prepareToPlay (rate, 512.0f);

        unit.linear().setTargetValue (0.0f);
        const auto first = unit.linear().getNextValue();
        // The call above already took one step, hence the + 1; the multiplicative ramp below is
        // counted from its start.
        EXPECT_EQ (stepsToTarget (unit.linear()) + 1, samples);
        EXPECT_NEAR (first, 1.0f - 1.0f / (float) samples, 1.0e-6f);
        EXPECT_EQ (unit.linear().getNextValue(), 0.0f);

        unit.multiplicative().setTargetValue (1000.0f);
        EXPECT_EQ (stepsToTarget (unit.multiplicative()), samples);
    }
}

TEST (QVXSmoothedValue, PrepareParksEveryValueAtOneAndDiscardsRunningRamps)
{
    QVXTwoValueUnit unit;
    unit.prepareToPlay (48000.0f, 256.0f);
    unit.linear().setTargetValue (5.0f);
    unit.linear().getNextValue();

    // Prepared again in mid-ramp: neither the old target 5 nor the step in progress may survive,
    // and repeated reads show that nothing still moves.
    unit.prepareToPlay (48000.0f, 256.0f);
    EXPECT_TRUE (unit.isPrepared());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (unit.linear().getNextValue(), 1.0f);
        EXPECT_EQ (unit.multiplicative().getNextValue(), 1.0f);
    }
}

TEST (QVXSmoothedValue, MultiplicativeRampIsGeometricAndEndsExactlyOnTarget)
{
    QVXTwoValueUnit unit;
    unit.prepareToPlay (44100.0f, 256.0f);
    auto& value = unit.multiplicative();
    value.setTargetValue (1000.0f);

    float last = 1.0f, atMiddle = 0.0f;
    for (int i = 1; i <= 255; ++i)
    {
        last = value.getNextValue();
        if (i == 127)
            atMiddle = last;
    }

    EXPECT_EQ (last, 1000.0f);
    // Step 127 should give about 1000^0.498 = 31; a linear ramp would be near 498 there.
    EXPECT_NEAR (std::log (atMiddle) / std::log (1000.0f), 127.0f / 255.0f, 1.0e-3f);   // halfway in log
}

TEST (QVXSmoothedValue, SameOrRoundingEqualTargetDoesNotRestartTheRamp)
{
    // The negative target needs a tolerance taken from its magnitude, and 3.0e-39 lies below the
    // smallest normal float, where a purely relative tolerance vanishes.
    for (const float target : { 0.25f, -1000.0f, 3.0e-39f })
    {
        SCOPED_TRACE (target);
        QVXTwoValueUnit unit;
        unit.prepareToPlay (44100.0f, 256.0f);
        auto& value = unit.linear();
        value.setTargetValue (target);
        for (int i = 0; i < 100; ++i)
            value.getNextValue();

        value.setTargetValue (target);
        value.setTargetValue (std::nextafter (target, 0.0f));   // one unit off: float rounding
        // 255 - 100 = 155 steps are left; a restart would give 255.
        EXPECT_EQ (stepsToTarget (value), 155);
    }
}

TEST (QVXSmoothedValue, NewTargetMidRampStartsAFullRampFromThePresentValue)
{
    QVXTwoValueUnit unit;
    unit.prepareToPlay (44100.0f, 256.0f);
    auto& value = unit.linear();
    value.setTargetValue (0.0f);
    float present = 1.0f;
    for (int i = 0; i < 100; ++i)
        present = value.getNextValue();

    value.setTargetValue (2.0f);
    // After 100 steps the value is 1 - 100 / 255 = 0.608, so the first new step adds 1.392 / 255 =
    // 0.0055. The ramp gets its full length again rather than the 155 steps left over.
    EXPECT_NEAR (value.getNextValue(), present + (2.0f - present) / 255.0f, 1.0e-6f);
    EXPECT_EQ (stepsToTarget (value), 254);
}

TEST (QVXSmoothedValue, JumpsBeforePrepareAndWithSmoothingOff)
{
    QVXTwoValueUnit unprepared;
    unprepared.linear().setTargetValue (3.0f);
    EXPECT_FALSE (unprepared.linear().isSmoothing());
    EXPECT_EQ (unprepared.linear().getNextValue(), 3.0f);

    QVXTwoValueUnit prepared;
    prepared.prepareToPlay (48000.0f, 64.0f);
    // The second argument chooses between a jump (false) and a ramp (true), even on a prepared
    // unit.
    prepared.multiplicative().setValue (440.0f, false);
    EXPECT_FALSE (prepared.multiplicative().isSmoothing());
    EXPECT_EQ (prepared.multiplicative().getNextValue(), 440.0f);
    prepared.multiplicative().setValue (880.0f, true);
    EXPECT_TRUE (prepared.multiplicative().isSmoothing());
}

TEST (QVXSmoothedValue, ApproximateEqualityHoldsForNegativeValuesAndNotForInfinities)
{
    EXPECT_TRUE (QVXSmoothedValue::approximatelyEqual (-1000.0f, std::nextafter (-1000.0f, 0.0f)));
    EXPECT_TRUE (QVXSmoothedValue::approximatelyEqual (0.0f, 1.0e-39f));
    EXPECT_FALSE (QVXSmoothedValue::approximatelyEqual (-1000.0f, -1000.1f));
    // A tolerance scaled by the larger operand would be infinite here and accept any finite value.
    EXPECT_FALSE (QVXSmoothedValue::approximatelyEqual (INFINITY, 1.0e38f));
    EXPECT_TRUE (QVXSmoothedValue::approximatelyEqual (INFINITY, INFINITY));
    EXPECT_FALSE (QVXSmoothedValue::approximatelyEqual (NAN, NAN));
}
