/*
 * Proves the half-band kernels as plain numbers, then the doubling and halving stages built from
 * them as running filters. A kernel is fetched by steepness index and third-band flag, and its
 * taps are checked through their frequency response, their sum and a few exact values. The stages
 * are then fed a constant, noise and sines through runInBlocks, which gathers the output of
 * successive calls. Each run uses a stage fresh from its constructor, because a stage carries
 * history from one call to the next.
 */
#include "framework/dsp/CDSPHBDownsampler.h"
#include "framework/dsp/CDSPHBKernels.h"
#include "framework/dsp/CDSPHBUpsampler.h"

#include "tests/dsp/QVXResamplerTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace r8b;

namespace
{
using QVXResamplerTestSignals::runInBlocks;
} // namespace

TEST (CDSPHBKernelsTest, EveryKernelHasItsTapCountAndReaches180DecibelsWithHalfSum)
{
    // Expected counts for index 0 to 6. The loop also asks for index 7, which must fall back to
    // the last entry: min (7, 6) = 6, so 2 taps.
    const int normal[] = { 11, 6, 5, 4, 3, 3, 2 };
    const int third[] = { 8, 5, 4, 3, 3, 3, 2 };

    for (int index = 0; index < 8; ++index)
        for (const bool thirdBand : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "index " << index << (thirdBand ? " third-band" : " normal"));
            const auto& kernel = CDSPHBKernels::get (index, thirdBand);
            const int* counts = thirdBand ? third : normal;
            EXPECT_EQ (kernel.tapCount, counts[std::min (index, 6)]);

            // Measured independently of the design's own figure: the worst deviation over the pass band,
            // which by symmetry is also the stop-band leakage.
            double worst = 0.0, sum = 0.0;

            for (int i = 0; i <= 4000; ++i)
            {
                const auto w = kernel.passBandEdge * i / 4000.0;
                double response = 0.0;

                // The taps are one side of a symmetric filter and sit at the odd offsets 1, 3, 5
                // and so on, hence 2 * j + 1. Their cosine sum should stay at 0.5 across the pass
                // band. At pi - w each cosine changes sign, so the same error appears mirrored in
                // the stop band.
                for (int j = 0; j < kernel.tapCount; ++j)
                    response += kernel.taps[j] * std::cos ((2 * j + 1) * w);

                worst = std::max (worst, std::fabs (response - 0.5));
            }

            // The plain sum is the response at w = 0. For the 2-tap normal kernel it is
            // 0.56250705922 - 0.06250705976, about 5.3e-10 short of 0.5, or -185 dB.
            for (int j = 0; j < kernel.tapCount; ++j)
                sum += kernel.taps[j];

            EXPECT_LT (20.0 * std::log10 (worst), -180.15);
            EXPECT_NEAR (sum, 0.5, 1.0e-8);
        }
}

TEST (CDSPHBKernelsTest, TheFixedWeightsAreHeldExactly)
{
    // The 2-tap kernels whole; of the steepest kernels the leading weights and the normal kind's last.
    struct Row { int index; bool thirdBand; int tap; double value; };
    const Row rows[] {
        { 6, false, 0, 0.5625070592247968 },   { 6, false, 1, -0.0625070597563784 },
        { 6, true, 0, 0.5625031374494346 },    { 6, true, 1, -0.06250313755443535 },
        { 9, false, 0, 0.5625070592247968 },   // every index above 6 shares index 6's kernel
        { 0, false, 0, 0.6266716770694815 },   { 0, false, 1, -0.1840715334263588 },
        { 0, false, 2, 0.08552999561083605 },  { 0, false, 10, 2.3667022010173616e-06 },
        { 0, true, 0, 0.6198061094777505 },    { 0, true, 1, -0.16654070578314714 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "index " << row.index << (row.thirdBand ? " third-band" : " normal")
                                         << " tap " << row.tap + 1);
        const auto& kernel = CDSPHBKernels::get (row.index, row.thirdBand);
        ASSERT_LT (row.tap, kernel.tapCount);
        // Compared without tolerance, so a change in even the last bit of a listed tap fails here.
        EXPECT_EQ (kernel.taps[row.tap], row.value);
    }

    // The steepest normal kernel holds its attenuation up to the whole nominal pass band, pi / 4.
    EXPECT_DOUBLE_EQ (CDSPHBKernels::get (0, false).passBandEdge, M_PI / 4.0);
}

TEST (CDSPHalfBandTest, DirectCurrentPassesTheUpsamplerAtOneAndTheDownsamplerAtTwo)
{
    const std::vector<double> ones (400, 1.0);

    CDSPHBUpsampler up (0, false);
    const auto upOutput = runInBlocks (up, ones, 400);
    ASSERT_GT (upOutput.size(), 600u);

    // With 11 taps the outermost offset is 2 * 10 + 1 = 21 output samples. Skipping 24 outputs
    // leaves out the stretch where the filter still reaches before the first input.
    for (std::size_t i = 2 * 11 + 2; i < 600; ++i)
        ASSERT_NEAR (upOutput[i], 1.0, 1.0e-8) << i;

    CDSPHBDownsampler down (0, false);
    const auto downOutput = runInBlocks (down, ones, 400);
    ASSERT_GT (downOutput.size(), 150u);

    // The same reach of 21 samples now counts input samples, about 10.5 outputs, so 12 are
    // skipped. The gain of two is left in the stage; the chains in CDSPResamplerTest make up for
    // it with a convolver gain of 0.5.
    for (std::size_t i = 11 + 1; i < 150; ++i)
        ASSERT_NEAR (downOutput[i], 2.0, 1.0e-8) << i;
}

TEST (CDSPHalfBandTest, OutputDoesNotDependOnTheBlockSize)
{
    const auto input = QVXResamplerTestSignals::makeNoise (3001, 3);

    for (const bool upsampling : { true, false })
    {
        SCOPED_TRACE (upsampling ? "upsampler" : "downsampler");
        auto make = [&]() -> std::unique_ptr<CDSPProcessor>
        {
            if (upsampling)
                return std::make_unique<CDSPHBUpsampler> (1, false);

            return std::make_unique<CDSPHBDownsampler> (1, false);
        };

        auto whole = make();
        const auto reference = runInBlocks (*whole, input, 3001);

        // None of these sizes divides 3001, or else they are 1, so blocks end at odd positions.
        // The downsampler must then remember which sample of a pair comes next, and some
        // one-sample calls yield no output.
        for (const int blockSize : { 1, 7, 1500 })
        {
            auto stage = make();
            EXPECT_EQ (runInBlocks (*stage, input, blockSize), reference) << "blocks of " << blockSize;
        }
    }
}

TEST (CDSPHalfBandTest, UpsampledSineIsTheSineAtTheDoubledRate)
{
    // 0.2 of the input rate lies inside the pass band of the steepest stage; its image at 0.8 must vanish.
    constexpr double rate = 1000.0, hz = 0.2 * rate * 0.94;
    // The tone is at 188 Hz. The pass band of pi / 4 ends at 250 Hz for the 2000 Hz output, and
    // the image would lie at 1000 - 188 = 812 Hz.
    const auto input = QVXResamplerTestSignals::makeSine (4000, hz, rate);
    CDSPHBUpsampler up (0, false);
    const auto output = runInBlocks (up, input, 512);

    EXPECT_GT (QVXResamplerTestSignals::sineSnr (output, 100, 7900, hz, 2.0 * rate), 160.0);
}

TEST (CDSPHalfBandTest, HalvedSineIsTheSineAtHalfTheRateWithGainTwo)
{
    constexpr double rate = 1000.0, hz = 0.1 * rate;
    const auto input = QVXResamplerTestSignals::makeSine (4000, hz, rate, 0.25);
    CDSPHBDownsampler down (0, false);
    // An input amplitude of 0.25 doubles to the 0.5 expected below. The window 50 to 1950 of about
    // 2000 outputs avoids both ends.
    const auto output = runInBlocks (down, input, 512);

    EXPECT_GT (QVXResamplerTestSignals::sineSnr (output, 50, 1950, hz, 0.5 * rate, 0.5), 160.0);
}
