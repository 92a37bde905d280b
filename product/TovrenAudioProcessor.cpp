#include "product/TovrenAudioProcessor.h"

TovrenAudioProcessor::TovrenAudioProcessor() = default;

TovrenAudioProcessor::~TovrenAudioProcessor()
{
    stopJobsBeforeDestruction();
}

juce::AudioProcessorEditor* TovrenAudioProcessor::createEditor()
{
    // TODO: the product's own editor replaces this once the interface exists.
    return new juce::GenericAudioProcessorEditor (*this);
}
