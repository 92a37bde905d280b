/*
 * Checks the gain stage and the dry/wet mixer by running constant signals through them, so that an
 * output sample directly shows the factor applied to it. Smoothing is switched off where an exact
 * level matters and left on where the ramp itself is under test. Ramps advance by one step per
 * sample and carry on across blocks, which the expected values at particular indices rely on. The
 * mixer needs its dry copy taken before the processed block is handed over for mixing.
 */
#include "framework/dsp/QVXDryWet.h"
#include "framework/dsp/QVXGain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::AudioBuffer<float> constantBuffer (int numSamples, float value)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);
        return buffer;
    }
}

TEST (QVXGain, FactorFollowsDecibelsAndFadesToSilenceAtTheBottom)
{
    struct Case { float decibels; float factor; };
    QVXGain gain;

    // Below -48 dB the plain factor is multiplied by (decibels + 60) / 12, so -54 is halved, -59
    // keeps a twelfth and -60 is zero. The tolerance is relative but never below 1.0e-8, which
    // leaves the zero cases a usable margin.
    for (const auto [decibels, factor] : { Case { 0.0f, 1.0f }, Case { -6.0206f, 0.5f }, Case { 12.0f, 3.9810717f },
                                           Case { -48.0f, 0.0039810717f }, Case { -54.0f, 0.0019952623f * 0.5f },
                                           Case { -59.0f, 0.0011220185f / 12.0f }, Case { -60.0f, 0.0f }, Case { -200.0f, 0.0f } })
        EXPECT_NEAR (gain.gainForLevel (decibels), factor, 1.0e-5f * std::max (factor, 1.0e-3f)) << decibels << " dB";
}

TEST (QVXGain, HeldLevelAppliesItsFactorExactly)
{
    for (const float decibels : { -60.0f, -54.0f, -6.0f, 6.0f })
    {
        SCOPED_TRACE (decibels);
        QVXGain gain;
        gain.prepareToPlay (48000.0f, 256.0f);
        // Has to come before the level is set, so that the new level applies at once instead of
        // starting a ramp.
        gain.setSmoothingEnabled (false);
        gain.setGainDecibels (decibels);
        auto buffer = constantBuffer (256, 0.5f);
        gain.processBlock (buffer);

        EXPECT_FALSE (gain.isRamping());
        // Exact comparison works because a held level costs a single multiplication. The first
        // sample of one channel and the last of the other cover both ends of the block.
        EXPECT_EQ (buffer.getSample (0, 0), 0.5f * gain.gainForLevel (decibels));
        EXPECT_EQ (buffer.getSample (1, 255), 0.5f * gain.gainForLevel (decibels));
    }
}

TEST (QVXGain, FirstSettingRampsFromOneDecibelThenReturnsToTheVectorPath)
{
    QVXGain gain;
    gain.prepareToPlay (44100.0f, 512.0f);
    gain.setGainDecibels (0.0f);
    EXPECT_TRUE (gain.isRamping());

    auto buffer = constantBuffer (512, 1.0f);
    gain.processBlock (buffer);

    // The ramp takes 255 samples at 44.1 kHz and is linear in decibels. Sample 0 is already one
    // step down from 1 dB, sample 253 is still 1/255 dB above the target, and sample 254 lands on
    // it exactly.
    EXPECT_NEAR (buffer.getSample (0, 0), std::pow (10.0f, (1.0f - 1.0f / 255.0f) / 20.0f), 1.0e-5f);
    EXPECT_GT (buffer.getSample (0, 253), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 254), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 511), 1.0f);
    EXPECT_FALSE (gain.isRamping());
}

TEST (QVXGain, FadeToTheBottomEndsInExactSilenceWhateverTheBlockSizes)
{
    std::vector<float> reference;

    for (const int blockSize : { 1, 17, 333, 1024 })
    {
        SCOPED_TRACE (blockSize);
        QVXGain gain;
        gain.prepareToPlay (48000.0f, 1024.0f);
        // Setting 0 dB unsmoothed pins the start of the fade; otherwise it would begin at the
        // initial 1 dB.
        gain.setSmoothingEnabled (false);
        gain.setGainDecibels (0.0f);
        gain.setSmoothingEnabled (true);
        gain.setGainDecibels (-60.0f);

        std::vector<float> output;
        for (int done = 0; done < 1024; done += blockSize)
        {
            // The last block is cut to what remains: blocks of 17 leave 4 samples, blocks of 333
            // leave 25.
            const auto n = std::min (blockSize, 1024 - done);
            auto buffer = constantBuffer (n, 1.0f);
            gain.processBlock (buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }

        // At 48 kHz the ramp is 278 samples long, so index 277 is its last step. At index 270 the
        // level is about -58.5 dB, still audible above the cut-off.
        EXPECT_EQ (output[277], 0.0f);
        EXPECT_EQ (output.back(), 0.0f);
        EXPECT_GT (output[270], 0.0f);
        if (reference.empty())
            reference = output;
        // The run with blocks of 1 becomes the reference, and the others must match it bit for
        // bit, so splitting the signal may not disturb the ramp.
        EXPECT_EQ (output, reference);
    }
}

TEST (QVXGain, ProcessesNoMoreThanTheBufferHoldsAndLeavesOtherChannels)
{
    QVXGain gain;
    gain.prepareToPlay (48000.0f, 64.0f);
    gain.setSmoothingEnabled (false);
    gain.setGainDecibels (-6.0206f);

    juce::AudioBuffer<float> buffer (3, 16);
    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, 16);

    // The requested count is cut to the 16 samples present, and only the first two channels are
    // scaled.
    gain.processBlock (buffer, 1000);
    EXPECT_NEAR (buffer.getSample (1, 15), 0.5f, 1.0e-5f);
    EXPECT_EQ (buffer.getSample (2, 0), 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    gain.processBlock (empty);
}

TEST (QVXDryWet, MixesTheStoredDrySignalWithTheProcessedOne)
{
    struct Case { int curve; float wet; float dryPart; float wetPart; };

    // Curve 0 is linear: a wet share of 0.25 gives 0.3 * 0.75 - 0.7 * 0.25 = 0.05. Curve 1 gives
    // both signals 0.75 at the midpoint, and curve 5 yields the processed signal alone whatever
    // the proportion.
    for (const auto& c : { Case { 0, 0.0f, 1.0f, 0.0f }, Case { 0, 1.0f, 0.0f, 1.0f }, Case { 0, 0.25f, 0.75f, 0.25f },
                           Case { 1, 0.5f, 0.75f, 0.75f }, Case { 1, 0.0f, 1.0f, 0.0f }, Case { 5, 0.3f, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.curve << ", wet " << c.wet);
        QVXDryWet dryWet;
        dryWet.prepareToPlay (48000.0f, 128.0f);
        dryWet.setCurve (c.curve);
        dryWet.setSmoothingEnabled (false);
        dryWet.setWetProportion (c.wet);

        const auto dry = constantBuffer (128, 0.3f);
        dryWet.copyDry (dry, 128);
        auto processed = constantBuffer (128, -0.7f);
        dryWet.processBlock (processed, 128);

        const float expected = 0.3f * c.dryPart + -0.7f * c.wetPart;
        EXPECT_FLOAT_EQ (processed.getSample (0, 0), expected);
        EXPECT_FLOAT_EQ (processed.getSample (1, 127), expected);
    }
}

TEST (QVXDryWet, RampsTheMixAndNeverCopiesBeyondThePreparedBlock)
{
    QVXDryWet dryWet;
    dryWet.prepareToPlay (48000.0f, 64.0f);
    EXPECT_EQ (dryWet.getDryBuffer().getNumSamples(), 64);

    const auto dry = constantBuffer (4096, 1.0f);
    dryWet.copyDry (dry, 4096);          // more than prepared: cut to 64 (ASan would catch an overflow)
    dryWet.setWetProportion (0.0f);      // from 1 after prepare, over 278 samples

    auto processed = constantBuffer (4096, 0.0f);
    dryWet.processBlock (processed, 4096);
    // Dry is 1 and processed is 0, so the output equals the dry share, which is 1/278 after the
    // first step.
    EXPECT_NEAR (processed.getSample (0, 0), 1.0f / 278.0f, 1.0e-6f);
    EXPECT_EQ (processed.getSample (0, 64), 0.0f);   // beyond the dry copy nothing was mixed
    // Only the 64 mixed samples advance the ramp, not the 4096 asked for, leaving the mix near
    // 0.77.
    EXPECT_NEAR (dryWet.getPresentMix(), 1.0f - 64.0f / 278.0f, 1.0e-5f);
}
