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
    auto fallen = ones (1920);
    fade.process (fallen, 1920);
    ASSERT_TRUE (fade.isFadedOut());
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

TEST (QVXFunctionalFadeOutTest, AFadeThatInterruptsAnotherGoesOnFromTheGainItReachedWithoutAJump)
{
    // Two loads in quick succession: the second fade-out begins while the first fade-in rises, and a
    // fade-in may begin while a fade-out falls (its wait ran out). Neither turns back to full gain or
    // to silence: the level goes on from where it stands, one fade step at a time.
    QVXFunctionalFadeOut fade;
    fade.prepareToPlay (44100.0f, 64.0f);
    fade.setLatency (10);
    const auto step = 1.0f / 1764.0f;

    fade.startFadeOut();
    auto fallen = ones (1764);
    fade.process (fallen, 1764);
    ASSERT_TRUE (fade.isFadedOut());
    fade.startFadeIn();

    auto rising = ones (500);
    fade.process (rising, 500);
    const auto reached = rising.getSample (0, 499);
    ASSERT_NEAR (reached, 489.0f * step, 1.0e-6f);

    ASSERT_TRUE (fade.startFadeOut());
    auto falling = ones (300);
    fade.process (falling, 300);
    EXPECT_NEAR (falling.getSample (0, 0), reached, 1.5f * step);
    EXPECT_LT (falling.getSample (1, 1), falling.getSample (1, 0));
    EXPECT_NEAR (falling.getSample (0, 299), falling.getSample (0, 0) - 299.0f * step, 1.0e-5f);

    // A second request while it falls changes nothing: it still falls from where it is.
    const auto before = falling.getSample (0, 299);
    ASSERT_TRUE (fade.startFadeOut());
    auto still = ones (2);
    fade.process (still, 2);
    EXPECT_NEAR (still.getSample (0, 0), before - step, 1.5f * step);

    // The fade-in that follows rises from there at once: the graph kept running, so there is no
    // silence in the pipeline to wait for.
    fade.startFadeIn();
    auto back = ones (2);
    fade.process (back, 2);
    EXPECT_NEAR (back.getSample (0, 0), still.getSample (0, 1), 1.5f * step);
    EXPECT_GT (back.getSample (0, 1), back.getSample (0, 0));

    // A fade-out that had not begun to fall, and a fade-in straight after it: no fade at all.
    QVXFunctionalFadeOut untouched;
    untouched.prepareToPlay (44100.0f, 64.0f);
    untouched.startFadeOut();
    untouched.startFadeIn();
    auto level = ones (64);
    untouched.process (level, 64);
    EXPECT_EQ (level.findMinMax (0, 0, 64), juce::Range<float> (1.0f, 1.0f));
    EXPECT_TRUE (untouched.isIdle());
}
