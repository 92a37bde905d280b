/*
 * Fixes the output, phase and random levels of an oscillator whose values lie between 0 and 1.
 * getNextSample takes a number of samples, moves the phase by that many at the set rate and
 * returns the value; a step of 0 reads without moving, which is how valueAt samples a chosen
 * position. In looping mode a wrap shifts the queues of random levels on by one cycle and raises a
 * flag, while one-shot mode stops at phase 1. Entries 0, 1 and 2 of a queue belong to the
 * previous, present and next cycle.
 */
#include "framework/dsp/QVXMorphingLFO.h"

#include <gtest/gtest.h>

namespace
{
    struct QVXMorphingLFOTest : public testing::Test
    {
        // The seed goes in before prepareToPlay, so that levels drawn from there on are the same
        // in every run. At 48000 Hz and a rate of 1, a step of 48000 samples is one whole cycle.
        QVXMorphingLFOTest()
        {
            lfo.setRandomSeed (99);
            lfo.prepareToPlay (48000.0f, 512.0f);
        }

        // The value at a position of the cycle, without moving the phase.
        float valueAt (double position)
        {
            lfo.setPhase (position);
            return lfo.getNextSample (0.0);
        }

        QVXMorphingLFO lfo;
    };
}

TEST_F (QVXMorphingLFOTest, LoopingPhaseWrapsAndRedrawsOncePerWrap)
{
    struct Step { double phase; bool shuffles; };
    lfo.setRate (1.0);

    // Each step adds 36000 / 48000 = 0.75 to the phase: 0.75, then 1.5 wraps to 0.5, 1.25 wraps to
    // 0.25, then exactly 1.0, which stays, and 1.75 wraps to 0.75. A wrap happens above 1, not at
    // 1, so the fourth step must not shuffle.
    for (const auto [phase, shuffles] : { Step { 0.75, false }, Step { 0.5, true }, Step { 0.25, true },
                                          Step { 1.0, false }, Step { 0.75, true } })
    {
        SCOPED_TRACE (phase);
        const auto nextBefore = lfo.getRandomA()[2];
        // Cleared before the step, so that the flag tells of this step and not of an earlier wrap.
        lfo.clearShuffled();
        lfo.getNextSample (36000.0);

        EXPECT_NEAR (lfo.getPhase(), phase, 1.0e-12);
        EXPECT_EQ (lfo.wasShuffled(), shuffles);
        if (shuffles)
        {
            EXPECT_EQ (lfo.getRandomA()[1], nextBefore);   // the next cycle's level became the present one
        }
    }
}

TEST_F (QVXMorphingLFOTest, ExactlyOneIsNotWrappedButReadsAsTheStartOfTheCycle)
{
    lfo.setDiscreteShape (true, QVXMorphingLFO::ramp);
    EXPECT_FLOAT_EQ (valueAt (1.0), 1.0f);   // ramp at position 0
    EXPECT_EQ (lfo.getPhase(), 1.0);
}

TEST_F (QVXMorphingLFOTest, OneShotStopsAtTheEndOfItsCycle)
{
    lfo.setPlayMode (QVXMorphingLFO::oneShot);
    lfo.setRate (1.0);
    // 60000 samples are 1.25 cycles, so the phase has to be held at 1 without a wrap or new
    // levels.
    lfo.getNextSample (60000.0);
    EXPECT_EQ (lfo.getPhase(), 1.0);
    EXPECT_FALSE (lfo.wasShuffled());

    lfo.setDiscreteShape (true, QVXMorphingLFO::triangle);
    EXPECT_FLOAT_EQ (lfo.getNextSample (1000.0), 0.5f);
    // A finished one-shot reads phase 1 as the end of the cycle, where the ramp has come down to
    // 0. The looping mode reads the same phase as the start, where the ramp is 1. The triangle
    // above is 0.5 at both ends and cannot tell them apart.
    lfo.setDiscreteShape (true, QVXMorphingLFO::ramp);
    EXPECT_FLOAT_EQ (lfo.getNextSample (1000.0), 0.0f);
    EXPECT_EQ (lfo.getPhase(), 1.0);
}

TEST_F (QVXMorphingLFOTest, PureShapesTakeTheirValuesAroundTheCycle)
{
    struct Case { int shape; double position; float value; };

    // The sine is 0.5 + 0.5 sin (2 pi p), so an eighth of a cycle gives half plus half of sqrt
    // (0.5). The ramp falls as 1 - p. The square still counts 0.5 as its high half and drops just
    // after it. A shape number that matches none, such as 7, gives 0.
    for (const auto& c : { Case { QVXMorphingLFO::sine, 0.0, 0.5f }, Case { QVXMorphingLFO::sine, 0.25, 1.0f },
                           Case { QVXMorphingLFO::sine, 0.75, 0.0f }, Case { QVXMorphingLFO::sine, 0.125, 0.5f + 0.5f * std::sqrt (0.5f) },
                           Case { QVXMorphingLFO::triangle, 0.0, 0.5f }, Case { QVXMorphingLFO::triangle, 0.25, 1.0f },
                           Case { QVXMorphingLFO::triangle, 0.5, 0.5f }, Case { QVXMorphingLFO::triangle, 0.75, 0.0f },
                           Case { QVXMorphingLFO::ramp, 0.0, 1.0f }, Case { QVXMorphingLFO::ramp, 0.25, 0.75f },
                           Case { QVXMorphingLFO::square, 0.5, 1.0f }, Case { QVXMorphingLFO::square, 0.51, 0.0f },
                           Case { 7, 0.3, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " at " << c.position);
        lfo.setDiscreteShape (true, c.shape);
        EXPECT_NEAR (valueAt (c.position), c.value, 1.0e-5f);
    }
}

TEST_F (QVXMorphingLFOTest, ContinuousShapeMorphsThroughTheFourShapes)
{
    struct Case { float morph; int shape; };

    for (const auto [morph, shape] : { Case { 0.0f, QVXMorphingLFO::sine }, Case { 1.0f / 3.0f, QVXMorphingLFO::triangle },
                                       Case { 2.0f / 3.0f, QVXMorphingLFO::ramp }, Case { 1.0f, QVXMorphingLFO::square } })
        for (const double position : { 0.1, 0.3, 0.6, 0.9 })
        {
            SCOPED_TRACE (testing::Message() << "morph " << morph << " at " << position);
            lfo.setDiscreteShape (false, 0);
            lfo.setShape (morph);
            const auto morphed = valueAt (position);
            lfo.setDiscreteShape (true, shape);
            EXPECT_NEAR (morphed, valueAt (position), 1.0e-6f);
        }

    lfo.setDiscreteShape (false, 0);
    lfo.setShape (0.5f);   // halfway from triangle to ramp
    const auto halfway = valueAt (0.3);
    // At 0.3 the triangle is 1.5 - 2 * 0.3 = 0.9 and the ramp 0.7, so the blend is 0.8. The four
    // shapes sit a third apart on the morph range, which puts 0.5 midway between the second and
    // third.
    EXPECT_NEAR (halfway, 0.5f * (1.5f - 0.6f) + 0.5f * 0.7f, 1.0e-5f);
}

TEST_F (QVXMorphingLFOTest, NegativeAmountInvertsAndZeroSilences)
{
    lfo.setDiscreteShape (true, QVXMorphingLFO::ramp);
    lfo.setAmount (-1.0f);
    for (const double position : { 0.0, 0.2, 0.7 })
        EXPECT_NEAR (valueAt (position), (float) position, 1.0e-6f);   // a rising ramp

    lfo.setAmount (-0.5f);
    // A negative amount flips the shape within 0 to 1 and then scales it by the size of the
    // amount. The ramp at 0.2 is 0.8, flipped 0.2, times 0.5 gives 0.1; plain multiplication would
    // have given -0.4 and left the range.
    EXPECT_NEAR (valueAt (0.2), 0.5f * 0.2f, 1.0e-6f);
    lfo.setAmount (0.0f);
    EXPECT_EQ (valueAt (0.2), 0.0f);
}

TEST_F (QVXMorphingLFOTest, FullRandomizeSquarePlaysTheRandomLevels)
{
    lfo.setDiscreteShape (true, QVXMorphingLFO::square);
    lfo.setRandomize (1.0f);
    // Compared exactly: at full randomize the first half of the square is the present level of
    // queue A and the second half that of queue B, with nothing blended in.
    EXPECT_EQ (valueAt (0.2), lfo.getRandomA()[1]);
    EXPECT_EQ (valueAt (0.8), lfo.getRandomB()[1]);

    lfo.setRandomize (0.0f);
    EXPECT_EQ (valueAt (0.2), 1.0f);
    EXPECT_EQ (valueAt (0.8), 0.0f);
}

TEST_F (QVXMorphingLFOTest, RandomizedTriangleRunsThroughItsFourLevels)
{
    lfo.setDiscreteShape (true, QVXMorphingLFO::triangle);
    lfo.setRandomize (1.0f);
    // Read at the corners of the triangle, where one level stands alone. Between corners the value
    // would be a mix of two and say less about which queue it came from.
    EXPECT_FLOAT_EQ (valueAt (0.0), lfo.getPreviousA()[1]);
    EXPECT_FLOAT_EQ (valueAt (0.25), lfo.getPreviousB()[1]);
    EXPECT_FLOAT_EQ (valueAt (0.75), lfo.getRandomB()[1]);
}

TEST_F (QVXMorphingLFOTest, PhaseOffsetReachesIntoTheNeighbouringCyclesLevels)
{
    struct Case { double offset; int64_t index; };
    lfo.setDiscreteShape (true, QVXMorphingLFO::ramp);

    // The index is the floor of 0.1 + offset, plus 1, held within 0 to 2. For an offset of 1.3, t
    // is 1.4 and the index 2; for 2.6 it would be 3 and is held at 2; for -1.3, t is -1.2 and -1
    // is held at 0. The position within the cycle still wraps: -1.2 reads as 0.8, where the ramp
    // is 0.2.
    for (const auto [offset, index] : { Case { -1.3, 0 }, Case { -0.2, 0 }, Case { 0.3, 1 }, Case { 1.3, 2 }, Case { 2.6, 2 } })
    {
        SCOPED_TRACE (offset);
        lfo.setPhaseOffset (offset);
        const auto value = valueAt (0.1);
        EXPECT_EQ (lfo.getRandomIndex(), index);
        const auto t = 0.1 + offset;
        EXPECT_NEAR (value, 1.0f - (float) (t - std::floor (t)), 1.0e-5f);   // the position wraps in its cycle
    }
}

TEST_F (QVXMorphingLFOTest, EveryShapeStaysInRangeWhateverTheRandomize)
{
    for (const int shape : { 0, 1, 2, 3 })
        for (const float randomize : { 0.25f, 0.5f, 1.0f })
        {
            lfo.setDiscreteShape (true, shape);
            lfo.setRandomize (randomize);
            lfo.setRate (3.7);
            // A step moves the phase by 3.7 * 256 / 48000, about 0.02 of a cycle, so 500 steps run
            // through almost ten cycles. Each combination thus meets several sets of levels and
            // the joins between them.
            for (int block = 0; block < 500; ++block)
            {
                const auto value = lfo.getNextSample (256.0);
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << "shape " << shape << ", randomize " << randomize;
            }
        }
}

TEST_F (QVXMorphingLFOTest, ShuffleMovesEveryQueueOnOneCycle)
{
    // Both are copies, since the shuffle changes the queues behind the getters.
    const auto a = lfo.getRandomA(), b = lfo.getRandomB();
    lfo.shuffleRandom();

    EXPECT_EQ (lfo.getRandomA()[0], a[1]);
    EXPECT_EQ (lfo.getRandomA()[1], a[2]);
    EXPECT_EQ (lfo.getRandomB()[1], b[2]);
    // The previous queues trail the random ones by one cycle: after a shuffle their newest entry
    // is the level that has just become the present one. This is what lets a shape start from
    // where the last cycle ended.
    EXPECT_EQ (lfo.getPreviousA()[2], a[2]);
    EXPECT_EQ (lfo.getPreviousB()[2], b[2]);
    EXPECT_TRUE (lfo.wasShuffled());

    // This oscillator is given no seed and no shuffle here, so equal queues have to come from the
    // copy.
    QVXMorphingLFO right;
    right.prepareToPlay (48000.0f, 512.0f);
    right.copyRandomLevelsFrom (lfo);
    EXPECT_EQ (right.getRandomA(), lfo.getRandomA());
    EXPECT_EQ (right.getPreviousB(), lfo.getPreviousB());
}

TEST_F (QVXMorphingLFOTest, FadeRampsTheOutputOverItsLength)
{
    lfo.setDiscreteShape (true, QVXMorphingLFO::square);
    // With the rate at 0 the phase rests at 0.2, where the square is 1, so the output is the fade
    // gain itself.
    lfo.setRate (0.0);
    lfo.setPhase (0.2);
    lfo.startFade (480, false);
    EXPECT_FLOAT_EQ (lfo.getNextSample (240.0), 0.5f);
    EXPECT_FLOAT_EQ (lfo.getNextSample (240.0), 1.0f);
    EXPECT_FLOAT_EQ (lfo.getNextSample (240.0), 1.0f);   // finished: the gain stays

    lfo.startFade (100, true);
    // Fading out over 100 samples, 25 samples leave 0.75. The next step reaches 225, well past the
    // end, and the gain has to stop at 0 instead of going negative.
    EXPECT_FLOAT_EQ (lfo.getNextSample (25.0), 0.75f);
    EXPECT_FLOAT_EQ (lfo.getNextSample (200.0), 0.0f);
}
