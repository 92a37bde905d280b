/*
 * Holds a two-channel filter to textbook magnitudes, to coefficients computed separately, and to
 * itself on a second, planned path. setParameters stores targets, and processSample turns them
 * into coefficients at the next sample, ramping if smoothing is on. planRun does that work ahead
 * for a run of samples, which processPlanned then takes by their index in the run. Both paths must
 * agree bit for bit, so results there are compared exactly, as are the bulk coefficients of
 * setPassRun against setCoefficients.
 */
#include "framework/dsp/QVXMultiFilter.h"
#include "tests/dsp/QVXDSPTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace
{
    constexpr float sampleRate = 48000.0f;

    // With smoothing off and one silent sample run, the coefficients stand at their targets and
    // the state is still zero. Without that sample they would not have followed setParameters yet.
    QVXMultiFilter makeSteadyFilter (QVXFilterMode mode, float hz, float q, float gain = 1.0f, float spread = 0.0f)
    {
        QVXMultiFilter filter;
        filter.prepareToPlay (sampleRate, 512.0f);
        filter.setSmoothingEnabled (false);
        filter.setParameters (mode, hz, q, gain, spread);
        float left = 0.0f, right = 0.0f;
        filter.processSample (left, right);
        return filter;
    }

    // Reads the left channel, which stands for both as long as the spread is 0.
    double magnitude (const QVXMultiFilter& filter, float hz)
    {
        std::complex<float> left, right;
        filter.getComplexResponseForFrequency (hz, left, right);
        return std::abs (left);
    }

    // An exact comparison on purpose, with no tolerance. A NaN in any coefficient makes it false,
    // even between two identical sets.
    bool sameCoefficients (const QVXIIRCoefficients& a, const QVXIIRCoefficients& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2 && a.order == b.order;
    }
}

// Each mode against the textbook value of its analogue prototype at the cutoff and far from it
// (the Pade tangent keeps these within a fraction of a percent below fs / 4).
TEST (QVXMultiFilter, ModesFollowTheirAnalyticResponses)
{
    struct Case { QVXFilterMode mode; float q; float gain; float hz; double magnitude; };
    const float root2 = 0.70710677f;

    // The gain is a linear factor: 4 lifts the peak's centre and the shelf's far end to a
    // magnitude of 4 and leaves 1 elsewhere. It is 1 for the modes that do not boost. The plain
    // band pass reaches Q at the cutoff, the unity one reaches 1 with the same Q.
    for (const auto& c : { Case { QVXFilterMode::lowPass, root2, 1.0f, 1000.0f, root2 }, Case { QVXFilterMode::lowPass, root2, 1.0f, 1.0f, 1.0 },
                           Case { QVXFilterMode::lowPass, root2, 1.0f, 20000.0f, 0.0 }, Case { QVXFilterMode::highPass, root2, 1.0f, 1000.0f, root2 },
                           Case { QVXFilterMode::highPass, root2, 1.0f, 10.0f, 0.0 }, Case { QVXFilterMode::bandPass, 3.0f, 1.0f, 1000.0f, 3.0 },
                           Case { QVXFilterMode::bandPassUnity, 3.0f, 1.0f, 1000.0f, 1.0 }, Case { QVXFilterMode::notch, root2, 1.0f, 1000.0f, 0.0 },
                           Case { QVXFilterMode::notch, root2, 1.0f, 20.0f, 1.0 }, Case { QVXFilterMode::allPass, 2.0f, 1.0f, 700.0f, 1.0 },
                           Case { QVXFilterMode::peak, 1.0f, 4.0f, 1000.0f, 4.0 }, Case { QVXFilterMode::peak, 1.0f, 4.0f, 20.0f, 1.0 },
                           Case { QVXFilterMode::lowShelf, root2, 4.0f, 5.0f, 4.0 }, Case { QVXFilterMode::lowShelf, root2, 4.0f, 20000.0f, 1.0 },
                           Case { QVXFilterMode::highShelf, root2, 4.0f, 23000.0f, 4.0 }, Case { QVXFilterMode::highShelf, root2, 4.0f, 10.0f, 1.0 },
                           Case { QVXFilterMode::firstOrderLowPass, root2, 1.0f, 1000.0f, root2 }, Case { QVXFilterMode::firstOrderHighPass, root2, 1.0f, 1000.0f, root2 },
                           Case { QVXFilterMode::firstOrderAllPass, root2, 1.0f, 3000.0f, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << (int) c.mode << " at " << c.hz << " Hz");
        auto filter = makeSteadyFilter (c.mode, 1000.0f, c.q, c.gain);
        EXPECT_NEAR (magnitude (filter, c.hz), c.magnitude, 0.01 * std::max (1.0, c.magnitude));

        // The cases at 1, 5 and 10 Hz are checked on the analytic response alone; one cycle at 1
        // Hz takes 48000 samples, which makes a settled measurement long.
        if (c.hz >= 20.0f)
        {
            const auto measured = QVXDSPTestSignals::steadyStateGain ([&] (float x)
            {
                // processSample overwrites both arguments, so the right channel gets its own copy
                // of the input and its output is dropped. The filter is captured by reference and
                // keeps its state from one sample to the next.
                float right = x;
                filter.processSample (x, right);
                return x;
            }, c.hz, sampleRate);
            EXPECT_NEAR (measured, magnitude (filter, c.hz), 2.0e-3 * std::max (1.0, c.magnitude));
        }
    }
}

TEST (QVXMultiFilter, FrequencyIsClampedWhenSetAndAgainWhenComputed)
{
    struct Case { float target; float stored; double computed; };

    // Two limits in turn: the stored target stays within 1 Hz and half the sample rate, the
    // computed frequency within 2.5 Hz and 0.995 of that half. So 30000 is stored as 24000 and
    // computed as 23880.
    for (const auto& c : { Case { 0.5f, 1.0f, 2.5 }, Case { 30000.0f, 24000.0f, 24000.0 * 0.995 }, Case { 500.0f, 500.0f, 500.0 } })
    {
        SCOPED_TRACE (c.target);
        const auto filter = makeSteadyFilter (QVXFilterMode::lowPass, c.target, 0.70710677f);
        EXPECT_EQ (filter.getFrequencyTarget(), c.stored);

        QVXIIRCoefficients expected;
        // The frequency is narrowed to float before the call, because the coefficients are
        // compared exactly and the last bits of a double product could tell them apart.
        expected.setCoefficients (QVXFilterMode::lowPass, sampleRate, (float) c.computed, 0.70710677f, 1.0);
        EXPECT_TRUE (sameCoefficients (filter.getCoefficients (0), expected));
    }
}

TEST (QVXMultiFilter, StereoSpreadMovesTheChannelsApart)
{
    for (const float spread : { 0.5f, -0.5f })
    {
        SCOPED_TRACE (spread);
        const auto filter = makeSteadyFilter (QVXFilterMode::lowPass, 1000.0f, 0.70710677f, 1.0f, spread);
        QVXIIRCoefficients left, right;
        // A spread of 0.5 takes 1000 Hz down to 750 on the left and up to 2000 on the right, so
        // the two moves differ in size. A negative spread swaps the channels and keeps the same
        // two frequencies.
        left.setCoefficients (QVXFilterMode::lowPass, sampleRate, spread > 0 ? 750.0 : 2000.0, 0.70710677f, 1.0);
        right.setCoefficients (QVXFilterMode::lowPass, sampleRate, spread > 0 ? 2000.0 : 750.0, 0.70710677f, 1.0);
        EXPECT_TRUE (sameCoefficients (filter.getCoefficients (0), left));
        EXPECT_TRUE (sameCoefficients (filter.getCoefficients (1), right));
    }
}

TEST (QVXMultiFilter, ModeChangeAloneUpdatesTheCoefficientsAtTheNextSample)
{
    auto filter = makeSteadyFilter (QVXFilterMode::lowPass, 1000.0f, 0.70710677f);
    // Frequency and Q stay as they were, so the mode is the one thing that can cause the update.
    filter.setParameters (QVXFilterMode::highPass, 1000.0f, 0.70710677f);
    // The sign of b1 tells the two modes apart: it is 2 * b0 for the low pass and -2 * b0 for the
    // high pass.
    EXPECT_EQ (filter.getCoefficients (0).b1, filter.getCoefficients (0).b0 * 2.0);   // still low-pass

    float left = 0.0f, right = 0.0f;
    filter.processSample (left, right);
    EXPECT_EQ (filter.getCoefficients (0).b1, filter.getCoefficients (0).b0 * -2.0);
}

TEST (QVXMultiFilter, RampsWithSmoothingAndStaysFiniteOnExtremeSettings)
{
    QVXMultiFilter filter;
    filter.prepareToPlay (44100.0f, 64.0f);
    filter.setParameters (QVXFilterMode::highPass, 100.0f, 0.5f);

    float left = 1.0f, right = 1.0f;
    filter.processSample (left, right);
    const auto firstA1 = filter.getCoefficients (0).a1;
    // Alternating 1 and -1 is the highest frequency the rate can carry, which the high pass lets
    // through, so the output stays large while the cutoff sweeps down. By the end of the 300
    // samples the ramp must be over.
    for (int i = 0; i < 300; ++i)
    {
        left = right = (i % 2 == 0 ? 1.0f : -1.0f);
        filter.processSample (left, right);
        ASSERT_TRUE (std::isfinite (left) && std::isfinite (right));
    }

    QVXIIRCoefficients settled;
    settled.setCoefficients (QVXFilterMode::highPass, 44100.0, 100.0, 0.5, 1.0);
    EXPECT_NE (firstA1, settled.a1);                 // started from 22 kHz, not at once
    EXPECT_NEAR (filter.getCoefficients (0).a1, settled.a1, 1.0e-6);

    // Far out of range on purpose: the frequency has to be clamped below half the sample rate, and
    // a Q of 0.001 damps very strongly. Every sample of the ramp towards these settings must stay
    // finite, not just its end.
    filter.setParameters (QVXFilterMode::lowPass, 1.0e9f, 1.0e-3f);
    for (int i = 0; i < 300; ++i)
    {
        left = right = 1.0f;
        filter.processSample (left, right);
        ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << i;
    }
}

TEST (QVXMultiFilter, PassRunEqualsTheSingleRoutineBitForBit)
{
    // Runs of every length up to 21 (whole vectors of eight and four plus every tail), over the
    // whole frequency and Q range the phaser uses, at several rates, on each vector width.
    std::mt19937 random (4711);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (const int lanes : { 1, 4, 8 })
    {
        for (int trial = 0; trial < 120; ++trial)
        {
            // Counts run from 1 to 21 and start over. As 21 is odd and the mode alternates, a
            // given count meets both the high and the low pass within 42 trials.
            const int count = 1 + trial % 21;
            const double rate = std::array<double, 3> { 44100.0, 48000.0, 192000.0 }[(size_t) trial % 3];
            const bool high = trial % 2 == 0;
            std::array<float, 21> hz {}, q {};
            std::array<double, 21> b0 {}, b1 {}, a1 {}, a2 {};

            for (int i = 0; i < count; ++i)
            {
                // Spread evenly on a logarithmic scale from 2.5 Hz, when the random number is 0,
                // up to 2.5 * 0.995 * rate / 5, which is 0.995 of half the rate: 23880 Hz at
                // 48000. These are the same limits the filter clamps to. Q runs from 0.707 to
                // about 2.12.
                hz[(size_t) i] = (float) (2.5 * std::pow (0.995 * rate / 5.0, unit (random)));
                q[(size_t) i] = (float) (0.70710677 * (1.0 + 2.0 * unit (random)));
            }

            // Four output arrays suffice for five coefficients, as b2 equals b0 in both pass
            // modes; the check against single.b2 below relies on that. The last argument picks the
            // vector width, with 1 for plain scalar code.
            QVXIIRCoefficients::setPassRun (high, rate, hz.data(), q.data(), count, { b0.data(), b1.data(), a1.data(), a2.data() }, lanes);

            for (int i = 0; i < count; ++i)
            {
                SCOPED_TRACE (testing::Message() << "lanes " << lanes << " trial " << trial << " element " << i);
                QVXIIRCoefficients single;
                single.setCoefficients (high ? QVXFilterMode::highPass : QVXFilterMode::lowPass, rate, hz[(size_t) i], q[(size_t) i], 1.0);
                EXPECT_EQ (b0[(size_t) i], single.b0);
                EXPECT_EQ (b0[(size_t) i], single.b2);
                EXPECT_EQ (b1[(size_t) i], single.b1);
                EXPECT_EQ (a1[(size_t) i], single.a1);
                EXPECT_EQ (a2[(size_t) i], single.a2);
            }

            // Nothing past the run is written.
            for (size_t i = (size_t) count; i < b0.size(); ++i)
                ASSERT_EQ (b0[i], 0.0);
        }
    }
}

TEST (QVXMultiFilter, PlannedRunsMatchEachFilterOnItsOwn)
{
    // Four filters as the phaser runs them: each serving one channel, then the first two serving
    // both (which forces one update each) with a stereo spread, so their channels differ. Ramps
    // run (and end within a run), the modes change on the way (including a band-pass, which has no
    // vector form), the block lengths split into runs of every kind, and one block changes nothing.
    constexpr float rate = 48000.0f;
    // Both sets get the same settings and the same input throughout; they differ solely in how the
    // samples are processed.
    std::array<QVXMultiFilter, 4> planned, alone;
    for (auto* set : { &planned, &alone })
        for (auto& f : *set)
            f.prepareToPlay (rate, 256.0f);

    std::mt19937 random (99);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    constexpr int planLength = QVXMultiFilter::planLength;

    for (int block = 0; block < 14; ++block)
    {
        // From block 9 on, the first two filters take over both channels and the last two rest,
        // though their targets are still set.
        const bool both = block >= 9;
        const int used = both ? 2 : 4;
        const int numSamples = std::array<int, 5> { 200, 3, 17, 64, 1000 }[(size_t) block % 5];
        // Block 6 is 3 samples long and gets no new settings, so it has to carry on from whatever
        // block 5 left behind.
        const bool steady = block == 6;

        if (! steady)
        {
            for (int i = 0; i < 4; ++i)
            {
                // Low and high pass alternate from filter to filter, and the pattern flips at
                // blocks 5 and 10 because of block / 5. Filter 1 is a band pass in block 4 alone
                // and so has to leave the vector form and return to it.
                const auto mode = block == 4 && i == 1 ? QVXFilterMode::bandPass
                                                       : ((i + block / 5) % 2 == 0 ? QVXFilterMode::lowPass : QVXFilterMode::highPass);
                // Runs from 200 Hz up to 200 * 14 * 4 = 11200 Hz, a new target for each filter in
                // every block that sets any, so that ramps keep starting.
                const float hz = 200.0f * (float) (block + 1) * (float) (i + 1);
                // Filter 0 goes through spreads of -0.3, 0, 0.3, 0.6 and 0.9 in blocks 9 to 13,
                // which covers both signs and the case of equal channels.
                const float spread = both && i == 0 ? 0.3f * (float) (block - 10) : 0.0f;
                planned[(size_t) i].setParameters (mode, hz, 0.7f + 0.1f * (float) block, 1.0f, spread);
                alone[(size_t) i].setParameters (mode, hz, 0.7f + 0.1f * (float) block, 1.0f, spread);
            }
        }

        for (int n = 0; n < numSamples; ++n)
        {
            for (int i = 0; i < used; ++i)
            {
                // A new plan is due at every multiple of planLength and must not reach past the
                // block, where the settings change. The last run of a block is therefore cut to
                // what is left.
                if (n % planLength == 0)
                    planned[(size_t) i].planRun (both, std::min (planLength, numSamples - n));

                float a = unit (random), a2 = unit (random);
                // The planned calls write into a and a2, so the other filter needs its own copy of
                // the input taken beforehand.
                float b = a, b2 = a2;

                if (both)
                {
                    // The index counts from the start of the current run, not of the block, since
                    // a plan holds the coefficients of its own run alone.
                    planned[(size_t) i].processPlanned (n % planLength, a, a2);
                    alone[(size_t) i].processSample (b, b2);
                    ASSERT_EQ (a2, b2) << "block " << block << " sample " << n << " filter " << i;
                }
                else
                {
                    a = planned[(size_t) i].processPlannedSingle (n % planLength, a);
                    b = alone[(size_t) i].processSampleSingle (b);
                }

                // Exact equality at each sample also covers the filter state: a difference in the
                // last bit would feed back into the samples that follow.
                ASSERT_EQ (a, b) << "block " << block << " sample " << n << " filter " << i;
            }
        }

        // Checked for both channels even in blocks where a filter served one, so that the switch
        // to two channels at block 9 starts from equal coefficients.
        for (int i = 0; i < used; ++i)
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (sameCoefficients (planned[(size_t) i].getCoefficients (c), alone[(size_t) i].getCoefficients (c)))
                    << "block " << block << " filter " << i << " channel " << c;
    }
}
