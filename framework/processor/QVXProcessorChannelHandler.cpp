/*
 * Input bus layouts are resolved into two buffer indices ahead of time, so filling the work buffer
 * needs no bus queries, but updateMapping must run again after a layout change.
 */
#include "framework/processor/QVXProcessorChannelHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>

void QVXProcessorChannelHandler::updateMapping (const juce::AudioProcessor& processor)
{
    // Without this reset, a bus that has since been disabled would keep feeding its old channels.
    leftSource = -1;
    rightSource = -1;

    for (int busIndex = 0; busIndex < processor.getBusCount (true); ++busIndex)
    {
        const auto* bus = processor.getBus (true, busIndex);

        if (bus == nullptr || ! bus->isEnabled())
            continue;

        const auto layout = bus->getCurrentLayout();
        // With offset 0, a stereo bus gives sources 0 and 1, a mono bus 0 and 0.
        const auto offset = processor.getChannelIndexInProcessBlockBuffer (true, busIndex, 0);

        if (layout == juce::AudioChannelSet::mono())
        {
            leftSource = offset;
            rightSource = offset;
        }
        else if (layout == juce::AudioChannelSet::stereo())
        {
            leftSource = offset;
            rightSource = offset + 1;
        }
    }
}

void QVXProcessorChannelHandler::fillWorkBuffer (const juce::AudioBuffer<float>& hostBuffer, int numSamples) noexcept
{
    const int sources[2] = { leftSource, rightSource };

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto source = sources[channel];

        // Covers unmapped sides (-1) and blocks with fewer channels than were mapped; numSamples
        // must fit workBuffer, which isn't resized here.
        if (source < 0 || source >= hostBuffer.getNumChannels() || hostBuffer.hasBeenCleared())
            workBuffer.clear (channel, 0, numSamples);
        else
            workBuffer.copyFrom (channel, 0, hostBuffer, source, 0, numSamples);
    }
}
