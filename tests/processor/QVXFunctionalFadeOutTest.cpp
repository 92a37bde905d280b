#include "framework/processor/QVXFunctionalFadeOut.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> ones (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, numSamples);
    return buffer;
}
} // namespace

TEST (QVXFunctionalFadeOutTest, FadeLengthIsFortyMillisecondsTruncated)
{
    for (const auto& [rate, length] : { std::pair { 44100.0f, 1764 }, { 48000.0f, 1920 }, { 96000.0f, 3840 } })
    {
        QVXFunctionalFadeOut fade;
        fade.prepareToPlay (rate, 512.0f);
        EXPECT_EQ (fade.getFadeLengthInSamples(), length) << rate;
    }
}

TEST (QVXFunctionalFadeOutTest, FadeOutFallsLinearlyAndEndsInTheFourthBlockOf512)
{
    QVXFunctionalFadeOut fade;
    fade.prepareToPlay (44100.0f, 512.0f);
    ASSERT_TRUE (fade.startFadeOut());

    auto signal = ones (4 * 512);
    int finishedInBlock = -1;

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> piece (signal.getArrayOfWritePointers(), 2, block * 512, 512);
        fade.process (piece, 512);

        if (fade.hasFinishedFadeOut() && finishedInBlock < 0)
            finishedInBlock = block;
    }

    EXPECT_EQ (finishedInBlock, 3);
    EXPECT_FLOAT_EQ (signal.getSample (0, 0), 1.0f);
    EXPECT_NEAR (signal.getSample (1, 882), 0.5f, 1.0e-6f);
    EXPECT_NEAR (signal.getSample (0, 1763), 1.0f / 1764.0f, 1.0e-6f);
    EXPECT_EQ (signal.getSample (0, 1764), 0.0f);   // the 1765th sample is silent
    EXPECT_EQ (signal.getMagnitude (1764, 4 * 512 - 1764), 0.0f);
    EXPECT_TRUE (fade.isFadedOut());
    EXPECT_FALSE (fade.startFadeOut());   // already silent: nothing restarts
}

TEST (QVXFunctionalFadeOutTest, FadeInWaitsForTheLatencyThenRises)
{
    QVXFunctionalFadeOut fade;
    fade.prepareToPlay (48000.0f, 4096.0f);
    fade.setLatency (100);
    fade.startFadeOut();
    fade.startFadeIn();

    auto signal = ones (100 + 1920 + 50);
    fade.process (signal, signal.getNumSamples());

    EXPECT_EQ (signal.getMagnitude (0, 100), 0.0f);
    EXPECT_EQ (signal.getSample (0, 100), 0.0f);
    EXPECT_NEAR (signal.getSample (1, 100 + 960), 0.5f, 1.0e-6f);
    EXPECT_NEAR (signal.getSample (0, 100 + 1919), 1919.0f / 1920.0f, 1.0e-6f);
    EXPECT_EQ (signal.getSample (0, 100 + 1920), 1.0f);
    EXPECT_TRUE (fade.isIdle());
}

TEST (QVXFunctionalFadeOutTest, FadeInOnAnIdleUnitChangesNothing)
{
    QVXFunctionalFadeOut fade;
    fade.prepareToPlay (44100.0f, 64.0f);
    fade.startFadeIn();

    auto signal = ones (64);
    fade.process (signal, 64);

    EXPECT_EQ (signal.findMinMax (0, 0, 64), juce::Range<float> (1.0f, 1.0f));
    EXPECT_TRUE (fade.isIdle());
}

TEST (QVXFunctionalFadeOutTest, FadeOutDuringAFadeInRestartsFromFullGain)
{
    QVXFunctionalFadeOut fade;
    fade.prepareToPlay (44100.0f, 64.0f);
    fade.startFadeOut();
    fade.startFadeIn();

    auto rising = ones (64);
    fade.process (rising, 64);
    ASSERT_LT (rising.getSample (0, 63), 0.1f);

    ASSERT_TRUE (fade.startFadeOut());
    auto falling = ones (2);
    fade.process (falling, 2);
    EXPECT_EQ (falling.getSample (0, 0), 1.0f);
    EXPECT_NEAR (falling.getSample (0, 1), 1.0f - 1.0f / 1764.0f, 1.0e-6f);
}
