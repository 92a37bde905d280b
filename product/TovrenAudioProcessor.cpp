#include "product/TovrenAudioProcessor.h"

#include "product/TovrenAudioProcessorEditor.h"

TovrenAudioProcessor::TovrenAudioProcessor() = default;

TovrenAudioProcessor::~TovrenAudioProcessor()
{
    stopJobsBeforeDestruction();
}

juce::AudioProcessorEditor* TovrenAudioProcessor::createEditor()
{
    return new TovrenAudioProcessorEditor (*this, this);
}
