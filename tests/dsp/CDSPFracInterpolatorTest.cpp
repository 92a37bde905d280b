/*
 * Checks how the fractional interpolator steps from one sampling rate to another and how well it
 * keeps a sine intact. The common divisor of the rates decides between whole and continuous
 * stepping, and that choice helps select the filter bank. Banks are shared and reference counted,
 * so bank addresses and counts are compared as well as the output signal.
 */
#include "framework/dsp/CDSPFracDelayFilterBankCache.h"
#include "framework/dsp/CDSPFracInterpolator.h"

#include "tests/dsp/QVXResamplerTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace r8b;

namespace
{
using QVXResamplerTestSignals::runInBlocks;
} // namespace

TEST (CDSPFracInterpolatorTest, CommonDivisorOfRatePairs)
{
    struct Case { double a, b, divisor; bool whole; };
    // A divisor of 0 means none was found, so it must not be divided by. 88200 and 48000 share
    // 600, which gives the steps 147 and 80.
    const Case cases[] = {
        { 88200.0, 48000.0, 600.0, true },
        { 96000.0, 44100.0, 300.0, true },
        { 88200.0, 44101.0, 0.0, false },   // coprime: the search gives up, continuous stepping
        { 0.5, 0.25, 0.25, false },         // a divisor below 1
        { 1.0, 1.0e-9, 0.0, false },        // the search gives up
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << " : " << c.b);
        EXPECT_DOUBLE_EQ (CDSPFracInterpolator::findCommonDivisor (c.a, c.b), c.divisor);
        EXPECT_EQ (CDSPFracInterpolator::hasWholeStepping (c.a, c.b), c.whole);
    }
}

TEST (CDSPFracInterpolatorTest, ChoosesWholeOrContinuousSteppingAndItsBank)
{
    struct Case { double source, destination; bool third; bool whole; int inStep, outStep, length, fractions; };
    // Whole stepping has one fraction per output step: 96000 to 44100 divides by 300 into 320 and
    // 147 and needs 147 fractions. In continuous stepping both steps read 0, and the third
    // argument picks the bank, 24 taps with 864 fractions or 18 with 831.
    const Case cases[] = {
        { 88200.0, 48000.0, false, true, 147, 80, 24, 80 },
        { 96000.0, 44100.0, false, true, 320, 147, 24, 147 },
        { 88200.0, 44101.0, false, false, 0, 0, 24, 864 },
        { 88200.0, 44101.0, true, false, 0, 0, 18, 831 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.source << " -> " << c.destination);
        CDSPFracInterpolator interpolator (c.source, c.destination, c.third);
        EXPECT_EQ (interpolator.isWholeStepping(), c.whole);
        EXPECT_EQ (interpolator.getInputStep(), c.inStep);
        EXPECT_EQ (interpolator.getOutputStep(), c.outStep);
        EXPECT_EQ (interpolator.getFilterBank().getKernelLength(), c.length);
        EXPECT_EQ (interpolator.getFilterBank().getFractionCount(), c.fractions);
    }
}

TEST (CDSPFracInterpolatorTest, InterpolatorsWithTheSameStepsShareOneBank)
{
    CDSPFracInterpolator first (88200.0, 48000.0, false);
    // Taken as a baseline rather than assumed to be 1, since the bank may have other users in this
    // process.
    const auto usersBefore = first.getFilterBank().getReferenceCount();

    {
        CDSPFracInterpolator second (88200.0, 48000.0, false);
        EXPECT_EQ (&first.getFilterBank(), &second.getFilterBank());
        EXPECT_EQ (second.getFilterBank().getReferenceCount(), usersBefore + 1);
    }

    EXPECT_EQ (first.getFilterBank().getReferenceCount(), usersBefore);
}

TEST (CDSPFracInterpolatorTest, ReproducesABandLimitedSineInBothModes)
{
    // The interpolator follows a 2x stage, so its input holds nothing above a quarter of its rate.
    struct Case { double source, destination; };
    const Case cases[] = { { 88200.0, 48000.0 }, { 96000.0, 44100.0 }, { 88200.0, 44101.0 }, { 88200.0, 97999.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.source << " -> " << c.destination);
        // At most 0.2 of the source rate, below the quarter noted above, and below half the
        // destination rate: 9600 Hz for 88200 to 48000.
        const auto hz = 0.2 * std::min (c.source, c.destination);
        const auto input = QVXResamplerTestSignals::makeSine (30000, hz, c.source);
        CDSPFracInterpolator interpolator (c.source, c.destination, false);
        const auto output = runInBlocks (interpolator, input, 777);
        const auto count = static_cast<int> (output.size());

        ASSERT_GT (count, 1000);
        // The sine is checked at the destination rate, as its frequency in hertz must not change.
        // The range leaves out 100 outputs at either end, where the kernel reaches past the input.
        EXPECT_GT (QVXResamplerTestSignals::sineSnr (output, 100, count - 100, hz, c.destination), 150.0);
    }
}
