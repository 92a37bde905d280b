// The phaser as a host hears it at every oversampling factor: the synced LFO on the song's position.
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
    // Starts and loop targets a quarter-cycle apart from where a rate in the wrong samples puts them.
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
