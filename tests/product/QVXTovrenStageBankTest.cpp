/*
 * Checks a bank of two-channel all-pass stage chains, with up to 24 stages in use here, in two
 * ways. The audio tests send samples through runBlock and compare the result with separate filter
 * objects or with the level of the sine that went in. The response tests read complex responses,
 * from a bank or from its static functions, and check size, phase and the product over a chain.
 * Where a bank is driven, prepare comes first, then setStage, then at least one processed sample
 * before its response is read.
 */
#include "product/QVXTovrenStageBank.h"

#include "framework/dsp/QVXMonoTPTFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace
{
    // Runs a block the way the phaser does: the update path only while some ramp runs.
    void runBlock (QVXTovrenStageBank& bank, float* left, float* right, int numSamples, int numStages)
    {
        // The smaller count wins, so neither path overruns the block: with 700 samples and 480
        // still needing updates, indices 0 to 479 take the updating path and 480 to 699 the plain
        // one.
        const int withUpdates = std::min (numSamples, bank.getSamplesNeedingUpdates (numStages));
        bank.beginUpdates (withUpdates, numStages);
        for (int i = 0; i < withUpdates; ++i)
            bank.processSampleUpdating (i, left[i], right[i], numStages);
        bank.endUpdates (numStages);
        for (int i = withUpdates; i < numSamples; ++i)
            bank.processSample (left[i], right[i], numStages);
    }
}

// The parameter is the vector path. The seed is fixed inside the test, so each path gets the same
// sequence of blocks, settings and noise.
class QVXTovrenStageBankPaths : public testing::TestWithParam<QVXTovrenStageBank::VectorPath> {};

TEST_P (QVXTovrenStageBankPaths, MatchesOneFilterPerStageSampleForSampleThroughRampsAndClears)
{
    constexpr float sampleRate = 48000.0f;
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    QVXTovrenStageBank bank;
    bank.setVectorPath (GetParam());
    bank.prepare (sampleRate);
    // One state-variable filter object per stage: the plain form the arrays must reproduce.
    std::array<std::array<QVXMonoTPTFilter, 24>, 2> reference;
    for (auto& chain : reference)
        for (auto& stage : chain)
        {
            stage.prepareToPlay (sampleRate, 512.0f);
            stage.setType (QVXMonoTPTFilter::allPass);
        }

    std::vector<float> left (700), right (700);

    for (int block = 0; block < 60; ++block)
    {
        // The cast binds before the remainder: 0.5 gives 12, so 13 stages. The remainder keeps the
        // count within 1 to 24 even if the draw rounds up to 1.0, where 24 % 24 leaves 1 stage.
        const int numStages = 1 + (int) (unit (random) * 24.0f) % 24;
        // The largest size must not exceed the 700 samples allocated above. Size 0 checks that
        // beginUpdates and endUpdates around no samples leave the state intact for the next block.
        const int numSamples = std::array<int, 5> { 0, 1, 17, 256, 700 }[(size_t) block % 5];

        if (block % 7 == 3)   // a structural change clears the stages as the phaser does
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numStages; ++i)
                {
                    bank.clearStage (c, i);
                    reference[(size_t) c][(size_t) i].clear();
                }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numStages; ++i)
            {
                // Half the blocks keep the previous targets so idle stretches are covered too.
                const float hz = block % 2 == 0 ? 20.0f * std::pow (1200.0f, unit (random)) : 440.0f + (float) i * 100.0f;
                // Q is drawn per channel and stage, so the two chains differ even on odd blocks,
                // where both channels get the same cutoffs, 440 Hz for stage 0 up to 2740 Hz for
                // stage 23.
                const float q = 0.053f + unit (random) * 5.25f;
                bank.setStage (c, i, hz, q);
                reference[(size_t) c][(size_t) i].setCutoff (hz);
                reference[(size_t) c][(size_t) i].setResonance (q);
            }

        for (int n = 0; n < numSamples; ++n)
            left[(size_t) n] = right[(size_t) n] = unit (random) * 2.0f - 1.0f;
        // The bank works in place, so the input is copied before runBlock overwrites it.
        std::vector<float> expectedLeft (left.begin(), left.begin() + numSamples);
        std::vector<float> expectedRight (right.begin(), right.begin() + numSamples);
        // Each stage feeds the next within one sample. Stages from numStages upward are not run in
        // this block, so their filters keep their state until a later block uses them again.
        for (int n = 0; n < numSamples; ++n)
            for (int i = 0; i < numStages; ++i)
            {
                expectedLeft[(size_t) n] = reference[0][(size_t) i].processSample (expectedLeft[(size_t) n]);
                expectedRight[(size_t) n] = reference[1][(size_t) i].processSample (expectedRight[(size_t) n]);
            }

        runBlock (bank, left.data(), right.data(), numSamples, numStages);

        for (int n = 0; n < numSamples; ++n)
        {
            // The comparison allows 4 units in the last place, not a fixed error. It stops at the
            // first mismatch, because filter state would carry the error into the samples after
            // it.
            ASSERT_FLOAT_EQ (left[(size_t) n], expectedLeft[(size_t) n]) << "block " << block << " sample " << n;
            ASSERT_FLOAT_EQ (right[(size_t) n], expectedRight[(size_t) n]) << "block " << block << " sample " << n;
        }
    }
}

// Each path the processor has; the others fall back to the widest it has.
INSTANTIATE_TEST_SUITE_P (VectorWidths, QVXTovrenStageBankPaths,
                          testing::Values (QVXTovrenStageBank::VectorPath::sse2, QVXTovrenStageBank::VectorPath::avx2,
                                           QVXTovrenStageBank::VectorPath::avx512));

TEST (QVXTovrenStageBankTest, StageIsAnAllPassWithHalfTurnAtItsCutoff)
{
    QVXTovrenStageBank bank;
    bank.prepare (48000.0f);
    bank.setStage (0, 0, 1000.0f, 0.70710677f);
    float l = 0.0f, r = 0.0f;
    // The checks below expect the full 1000 Hz target after this single sample.
    runBlock (bank, &l, &r, 1, 1);

    for (const float hz : { 20.0f, 100.0f, 1000.0f, 5000.0f, 20000.0f })
        EXPECT_NEAR (std::abs (bank.getComplexResponse (0, 0, hz)), 1.0f, 1.0e-5f) << hz;

    const auto degrees = [&] (float hz) { return std::arg (bank.getComplexResponse (0, 0, hz)) * 180.0f / 3.14159265f; };
    // The angle at half a turn may come out as +180 or -180 by rounding, so only its size is
    // compared.
    EXPECT_NEAR (std::abs (degrees (1000.0f)), 180.0f, 0.01f);
    EXPECT_NEAR (degrees (100.0f), -16.2f, 0.1f);
    // Above the cutoff the phase has passed -180 degrees and wraps. With x = tan(pi * 5000 /
    // 48000) / tan(pi * 1000 / 48000), about 5.18, and damping 1 / Q, it is about -328.3, which
    // reads as 31.7.
    EXPECT_NEAR (degrees (5000.0f), 31.7f, 0.1f);
}

TEST (QVXTovrenStageBankTest, SineThroughTheChainKeepsItsLevel)
{
    constexpr float sampleRate = 48000.0f;
    QVXTovrenStageBank bank;
    bank.prepare (sampleRate);
    // Cutoffs run from 200 Hz to 4800 Hz, so the test tones lie below all of them (150), between
    // two (1234) and above all (9000).
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24; ++i)
            bank.setStage (c, i, 200.0f * (float) (i + 1), 2.0f);

    for (const float hz : { 150.0f, 1234.0f, 9000.0f })
    {
        double peak = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            float l = std::sin (6.2831853f * hz * (float) n / sampleRate), r = l;
            runBlock (bank, &l, &r, 1, 24);
            // The first half second only lets the start-up transients of the 24 stages die away.
            if (n > 24000)
                peak = std::max (peak, (double) std::abs (l));
        }
        EXPECT_NEAR (peak, 1.0, 2.0e-3) << hz;
    }
}

TEST (QVXTovrenStageBankTest, CutoffIsLimitedBeforeTheCoefficients)
{
    struct Case { float requested; float computedAs; };
    // The upper limit is 0.4999 of the sample rate: 48000 * 0.4999 = 23995.2.
    for (const auto& c : { Case { 0.5f, 5.0f }, Case { 30000.0f, 23995.2f } })
    {
        QVXTovrenStageBank limited, direct;
        limited.prepare (48000.0f);
        direct.prepare (48000.0f);
        limited.setStage (0, 0, c.requested, 0.7f);
        direct.setStage (0, 0, c.computedAs, 0.7f);
        // Silence is enough, since only the coefficients are compared; the 400 samples give both
        // banks the same time to reach their targets.
        for (int n = 0; n < 400; ++n)
        {
            float a = 0.0f, b = 0.0f;
            runBlock (limited, &a, &b, 1, 1);
            runBlock (direct, &a, &b, 1, 1);
        }
        // An all-pass has size 1 at any cutoff, so only the phase can show a difference.
        EXPECT_NEAR (std::arg (limited.getComplexResponse (0, 0, 3000.0f)),
                     std::arg (direct.getComplexResponse (0, 0, 3000.0f)), 1.0e-4f) << c.requested;
    }
}

TEST (QVXTovrenStageBankTest, ChainResponseIsTheProductOfTheStageResponses)
{
    // Coefficients from a low cutoff and high resonance to a cutoff near Nyquist (g up to a few
    // hundred) and no damping at all; frequencies from 20 Hz to Nyquist at 44.1 kHz.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> cutoff (0.0005f, 0.499f), damping (0.005f, 2.0f);
    for (const int numStages : { 0, 1, 7, 24 })
        for (int trial = 0; trial < 20; ++trial)
        {
            std::array<float, QVXTovrenStageBank::maxStages> g {}, k {};
            for (int i = 0; i < numStages; ++i)
            {
                // The cutoff is a fraction of the sample rate: 0.499 gives tan(0.499 * pi), about
                // 318.
                g[(size_t) i] = std::tan (3.14159265f * cutoff (random));
                k[(size_t) i] = trial == 0 ? 0.0f : damping (random);
            }

            // These are radians per sample; 0.1 is about 702 Hz at 44.1 kHz.
            for (const float w : { 0.0026f, 0.01f, 0.1f, 0.7f, 1.5f, 3.0f, 3.1415925f })
            {
                SCOPED_TRACE (testing::Message() << numStages << " stages, trial " << trial << ", w " << w);
                // Starting from 1 makes an empty chain expect a response of exactly 1.
                std::complex<float> expected (1.0f, 0.0f);
                for (int i = 0; i < numStages; ++i)
                    expected *= QVXTovrenStageBank::getAllPassResponse (g[(size_t) i], k[(size_t) i], w);

                const auto chain = QVXTovrenStageBank::getChainResponse (g.data(), k.data(), numStages, w);
                EXPECT_NEAR (std::abs (chain), 1.0f, 1.0e-4f);
                EXPECT_NEAR (chain.real(), expected.real(), 2.0e-3f);
                EXPECT_NEAR (chain.imag(), expected.imag(), 2.0e-3f);
            }
        }
}
