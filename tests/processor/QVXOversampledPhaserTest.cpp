// The phaser as a host hears it at every oversampling factor: the synced LFO on the song's position
// and the limiter's ceiling after the downsampler.
#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXMappingHelpers.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

#include <cmath>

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
