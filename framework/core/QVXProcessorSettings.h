#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

class QVXProcessorInterface;

/** The settings of the processor itself, saved with the host's project as the state section
    "Global_Properties": how many 2x oversampling stages surround the graph ("OversamplingFactor",
    0 to 2) and which internal block size the graph runs at ("InternalBlockSize", index into 8, 16,
    32, 64, 128, 256; any other value means 256). Also names the host the plug-in runs in.

    The tree belongs to whoever writes it (the message thread, or a host thread restoring a state);
    the audio thread never reads it. Every write is mirrored into atomics by the writing thread, and
    the owner is told at once through onSettingsChanged so that it re-prepares off the audio thread.
    The two change flags are raised by the state loader for each value that changes and cleared by
    the processor once the change has been applied. */
class QVXProcessorSettings : private juce::ValueTree::Listener
{
public:
    inline static const juce::Identifier OVERSAMPLE_FACTOR_PROPERTY { "OversamplingFactor" };
    inline static const juce::Identifier INTERNAL_BLOCK_SIZE { "InternalBlockSize" };

    static constexpr int defaultOversamplingFactor = 0;
    static constexpr int defaultInternalBlockSize = 5;

    /** Creates the tree "Global_Properties" holding both settings at their defaults. */
    explicit QVXProcessorSettings (QVXProcessorInterface* processorInterface);
    ~QVXProcessorSettings() override;

    /** The settings tree; saved and restored as the section "Global_Properties". */
    juce::ValueTree& getSettingsTree() noexcept { return settingsTree; }

    /** Any thread. The mirrored settings, as last written to the tree. */
    int getOversamplingFactor() const noexcept { return oversamplingFactor.load (std::memory_order_acquire); }
    int getInternalBlockSize() const noexcept { return internalBlockSize.load (std::memory_order_acquire); }

    /** The state loader raises these when it changes the matching value. Any thread. They only record
        that a loaded state changed a setting (a prepare or the next block clears them): the change
        itself re-prepares the processor at once, on the writer's thread, through onSettingsChanged. */
    void markOversamplingChanged() noexcept { oversamplingChanged.store (true, std::memory_order_release); }
    void markBlockSizeChanged() noexcept { blockSizeChanged.store (true, std::memory_order_release); }

    /** The host application's name: JUCE's description of a host it recognises, otherwise
        "Unknown - " followed by the host executable's name without extension. Any thread. */
    juce::String getHostTypeString() const;

    /** Called on the writing thread after either setting changed in the tree (the atomics already
        hold the new values), or once at the end of a change batch in which something changed. Set by
        the owner before any other thread can write; cleared before the owner goes away. */
    std::function<void()> onSettingsChanged;

    /** The writing thread. While one lives, changes are mirrored at once but onSettingsChanged is
        called only once, when the outermost batch ends: a state that changes both settings
        re-prepares the processor once, not once per setting. */
    class ScopedChangeBatch
    {
    public:
        explicit ScopedChangeBatch (QVXProcessorSettings& settingsToHold) noexcept;
        ~ScopedChangeBatch();

    private:
        QVXProcessorSettings& settings;
        JUCE_DECLARE_NON_COPYABLE (ScopedChangeBatch)
    };

    QVXProcessorInterface* const processorInterface;
    juce::ValueTree settingsTree { "Global_Properties" };

    std::atomic<bool> oversamplingChanged { false };
    std::atomic<bool> blockSizeChanged { false };
    /** The session's tempo scale "GLOBAL_BPM_SCALAR" as last seen by the audio thread; -1 before the
        first block. */
    std::atomic<float> cachedTempoScale { -1.0f };

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void _mirrorSettings() noexcept;
    void _tellOwner();

    // The writing thread's own: how many batches are open, and whether a change waits for their end.
    int openBatches = 0;
    bool changedInBatch = false;

    std::atomic<int> oversamplingFactor { defaultOversamplingFactor };
    std::atomic<int> internalBlockSize { defaultInternalBlockSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorSettings)
};
