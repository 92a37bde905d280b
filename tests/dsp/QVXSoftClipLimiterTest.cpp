#include "framework/dsp/QVXSoftClipLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    juce::AudioBuffer<float> sine (float amplitude, int numSamples, double hz = 997.0, double sampleRate = 48000.0)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, -value);
        }
        return buffer;
    }
}

TEST (QVXSoftClipLimiter, SoftClipperIsContinuousAndFlatBeyondThree)
{
    struct Case { float in; float out; };
    for (const auto [in, out] : { Case { 0.0f, 0.0f }, Case { 1.0f, 0.7777778f }, Case { -1.0f, -0.7777778f }, Case { 3.0f, 1.0f },
                                  Case { 3.0001f, 1.0f }, Case { -3.0f, -1.0f }, Case { 1000.0f, 1.0f }, Case { -1.0e30f, -1.0f } })
        EXPECT_NEAR (QVXSoftClipLimiter::softClip (in), out, 1.0e-6f) << in;

    EXPECT_NEAR (QVXSoftClipLimiter::softClip (1.0e-3f) / 1.0e-3f, 1.0f, 1.0e-6f);   // slope 1 at 0
}

// Whatever goes in, both limiting modes keep the output within -0.5 dB of full scale.
TEST (QVXSoftClipLimiter, OutputNeverExceedsTheCeiling)
{
    constexpr float ceiling = 0.9440609f;
    std::mt19937 generator (17);

    for (const int mode : { 1, 2 })
        for (const float amplitude : { 0.1f, 1.0f, 4.0f, 1000.0f, 1.0e20f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", amplitude " << amplitude);
            QVXSoftClipLimiter limiter;
            limiter.prepareToPlay (48000.0f, 512.0f);
            limiter.setMode (mode);

            std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
            for (int block = 0; block < 40; ++block)
            {
                auto buffer = block % 2 == 0 ? sine (amplitude, 512) : juce::AudioBuffer<float> (2, 512);
                if (block % 2 == 1)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (i % 2, i, distribution (generator));

                limiter.processBlock (buffer, 512);
                ASSERT_LE (buffer.getMagnitude (0, 512), ceiling) << "block " << block;
            }
        }
}

// Single-precision rounding took the rational curve one unit above 1 just below its knee.
TEST (QVXSoftClipLimiter, SoftClipperNeverLeavesItsLimitAndPassesNaN)
{
    for (float x = 2.9f; x <= 3.0f; x = std::nextafter (x, 4.0f))
    {
        ASSERT_LE (QVXSoftClipLimiter::softClip (x), 1.0f) << x;
        ASSERT_GE (QVXSoftClipLimiter::softClip (-x), -1.0f) << -x;
    }

    EXPECT_TRUE (std::isnan (QVXSoftClipLimiter::softClip (std::numeric_limits<float>::quiet_NaN())));
}

// Every input float whose boosted (and, in the gentle mode, shaped) value lands in the last tenth
// below the clipper's knee, through fresh limiters whose gain is still exactly 1: the output bound
// holds exactly, not within a tolerance.
TEST (QVXSoftClipLimiter, OutputKeepsTheCeilingExactlyAtTheClippersKnee)
{
    constexpr float ceiling = 0.9440609f;
    constexpr int blockSize = 256;   // short enough that the envelope stays below the knee of the curve

    struct Case { int mode; float from; float to; };
    for (const auto& c : { Case { QVXSoftClipLimiter::brickWall, 2.74f, 2.84f }, Case { QVXSoftClipLimiter::gentle, 1.255f, 1.275f } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode);
        QVXSoftClipLimiter limiter;
        limiter.setMode (c.mode);
        juce::AudioBuffer<float> buffer (2, blockSize);

        float x = c.from;
        while (x < c.to)
        {
            for (int i = 0; i < blockSize; ++i, x = std::nextafter (x, 4.0f))
            {
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }

            limiter.prepareToPlay (48000.0f, (float) blockSize);
            limiter.processBlock (buffer, blockSize);
            ASSERT_EQ (limiter.getDynamics().getLeftGain(), 1.0f);
            ASSERT_LE (buffer.getMagnitude (0, 0, blockSize), ceiling) << "near " << x;
            ASSERT_LE (buffer.getMagnitude (1, 0, blockSize), ceiling) << "near " << x;
        }
    }
}

// The +0.5 dB before the followers took the largest floats to infinity, which left the envelope, and
// with it every later output, not-a-number. Now the block stays finite and within the bound, and the
// limiter comes back by itself: once the envelope has fallen, a quiet signal comes out exactly as
// from a fresh limiter.
TEST (QVXSoftClipLimiter, LargestFloatsLeaveTheLimiterFiniteAndItRecoversAlone)
{
    constexpr float ceiling = 0.9440609f;
    constexpr int blockSize = 512;
    const auto largest = std::numeric_limits<float>::max();

    for (const int mode : { 1, 2 })
        for (const float spike : { largest, -largest, 1.0e38f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", spike " << spike);
            QVXSoftClipLimiter limiter, fresh;
            for (auto* unit : { &limiter, &fresh })
            {
                unit->prepareToPlay (48000.0f, (float) blockSize);
                unit->setMode (mode);
            }

            auto buffer = sine (0.25f, blockSize);   // -12 dB: below both knees
            buffer.setSample (0, 100, spike);
            buffer.setSample (1, 101, spike);
            // Sample by sample: a vector maximum may skip NaN.
            const auto allFiniteWithinCeiling = [&] (const juce::AudioBuffer<float>& output)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        if (! (std::abs (output.getSample (channel, i)) <= ceiling))
                            return false;
                return true;
            };

            limiter.processBlock (buffer, blockSize);
            ASSERT_TRUE (allFiniteWithinCeiling (buffer));

            // The envelope falls by e^-2 every 25 ms: from near the largest float below the knee in
            // about 1.2 s.
            for (int block = 0; block < 150; ++block)
            {
                auto quiet = sine (0.25f, blockSize);
                limiter.processBlock (quiet, blockSize);
                ASSERT_TRUE (allFiniteWithinCeiling (quiet)) << "block " << block;
            }

            const auto input = sine (0.25f, blockSize);
            auto recovered = input, reference = input;
            limiter.processBlock (recovered, blockSize);
            fresh.processBlock (reference, blockSize);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (recovered.getSample (0, i), reference.getSample (0, i)) << i;
        }
}

TEST (QVXSoftClipLimiter, BrickWallLeavesQuietSignalsToTheClipperAlone)
{
    QVXSoftClipLimiter limiter;
    limiter.prepareToPlay (48000.0f, 4096.0f);
    limiter.setMode (QVXSoftClipLimiter::brickWall);

    const auto input = sine (0.25f, 4096);   // -12 dB: below the knee
    auto buffer = input;
    limiter.processBlock (buffer, 4096);

    EXPECT_EQ (limiter.getDynamics().getLeftGain(), 1.0f);
    for (int i = 0; i < 4096; i += 37)
    {
        const auto expected = QVXSoftClipLimiter::softClip (input.getSample (0, i) * 1.0592537f) * 0.9440609f;
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), expected) << i;
    }
}

TEST (QVXSoftClipLimiter, GentleModeBarelyTouchesLowLevelsAndOffTouchesNothing)
{
    for (const int mode : { 0, 2, 7 })
    {
        SCOPED_TRACE (mode);
        QVXSoftClipLimiter limiter;
        limiter.prepareToPlay (44100.0f, 2048.0f);
        limiter.setMode (mode);

        const auto input = sine (0.01f, 2048);
        auto buffer = input;
        limiter.processBlock (buffer, 2048);

        for (int i = 0; i < 2048; ++i)
        {
            const auto tolerance = mode == 2 ? 1.0e-5f : 0.0f;
            ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), tolerance) << i;
        }
    }
}

TEST (QVXSoftClipLimiter, BrickWallPullsALoudSignalDownWithinItsAttack)
{
    QVXSoftClipLimiter limiter;
    limiter.prepareToPlay (48000.0f, 48000.0f);
    limiter.setMode (QVXSoftClipLimiter::brickWall);
    auto buffer = sine (4.0f, 48000);   // +12 dB for one second; the envelope rises over ~100 ms
    limiter.processBlock (buffer, 48000);

    // The slow rise and fast fall keep the envelope below the peaks, so the gain settles above the
    // -12 dB a peak detector would give; the clipper takes the rest.
    EXPECT_LT (limiter.getDynamics().getLeftGain(), 0.6f);
    EXPECT_GT (limiter.getDynamics().getLeftGain(), 0.25f);
    EXPECT_LE (buffer.getMagnitude (0, 24000, 24000), 0.9440609f);
}

TEST (QVXPeakFollower, FloorsTinyEnvelopesSmoothlyToZero)
{
    EXPECT_NEAR (QVXPeakFollower::_floor (1.0e-6f), 6.25e-8f, 1.0e-10f);
    EXPECT_EQ (QVXPeakFollower::_floor (1.0e-39f), 0.0f);
    EXPECT_EQ (QVXPeakFollower::_floor (0.5f), 0.5f);
    EXPECT_NEAR (QVXPeakFollower::_floor (1.6e-5f), 1.6e-5f, 1.0e-11f);   // continuous where the fade ends
}

TEST (QVXPeakFollower, RisesAndFallsWithItsOwnTimes)
{
    QVXPeakFollower follower;
    follower.prepare (48000.0f);
    follower.setMode (QVXPeakFollower::peak);
    follower.setRiseTime (4800.0f);
    follower.setFallTime (1200.0f);
    EXPECT_FLOAT_EQ (follower.getRiseCoefficient(), std::exp (-2.0f / 4800.0f));

    for (int i = 0; i < 4800; ++i)
        follower.processSampleAbs (-1.0f);
    EXPECT_NEAR (follower.getEnvelope(), 1.0f - std::exp (-2.0f), 1.0e-3f);   // rectified, time constant / 2

    for (int i = 0; i < 1200; ++i)
        follower.processSampleAbs (0.0f);
    EXPECT_NEAR (follower.getEnvelope(), (1.0f - std::exp (-2.0f)) * std::exp (-2.0f), 1.0e-3f);

    follower.setFallTime (0.0f);
    follower.processSampleAbs (0.0f);
    EXPECT_EQ (follower.getEnvelope(), 0.0f);   // time 0: follows at once
}

TEST (QVXDynamicsLegacy, CurvesBendThroughTheirKnees)
{
    struct Case { int type; float threshold; float ratio; float width; float low; float high; float slope; float in; float out; };

    for (const auto& c : { Case { 0, 0.0f, 1.0e7f, 6.0f, -6.0f, 6.0f, -0.9999999f, -20.0f, -20.0f },
                           Case { 0, 0.0f, 1.0e7f, 6.0f, -6.0f, 6.0f, -0.9999999f, 20.0f, 0.0f },
                           Case { 0, 0.0f, 1.0e7f, 6.0f, -6.0f, 6.0f, -0.9999999f, 6.0f, 0.0f },       // knee meets the line
                           Case { 0, 0.0f, 1.0e7f, 6.0f, -6.0f, 6.0f, -0.9999999f, -6.0f, -6.0f },
                           Case { 0, 12.0f, 4.0f, 12.0f, 0.0f, 24.0f, -0.75f, 36.0f, 18.0f },
                           Case { 1, -10.0f, 1.0f, 0.0f, -10.0f, -10.0f, 0.0f, 5.0f, -10.0f },
                           Case { 3, -40.0f, 2.0f, 0.0f, -40.0f, -40.0f, 0.0f, -50.0f, -60.0f },
                           Case { 2, -20.0f, 2.0f, 0.0f, -20.0f, -20.0f, 0.0f, -60.0f, -54.0f },   // held to +6 dB
                           Case { 9, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.in << " dB");
        QVXDynamicsLegacy dynamics;
        QVXDynamicsLegacy::Settings settings;
        settings.curveType = c.type;
        settings.threshold = c.threshold;
        settings.ratio = c.ratio;
        settings.kneeHalfWidth = c.width;
        settings.kneeLow = c.low;
        settings.kneeHigh = c.high;
        settings.slope = c.slope;
        dynamics.setSettings (settings);
        EXPECT_NEAR (dynamics.calcCurve (c.in), c.out, 1.0e-4f);
    }
}

TEST (QVXDynamicsLegacy, GainAroundTheKneeIsTheCurvesGainExactly)
{
    // Followers that track |x| at once, so each sample's level is its own; levels just below, at
    // and above the knee's lower edge, where the gain stops being exactly 1, for both limiter
    // settings and the curve types without a plain region below the knee.
    struct Case { int type; float low; float high; float width; float threshold; float ratio; float slope; };
    for (const auto& c : { Case { 0, -6.0f, 6.0f, 6.0f, 0.0f, 1.0e7f, -0.9999999f },
                           Case { 0, 0.0f, 24.0f, 12.0f, 12.0f, 4.0f, -0.75f },
                           Case { 1, -10.0f, -4.0f, 3.0f, -7.0f, 1.0f, -0.5f },
                           Case { 3, -40.0f, -40.0f, 0.0f, -40.0f, 2.0f, 0.0f } })
    {
        QVXDynamicsLegacy dynamics;
        QVXDynamicsLegacy::Settings settings;
        settings.curveType = c.type;
        settings.kneeLow = c.low;
        settings.kneeHigh = c.high;
        settings.kneeHalfWidth = c.width;
        settings.threshold = c.threshold;
        settings.ratio = c.ratio;
        settings.slope = c.slope;
        dynamics.setSettings (settings);
        for (int channel = 0; channel < 2; ++channel)
        {
            dynamics.getFollower (channel).setMode (QVXPeakFollower::peak);
            dynamics.getFollower (channel).setRiseTime (0.0f);
            dynamics.getFollower (channel).setFallTime (0.0f);
        }

        for (float db = c.low - 0.3f; db < c.low + 0.3f; db += 0.01f)
        {
            SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << db << " dB");
            const float amplitude = std::pow (10.0f, db * 0.05f);
            float left = amplitude, right = -0.5f * amplitude;
            dynamics.processSample (left, right);

            const auto expectedGain = [&] (float x)
            {
                const float level = std::max (20.0f * std::log10 (std::abs (x)), -100.0f);
                return std::pow (10.0f, (dynamics.calcCurve (level) - level) * 0.05f);
            };
            EXPECT_EQ (left, amplitude * expectedGain (amplitude));
            EXPECT_EQ (right, -0.5f * amplitude * expectedGain (-0.5f * amplitude));
        }
    }
}

TEST (QVXDynamicsLegacy, BlockRunsExactlyAsSampleBySample)
{
    // The limiter's brick-wall settings on noise whose level swells through the knee and back, so
    // blocks start and end on both sides of it; every follower mode, with and without a right
    // channel, and blocks of several lengths.
    struct Case { int mode; bool withRight; };
    for (const auto c : { Case { QVXPeakFollower::peak, true }, Case { QVXPeakFollower::peakAlt, true },
                          Case { QVXPeakFollower::peak, false }, Case { QVXPeakFollower::decayingHold, true },
                          Case { QVXPeakFollower::smoothedHold, false } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << (c.withRight ? " stereo" : " left only"));
        QVXDynamicsLegacy block, single;
        QVXDynamicsLegacy::Settings settings;
        settings.threshold = -0.0f;
        settings.ratio = 1.0e7f;
        settings.kneeHalfWidth = 6.0f;
        settings.kneeLow = -6.0f;
        settings.kneeHigh = 6.0f;
        settings.slope = -0.9999999f;

        for (auto* dynamics : { &block, &single })
        {
            dynamics->setSettings (settings);
            for (int channel = 0; channel < 2; ++channel)
            {
                auto& follower = dynamics->getFollower (channel);
                follower.prepare (48000.0f);
                follower.setMode (c.mode);
                follower.setRiseTime (48.0f);
                follower.setFallTime (12.0f);
            }
        }

        std::mt19937 random (17);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        int n = 0;

        for (const int length : { 256, 1, 37, 512, 0, 300, 256 })
        {
            std::vector<float> left ((size_t) length), right ((size_t) length);
            for (int i = 0; i < length; ++i, ++n)
            {
                const float level = 1.2f * (1.0f - std::cos ((float) n * 0.004f));
                left[(size_t) i] = level * unit (random);
                right[(size_t) i] = 0.5f * level * unit (random);
            }

            auto expectedLeft = left, expectedRight = right;
            float silence = 0.0f;
            for (int i = 0; i < length; ++i)
                single.processSample (expectedLeft[(size_t) i], c.withRight ? expectedRight[(size_t) i] : silence);

            block.processBlock (left.data(), c.withRight ? right.data() : nullptr, length);

            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << "sample " << i << " of " << length;
                ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << "sample " << i << " of " << length;
            }

            EXPECT_EQ (block.getLeftGain(), single.getLeftGain());
            EXPECT_EQ (block.getRightGain(), single.getRightGain());
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (block.getFollower (channel).getEnvelope(), single.getFollower (channel).getEnvelope());
        }
    }
}
