#pragma once

#include "framework/dsp/QVXFrequencyAnalyzer.h"

#include <memory>

class QVXProcessorInterface;

/** The phaser node's record of its two spectrum analysers (input before processing, output after)
    and of the ranges the notch display and the XY pad share with them, so that spectra, notch curve
    and pad line up on one logarithmic frequency axis.

    The analysers exist only while the node is prepared: the node's prepare makes them (message
    thread, no block running) and its release deletes them. The feed flag pairs the input and output
    pushes of one block (audio thread only). */
struct QVXNodeFrequencyAnalyzer
{
    explicit QVXNodeFrequencyAnalyzer (QVXProcessorInterface* processorInterfaceToUse) noexcept
        : processorInterface (processorInterfaceToUse)
    {
    }

    QVXProcessorInterface* processorInterface = nullptr;
    const float minimumHz = 20.0f;
    const float maximumHz = 20000.0f;
    const float minimumDecibels = -96.0f;
    const float maximumDecibels = 6.0f;
    bool feedFlag = true;
    std::unique_ptr<QVXFrequencyAnalyzer> inputAnalyzer;
    std::unique_ptr<QVXFrequencyAnalyzer> outputAnalyzer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXNodeFrequencyAnalyzer)
};
