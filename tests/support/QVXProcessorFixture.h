#pragma once

#include "framework/core/QVXProcessorSettings.h"
#include "product/TovrenAudioProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** A play head whose position the test sets between blocks. */
class QVXTestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set (bool playing, juce::int64 timeInSamples, double bpm = 120.0)
    {
        info = PositionInfo();
        info.setIsPlaying (playing);
        info.setTimeInSamples (timeInSamples);
        info.setBpm (bpm);
    }

    PositionInfo info;
};

/** A fresh support folder, and a processor built and destroyed on the test's message thread. The
    test thread plays the host's audio thread: hostBlock() honours suspension as the wrappers do. */
class QVXProcessorFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Builds (another) processor on the message thread. */
    std::unique_ptr<TovrenAudioProcessor> makeProcessor();
    void destroyOnMessageThread (std::unique_ptr<TovrenAudioProcessor>& toDestroy);

    /** What a wrapper does per block: an empty MIDI buffer with the VST3 wrapper's room, then under the
        callback lock silence while suspended, else process. */
    static void hostBlock (TovrenAudioProcessor& target, juce::AudioBuffer<float>& buffer);

    /** Renders input through the processor in blocks of the given sizes (cycled). */
    static juce::AudioBuffer<float> render (TovrenAudioProcessor& target, const juce::AudioBuffer<float>& input,
                                            const std::vector<int>& blockSizes);

    /** Stereo noise (fixed seed) at the given amplitude. */
    static juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude = 0.5f, int seed = 1234);

    void setSetting (const juce::Identifier& id, int value);

    std::unique_ptr<QVXTemporarySupportFolder> supportFolder;
    std::unique_ptr<TovrenAudioProcessor> processor;
};
