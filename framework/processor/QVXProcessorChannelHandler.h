#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QVXProcessorInterface;

/** Maps the host's input channels onto the fixed stereo pair the graph processes: a mono input feeds
    both sides, a stereo input its two channels, anything else silence. The work buffer is sized by
    prepare for the largest host block. */
struct QVXProcessorChannelHandler
{
    explicit QVXProcessorChannelHandler (QVXProcessorInterface* processorInterfaceToUse) noexcept
        : processorInterface (processorInterfaceToUse)
    {
    }

    /** Message thread (prepare): reads the input buses' layouts into the two source indices. */
    void updateMapping (const juce::AudioProcessor& processor);

    /** Audio thread: copies n samples of the mapped host channels into work channels 0 and 1. */
    void fillWorkBuffer (const juce::AudioBuffer<float>& hostBuffer, int numSamples) noexcept;

    QVXProcessorInterface* processorInterface = nullptr;
    juce::String inputBusName { "Input" };
    juce::String sidechainBusName { "Sidechain" };
    juce::String outputBusName { "Output" };
    juce::AudioBuffer<float> workBuffer;
    int leftSource = -1;
    int rightSource = -1;
};
