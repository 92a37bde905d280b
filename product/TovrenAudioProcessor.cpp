#include "product/TovrenAudioProcessor.h"

TovrenAudioProcessor::TovrenAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

TovrenAudioProcessor::~TovrenAudioProcessor() = default;

const juce::String TovrenAudioProcessor::getName() const
{
    return "Tovren";
}

bool TovrenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void TovrenAudioProcessor::prepareToPlay (double, int) {}

void TovrenAudioProcessor::releaseResources() {}

void TovrenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A mono input arrives in channel 0 only; the stereo output carries it on both sides.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void TovrenAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void TovrenAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessorEditor* TovrenAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
