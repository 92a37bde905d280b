#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>

class QVXInMemorySample;

/** Loops an audio file as the processor's input, so a developer hears the effect without a host.

    Acts only in the standalone wrapper; in every other wrapper it holds no sample, listens to nothing
    and never touches the audio. Two per-machine settings (QVXDeveloperSettingIDs) drive it: the
    developer feature PLAY_STANDALONE_TEST_SAMPLE_ID (playback on or off) and
    STANDALONE_TEST_SAMPLE_PATH_ID (the file's absolute path); a change of either in the global settings tree takes effect at once.
    A file that does not load (damaged, unknown kind, too long) is logged at WARN with the reason and
    leaves no sample playing. The sample plays only at the device's rate: one whose conversion to it
    would hold more than QVXSampleBase::maxSampleValues samples is logged at WARN with the reason and
    stays silent, the host's input passing through, until a prepare at a rate it converts to.

    Threads: the file named by the settings is read at construction and on every path change (the
    message thread), never by prepare, which only converts the sample in memory to the new rate. A new
    sample is loaded outside any lock and swapped in under the processor's callback lock, which the
    audio thread holds for the whole block; prepare runs while the processor keeps the audio thread
    out of the block, and a mutex the audio thread never takes orders it against the swap. The
    playback position is one counter for the whole process, so every instance resumes where the last
    one stopped. */
class QVXProcessorTestAudio : public QVXProcessorAccess,
                              private juce::ValueTree::Listener
{
public:
    /** Message thread. Needs the instance's format manager and global settings to exist. In the
        standalone wrapper it loads the file the settings name, at the file's own rate. */
    explicit QVXProcessorTestAudio (QVXProcessorInterface* processorInterface);
    ~QVXProcessorTestAudio() override;

    /** The preparing thread, no block running: takes the host rate, reads the feature and converts the
        present sample to the rate, logging why at WARN when it cannot. Reads nothing from disk. */
    void prepare (double sampleRate);

    /** Audio thread, under the callback lock: when playing, and the sample is at the prepared rate,
        overwrites channels 0 and 1 of the buffer (all its samples) with the looped sample. */
    void _generateSimpleSample (juce::AudioBuffer<float>& buffer) noexcept;

    bool isStandalone() const noexcept { return standalone; }
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }
    /** The present sample (null outside the standalone wrapper). Under the callback lock. */
    const QVXInMemorySample* getSample() const noexcept { return sample.get(); }

    /** The process-wide playback position in frames. */
    static int getPlaybackPosition() noexcept { return mPlaybackPosition.load (std::memory_order_relaxed); }
    /** Puts the process-wide position back to frame 0, as at process start. */
    static void resetPlaybackPosition() noexcept { mPlaybackPosition.store (0, std::memory_order_relaxed); }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    static bool isLoadablePath (const juce::String& path);

    // Shared by every instance of the process; relaxed, since only blocks read and write it.
    inline static std::atomic<int> mPlaybackPosition { 0 };

    const bool standalone;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> playing { false };
    std::unique_ptr<QVXInMemorySample> sample;
    std::mutex conversionLock;   // prepare against a path change; never the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorTestAudio)
};
