#pragma once

#include "framework/processor/QVXProcessorBase.h"

/** The plug-in's audio processor: everything lives in QVXProcessorBase and the service container
    beneath it; the product adds its editor. */
class TovrenAudioProcessor : public QVXProcessorBase
{
public:
    TovrenAudioProcessor();
    ~TovrenAudioProcessor() override;

    /** Message thread. The host owns the returned editor. */
    juce::AudioProcessorEditor* createEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrenAudioProcessor)
};
