#pragma once

#include "framework/dsp/QVXFrequencyAnalyzer.h"

#include <memory>
#include <mutex>
#include <utility>

class QVXProcessorInterface;

/** The phaser node's record of its two spectrum analysers (input before processing, output after)
    and of the ranges the notch display and the XY pad share with them, so that spectra, notch curve
    and pad line up on one logarithmic frequency axis.

    The analysers exist only while the node is prepared: each prepare makes a new pair and its release
    takes the pair away. The node and every display drawing them share them: a display keeps the pair
    it draws for as long as it draws it, and the node hands the pair it lets go of to the message
    thread, so they are freed there and never while a display reads them. The feed flag pairs the
    input and output pushes of one block (audio thread only). */
struct QVXNodeFrequencyAnalyzer
{
    /** The input and the output analyser of one preparation. */
    struct Analyzers
    {
        std::shared_ptr<QVXFrequencyAnalyzer> input;
        std::shared_ptr<QVXFrequencyAnalyzer> output;
    };

    explicit QVXNodeFrequencyAnalyzer (QVXProcessorInterface* processorInterfaceToUse) noexcept
        : processorInterface (processorInterfaceToUse)
    {
    }

    /** Any thread but the audio thread. The present pair; both null while the node is not prepared. */
    Analyzers getAnalyzers() const
    {
        const std::lock_guard<std::mutex> lock (analyzersLock);
        return analyzers;
    }

    /** The node's prepare and release, while no block runs. Installs a new pair (or none) and returns
        the one it replaces. */
    Analyzers exchangeAnalyzers (Analyzers replacement)
    {
        const std::lock_guard<std::mutex> lock (analyzersLock);
        return std::exchange (analyzers, std::move (replacement));
    }

    /** Audio thread: the analysers the blocks feed. Only exchangeAnalyzers changes them, and never
        while a block runs, so a block reads them without the lock. */
    QVXFrequencyAnalyzer* getInputForAudio() const noexcept { return analyzers.input.get(); }
    QVXFrequencyAnalyzer* getOutputForAudio() const noexcept { return analyzers.output.get(); }

    QVXProcessorInterface* processorInterface = nullptr;
    const float minimumHz = 20.0f;
    const float maximumHz = 20000.0f;
    const float minimumDecibels = -96.0f;
    const float maximumDecibels = 6.0f;
    bool feedFlag = true;

private:
    // Serialises the node's exchange with the displays' copies; the audio thread never takes it.
    mutable std::mutex analyzersLock;
    Analyzers analyzers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXNodeFrequencyAnalyzer)
};
