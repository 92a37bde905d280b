#include "framework/dsp/QVXMultiFilter.h"
#include "tests/dsp/QVXDSPTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace
{
    constexpr float sampleRate = 48000.0f;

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

    double magnitude (const QVXMultiFilter& filter, float hz)
    {
        std::complex<float> left, right;
        filter.getComplexResponseForFrequency (hz, left, right);
        return std::abs (left);
    }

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

        if (c.hz >= 20.0f)
        {
            const auto measured = QVXDSPTestSignals::steadyStateGain ([&] (float x)
            {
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

    for (const auto& c : { Case { 0.5f, 1.0f, 2.5 }, Case { 30000.0f, 24000.0f, 24000.0 * 0.995 }, Case { 500.0f, 500.0f, 500.0 } })
    {
        SCOPED_TRACE (c.target);
        const auto filter = makeSteadyFilter (QVXFilterMode::lowPass, c.target, 0.70710677f);
        EXPECT_EQ (filter.getFrequencyTarget(), c.stored);

        QVXIIRCoefficients expected;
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
        left.setCoefficients (QVXFilterMode::lowPass, sampleRate, spread > 0 ? 750.0 : 2000.0, 0.70710677f, 1.0);
        right.setCoefficients (QVXFilterMode::lowPass, sampleRate, spread > 0 ? 2000.0 : 750.0, 0.70710677f, 1.0);
        EXPECT_TRUE (sameCoefficients (filter.getCoefficients (0), left));
        EXPECT_TRUE (sameCoefficients (filter.getCoefficients (1), right));
    }
}

TEST (QVXMultiFilter, ModeChangeAloneUpdatesTheCoefficientsAtTheNextSample)
{
    auto filter = makeSteadyFilter (QVXFilterMode::lowPass, 1000.0f, 0.70710677f);
    filter.setParameters (QVXFilterMode::highPass, 1000.0f, 0.70710677f);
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

    filter.setParameters (QVXFilterMode::lowPass, 1.0e9f, 1.0e-3f);
    for (int i = 0; i < 300; ++i)
    {
        left = right = 1.0f;
        filter.processSample (left, right);
        ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << i;
    }
}

TEST (QVXMultiFilter, PassCoefficientsTogetherEqualTheSingleRoutineBitForBit)
{
    // Mixed low- and high-pass requests in one call, over the whole frequency and Q range the
    // phaser uses, at several rates; every count from 1 to 4 (unused lanes must not leak). Every
    // other request also asks for a copy, which must hold the same numbers; the others' would-be
    // copies stay untouched.
    std::mt19937 random (4711);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int trial = 0; trial < 500; ++trial)
    {
        const int count = 1 + trial % 4;
        QVXIIRCoefficients together[4], single[4], copies[4];
        QVXIIRCoefficients::PassRequest requests[4];

        for (int i = 0; i < count; ++i)
        {
            const double rate = std::array<double, 3> { 44100.0, 48000.0, 192000.0 }[(size_t) (trial + i) % 3];
            const double hz = 2.5 * std::pow (0.995 * rate / 5.0, unit (random));
            const double q = 0.70710677 * (1.0 + 2.0 * unit (random));
            const bool high = unit (random) < 0.5;
            const bool withCopy = (trial + i) % 2 == 0;
            requests[i] = { &together[i], high, rate, (double) (float) hz, (double) (float) q, withCopy ? &copies[i] : nullptr };
            single[i].setCoefficients (high ? QVXFilterMode::highPass : QVXFilterMode::lowPass, rate, (double) (float) hz, (double) (float) q, 1.0);
        }

        QVXIIRCoefficients::setPassCoefficients (requests, count);

        for (int i = 0; i < count; ++i)
        {
            SCOPED_TRACE (testing::Message() << "trial " << trial << " lane " << i);
            EXPECT_EQ (together[i].b0, single[i].b0);
            EXPECT_EQ (together[i].b1, single[i].b1);
            EXPECT_EQ (together[i].b2, single[i].b2);
            EXPECT_EQ (together[i].a1, single[i].a1);
            EXPECT_EQ (together[i].a2, single[i].a2);
            EXPECT_EQ (together[i].order, 2);

            const auto& copy = copies[i];
            if ((trial + i) % 2 == 0)
            {
                EXPECT_EQ (copy.b0, single[i].b0);
                EXPECT_EQ (copy.b1, single[i].b1);
                EXPECT_EQ (copy.b2, single[i].b2);
                EXPECT_EQ (copy.a1, single[i].a1);
                EXPECT_EQ (copy.a2, single[i].a2);
                EXPECT_EQ (copy.order, 2);
            }
            else
            {
                EXPECT_EQ (copy.order, 0);
                EXPECT_EQ (copy.b0, 1.0);
            }
        }
    }
}

TEST (QVXMultiFilter, CoefficientsComputedAheadMatchEachFilterOnItsOwn)
{
    // Four filters as the phaser runs them: each serving one channel, then the first two serving
    // both (which forces one update each), with ramps running, a mode change on the way, block
    // lengths below and above the lookahead, and lookaheads of one sample and of most of the ring.
    constexpr float rate = 48000.0f;

    for (const int lookahead : { 1, QVXMultiFilter::aheadSlots - 1 })
    {
        SCOPED_TRACE (testing::Message() << "lookahead " << lookahead);
        std::array<QVXMultiFilter, 4> ahead, alone;
        for (auto* set : { &ahead, &alone })
            for (auto& f : *set)
                f.prepareToPlay (rate, 256.0f);

        std::mt19937 random (99);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        QVXMultiFilter* pointers[4] { &ahead[0], &ahead[1], &ahead[2], &ahead[3] };

        for (int block = 0; block < 12; ++block)
        {
            const bool both = block >= 8;
            const int used = both ? 2 : 4;
            const int numSamples = std::array<int, 4> { 200, 3, 17, 64 }[(size_t) block % 4];

            for (int i = 0; i < 4; ++i)
            {
                const auto mode = (i + block / 5) % 2 == 0 ? QVXFilterMode::lowPass : QVXFilterMode::highPass;
                const float hz = 200.0f * (float) (block + 1) * (float) (i + 1);
                ahead[(size_t) i].setParameters (mode, hz, 0.7f + 0.1f * (float) block);
                alone[(size_t) i].setParameters (mode, hz, 0.7f + 0.1f * (float) block);
            }

            ASSERT_TRUE (QVXMultiFilter::anyNeedsUpdate (pointers, used, both));
            for (int n = 0; n < std::min (lookahead, numSamples); ++n)
                QVXMultiFilter::computeAheadTogether (pointers, used, both, n);

            for (int n = 0; n < numSamples; ++n)
            {
                if (n + lookahead < numSamples)
                    QVXMultiFilter::computeAheadTogether (pointers, used, both, n + lookahead);

                for (int i = 0; i < used; ++i)
                {
                    float a = unit (random), a2 = unit (random);
                    float b = a, b2 = a2;

                    if (both)
                    {
                        ahead[(size_t) i].processAhead (n, a, a2);
                        alone[(size_t) i].processSample (b, b2);
                        ASSERT_EQ (a2, b2) << "block " << block << " sample " << n << " filter " << i;
                    }
                    else
                    {
                        a = ahead[(size_t) i].processAheadSingle (n, a);
                        b = alone[(size_t) i].processSampleSingle (b);
                    }

                    ASSERT_EQ (a, b) << "block " << block << " sample " << n << " filter " << i;
                }
            }

            for (int i = 0; i < used; ++i)
            {
                ahead[(size_t) i].endAhead (numSamples - 1);
                EXPECT_EQ (ahead[(size_t) i].getCoefficients (1).a1, alone[(size_t) i].getCoefficients (1).a1);
            }
        }
    }
}
