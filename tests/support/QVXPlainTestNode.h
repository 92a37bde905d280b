#pragma once

#include "framework/graph/QVXProcessorNodeBase.h"

/** A node on the node base whose node hooks (state, playback, parameters, user properties) all do
    nothing: stand-ins override only the hooks their tests watch. */
class QVXPlainTestNode : public QVXProcessorNodeBase
{
public:
    using QVXProcessorNodeBase::QVXProcessorNodeBase;

    void prepareStateInformation() override {}
    void stateInformationUpdated (bool) override {}
    void playbackStartSync() override {}
    void playbackEnded() override {}
    void flushAndResync (bool) override {}
    void initMappedParameters() override {}
    void processMappedParameters (const juce::AudioBuffer<float>&) override {}
    void initVoicedParameters (int) override {}
    void processVoicedParameters (int) override {}
    void initUserDefinedProperties() override {}
    void assertUserPropertiesNotUsingDefault() override {}
};
