// The phaser as a host hears it at every oversampling factor: the synced LFO on the song's position
// and the limiter's ceiling after the downsampler.
#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/dsp/QVXSampleGuard.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXMappingHelpers.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

#include <cmath>
#include <limits>

namespace
{
using Slot = QVXTovrenNodeInfo::ParameterSlot;

constexpr double sampleRate = 48000.0;
constexpr int hostBlockSize = 512;

/** Sets a parameter in its present mapping's units, on the message thread, as a control does. */
void setMapped (TovrenAudioProcessor& target, int slot, float mapped)
{
    QVXTestMessageThread::get().run ([&]
    {
        auto* parameter = target.getParameterManagerInterface()->getParameterForID (slot);
        parameter->setValueNotifyingHost ((float) parameter->getCurrentMapping().range.convertTo0to1 ((double) mapped));
    });
}

void setNodeProperty (TovrenAudioProcessor& target, const juce::Identifier& id, const juce::var& value)
{
    QVXTestMessageThread::get().run ([&]
    {
        target.getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree().setProperty (id, value, nullptr);
    });
}

/** The oversampling setting (0 = 1x, 1 = 2x, 2 = 4x), then a prepare at 48 kHz, 512-sample blocks. */
void prepareWithOversampling (TovrenAudioProcessor& target, int stages)
{
    QVXTestMessageThread::get().run ([&]
    {
        target.getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY,
                                                                      stages, nullptr);
    });
    target.prepareToPlay (sampleRate, hostBlockSize);
    ASSERT_EQ (target.getOversamplingFactor(), 1 << stages);
}

float relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double difference = 0.0, reference = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double d = (double) a.getSample (channel, i) - (double) b.getSample (channel, i);
            difference += d * d;
            reference += (double) a.getSample (channel, i) * (double) a.getSample (channel, i);
        }
    return (float) std::sqrt (difference / reference);
}

/** With the limiter on no sample passes the ceiling of 0.999; with it off the overshoot passes
    unclamped. */
void expectCeilingOnlyWhileLimiting (float peak, bool limiterOn)
{
    if (limiterOn)
        EXPECT_LE (peak, 0.999f);
    else
        EXPECT_GT (peak, 0.999f);
}
} // namespace

//==============================================================================
class QVXSyncedLfoTest : public QVXProcessorFixture
{
protected:
    static constexpr int second = (int) sampleRate;
    // Long enough for the oversampling filters, the stages and the parameter ramps to forget how a
    // run began; short against the LFO's 4 s cycle.
    static constexpr int settling = second / 4;
    static constexpr int passage = second / 2;

    /** A fresh instance with Sync on at 2 Bar (4 s at 120 BPM) and full Mod Depth. */
    std::unique_ptr<TovrenAudioProcessor> makeSyncedInstance (int stages)
    {
        auto made = makeProcessor();
        auto* rate = made->getParameterManagerInterface()->getParameterForID (Slot::ModRate);
        EXPECT_GT (rate->currentMappingIndex.load(), 0);   // Sync is on in a new instance
        setMapped (*made, Slot::ModRate, (float) QVXTimeDivisionInverted::d2Bar);
        setMapped (*made, Slot::ModDepth, 1.0f);
        prepareWithOversampling (*made, stages);
        made->setPlayHead (&playHead);
        return made;
    }

    /** Plays the song from `from` for `length` host samples, the play head on the song's position,
        and returns what came out. */
    juce::AudioBuffer<float> play (TovrenAudioProcessor& target, int from, int length)
    {
        juce::AudioBuffer<float> output (2, length);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, 0, song, channel, from, length);

        for (int start = 0; start < length; start += hostBlockSize)
        {
            const auto count = juce::jmin (hostBlockSize, length - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, count);
            playHead.set (true, from + start);
            hostBlock (target, block);
        }
        return output;
    }

    static juce::AudioBuffer<float> tail (const juce::AudioBuffer<float>& run, int from)
    {
        juce::AudioBuffer<float> part (2, run.getNumSamples() - from);
        for (int channel = 0; channel < 2; ++channel)
            part.copyFrom (channel, 0, run, channel, from, part.getNumSamples());
        return part;
    }

    static juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& run, int from, int length)
    {
        juce::AudioBuffer<float> part (2, length);
        for (int channel = 0; channel < 2; ++channel)
            part.copyFrom (channel, 0, run, channel, from, length);
        return part;
    }

    const juce::AudioBuffer<float> song = makeNoise (2 * second, 0.25f, 77);
    QVXTestPlayHead playHead;
};

TEST_F (QVXSyncedLfoTest, PhaseFollowsTheSongPositionAtEveryOversamplingFactor)
{
    // A start and a loop target away from the cycle's start (phases 0.3125 and 0.125): a position
    // read in other samples than the period's lands elsewhere in the cycle.
    constexpr int lateStart = second + second / 4;
    constexpr int loopTarget = second / 2;

    for (const auto stages : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << (1 << stages) << "x");

        // The reference: the song from 0, then a loop back to loopTarget.
        auto fromZero = makeSyncedInstance (stages);
        const auto reference = play (*fromZero, 0, 2 * second);
        const auto looped = play (*fromZero, loopTarget, settling + passage);

        auto late = makeSyncedInstance (stages);
        const auto startedLate = play (*late, lateStart, settling + passage);
        auto lateAgain = makeSyncedInstance (stages);
        const auto startedLateAgain = play (*lateAgain, lateStart, settling + passage);

        EXPECT_LT (relativeDifference (slice (reference, lateStart + settling, passage), tail (startedLate, settling)), 0.005f)
            << "started at " << lateStart;
        EXPECT_LT (relativeDifference (slice (reference, loopTarget + settling, passage), tail (looped, settling)), 0.005f)
            << "looped back to " << loopTarget;
        // Nothing but the position decides: two fresh runs of one passage are the same.
        EXPECT_EQ (relativeDifference (startedLate, startedLateAgain), 0.0f);

        for (auto* instance : { &fromZero, &late, &lateAgain })
        {
            (*instance)->setPlayHead (nullptr);
            destroyOnMessageThread (*instance);
        }
    }
}

//==============================================================================
class QVXLimiterCeilingTest : public QVXProcessorFixture
{
protected:
    /** Full feedback, 24 notches in the given phaser mode, the limiter mode as the button writes it. */
    std::unique_ptr<TovrenAudioProcessor> makeDrivenInstance (int stages, int phaserMode, int limiterMode)
    {
        auto made = makeProcessor();
        setMapped (*made, Slot::Feedback, 0.999f);   // the top of its range
        setNodeProperty (*made, QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 24);
        setNodeProperty (*made, QVXTovrenNodeInfo::PhaserModePropertyIdentifier, phaserMode);
        setNodeProperty (*made, QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, limiterMode);
        prepareWithOversampling (*made, stages);
        return made;
    }

    /** The peak of a +12 dBFS, 110 Hz square through the instance. */
    static float peakOfLoudSquare (TovrenAudioProcessor& target)
    {
        const auto amplitude = juce::Decibels::decibelsToGain (12.0f);
        juce::AudioBuffer<float> square (2, (int) sampleRate / 2);
        for (int i = 0; i < square.getNumSamples(); ++i)
        {
            const auto high = std::fmod ((double) i * 110.0 / sampleRate, 1.0) < 0.5;
            square.setSample (0, i, high ? amplitude : -amplitude);
            square.setSample (1, i, high ? amplitude : -amplitude);
        }
        const auto output = render (target, square, { hostBlockSize });
        return juce::jmax (output.getMagnitude (0, 0, output.getNumSamples()), output.getMagnitude (1, 0, output.getNumSamples()));
    }
};

TEST_F (QVXLimiterCeilingTest, LimiterHoldsItsCeilingAfterTheDownsamplerAndOffClampsNothing)
{
    // Classic and Disperse overshoot most after the downsampler at full feedback with 24 notches.
    for (const auto phaserMode : { 0, 6 })
        for (const auto limiterMode : { 0, 1, 2 })
            for (const auto stages : { 0, 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << "phaser mode " << phaserMode << ", limiter " << limiterMode << ", "
                                                 << (1 << stages) << "x");
                auto instance = makeDrivenInstance (stages, phaserMode, limiterMode);
                const auto peak = peakOfLoudSquare (*instance);

                expectCeilingOnlyWhileLimiting (peak, limiterMode != 0);

                destroyOnMessageThread (instance);
            }
}

TEST_F (QVXLimiterCeilingTest, RestoredStateSwitchesTheCeilingAsItsLimiterModeSays)
{
    // A state saved with the limiter on, one with it off; each restored into an instance set the
    // other way, at 2x.
    for (const auto savedMode : { 1, 0 })
    {
        SCOPED_TRACE (testing::Message() << "saved limiter mode " << savedMode);
        auto source = makeDrivenInstance (1, 6, savedMode);
        juce::MemoryBlock state;
        QVXTestMessageThread::get().run ([&] { source->getStateInformation (state); });
        destroyOnMessageThread (source);

        auto target = makeDrivenInstance (1, 6, savedMode == 0 ? 1 : 0);
        QVXTestMessageThread::get().run ([&] { target->setStateInformation (state.getData(), (int) state.getSize()); });
        const auto peak = peakOfLoudSquare (*target);

        expectCeilingOnlyWhileLimiting (peak, savedMode != 0);

        destroyOnMessageThread (target);
    }
}

//==============================================================================
class QVXBadInputSampleTest : public QVXProcessorFixture
{
protected:
    static constexpr int millisecond = (int) sampleRate / 1000;
    // The bad sample lands early in a host block, and so early in the graph's first piece of it,
    // where a silenced rest of the piece would be longest; 70 ms follow it.
    static constexpr int badAt = 3 * hostBlockSize + 10;
    static constexpr int length = 10 * hostBlockSize;

    /** A listener's test tone: a 220 Hz sine at -6 dBFS. */
    static juce::AudioBuffer<float> sine()
    {
        juce::AudioBuffer<float> audio (2, length);
        for (int i = 0; i < length; ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));
        return audio;
    }

    /** A fresh instance at the oversampling given, at the defaults or at Feedback 0.99 with 24 notches. */
    std::unique_ptr<TovrenAudioProcessor> makeInstance (int stages, bool highFeedback)
    {
        auto made = makeProcessor();
        if (highFeedback)
        {
            setMapped (*made, Slot::Feedback, 0.99f);
            setNodeProperty (*made, QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 24);
        }
        prepareWithOversampling (*made, stages);
        return made;
    }

    juce::AudioBuffer<float> play (int stages, bool highFeedback, const juce::AudioBuffer<float>& input)
    {
        auto instance = makeInstance (stages, highFeedback);
        auto output = render (*instance, input, { hostBlockSize });
        destroyOnMessageThread (instance);
        return output;
    }

    /** The longest run of samples, in any channel, below -60 dBFS within [from, length). */
    static int longestSilence (const juce::AudioBuffer<float>& audio, int from)
    {
        int longest = 0;
        for (int channel = 0; channel < 2; ++channel)
        {
            int run = 0;
            for (int i = from; i < length; ++i)
            {
                run = std::abs (audio.getSample (channel, i)) < 0.001f ? run + 1 : 0;
                longest = juce::jmax (longest, run);
            }
        }
        return longest;
    }

    /** The largest difference between neighbouring samples, in any channel, within [from, length). */
    static float largestStep (const juce::AudioBuffer<float>& audio, int from)
    {
        float largest = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = from + 1; i < length; ++i)
                largest = juce::jmax (largest, std::abs (audio.getSample (channel, i) - audio.getSample (channel, i - 1)));
        return largest;
    }

    static float peak (const juce::AudioBuffer<float>& audio, int from)
    {
        return juce::jmax (audio.getMagnitude (0, from, length - from), audio.getMagnitude (1, from, length - from));
    }

    static bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (channel, i)))
                    return false;
        return true;
    }
};

TEST_F (QVXBadInputSampleTest, OneBadSampleCostsAboutThatSampleAndABadBlockAboutThatBlockAtEveryFactor)
{
    const auto input = sine();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // One sample in the left channel; a whole host block of NaN in both.
    struct Case { const char* name; float value; int count; };
    const Case cases[] = { { "NaN", std::numeric_limits<float>::quiet_NaN(), 1 }, { "+Inf", infinity, 1 },
                           { "-Inf", -infinity, 1 }, { "1e30", 1.0e30f, 1 }, { "-1e30", -1.0e30f, 1 },
                           { "a block of NaN", std::numeric_limits<float>::quiet_NaN(), hostBlockSize } };

    for (const auto stages : { 0, 1, 2 })
        for (const auto highFeedback : { false, true })
        {
            const auto undisturbed = play (stages, highFeedback, input);

            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << c.name << ", " << (1 << stages) << "x, "
                                                 << (highFeedback ? "Feedback 0.99 with 24 notches" : "the defaults"));
                auto disturbed = input;
                const int first = c.count == 1 ? badAt : badAt - 10;
                for (int i = first; i < first + c.count; ++i)
                    for (int channel = 0; channel < (c.count == 1 ? 1 : 2); ++channel)
                        disturbed.setSample (channel, i, c.value);

                const auto output = play (stages, highFeedback, disturbed);
                ASSERT_TRUE (allFinite (output));

                // A single sample: nothing after it may tell, nor can a burst last 50 ms. A block:
                // sound again 20 ms after it.
                const int from = c.count == 1 ? first : first + c.count + 20 * millisecond;
                const int peakFrom = c.count == 1 ? from + 50 * millisecond : from;
                ASSERT_LE (longestSilence (undisturbed, from), millisecond);   // the reference itself never pauses
                EXPECT_LE (longestSilence (output, from), millisecond);
                EXPECT_LE (peak (output, peakFrom), 2.0f * peak (undisturbed, peakFrom));
                if (c.count == 1)
                {
                    EXPECT_LE (largestStep (output, from), 3.0f * largestStep (undisturbed, from))
                        << "steady step " << largestStep (undisturbed, from);
                }
            }
        }
}

TEST_F (QVXBadInputSampleTest, ARunOfBadSamplesFadesTheLastGoodSampleOutOverTwoMilliseconds)
{
    // Only the dry signal, a constant 0.5, then 10 ms of NaN in both channels: what comes out is the
    // stand-in the guard made of the last good sample, through the oversampling filters. It falls
    // to 1/e of that sample within QVXSampleGuard::holdFadeSeconds; dropping to silence at once
    // would be a click, holding it a constant offset.
    constexpr int run = 10 * millisecond;
    constexpr int timeConstant = (int) (QVXSampleGuard::holdFadeSeconds * sampleRate);
    constexpr float level = 0.5f;
    juce::AudioBuffer<float> input (2, length);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            input.setSample (channel, i, i >= badAt && i < badAt + run ? std::numeric_limits<float>::quiet_NaN() : level);

    for (const auto stages : { 0, 1, 2 })
    {
        auto instance = makeProcessor();
        setMapped (*instance, Slot::DryWet, 0.0f);
        prepareWithOversampling (*instance, stages);
        const auto output = render (*instance, input, { hostBlockSize });
        destroyOnMessageThread (instance);
        ASSERT_TRUE (allFinite (output));

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (testing::Message() << (1 << stages) << "x, channel " << channel);
            // Where the output leaves the level (1 % down) and where it has fallen to 1/e of it.
            const auto firstBelow = [&] (float threshold, int from)
            {
                for (int i = from; i < length; ++i)
                    if (output.getSample (channel, i) < threshold)
                        return i;
                return length;
            };
            ASSERT_NEAR (output.getSample (channel, badAt - 1), level, 0.01f);   // the dry signal, steady
            const int leaves = firstBelow (0.99f * level, badAt);
            const int falls = firstBelow (level / juce::MathConstants<float>::euler, leaves);
            ASSERT_LT (falls, badAt + run);
            EXPECT_NEAR (falls - leaves, timeConstant, timeConstant / 4) << "left the level at " << leaves - badAt;
        }
    }
}
