#pragma once

#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameters.h"

/** The phaser node's place in the graph (id 3, "QVXTovrenNode_Main", every parameter slot) with no
    sound and no state hooks: for tests that need a real node's property tree or lock. */
class QVXInertTestNode : public QVXProcessorNodeBase
{
public:
    explicit QVXInertTestNode (QVXProcessorInterface* services)
        : QVXProcessorNodeBase (services, getStereoBuses(), 3, 0, "QVXTovrenNode_Main", QVXParameters::NumParameters) {}

    using QVXProcessorNodeBase::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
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
