#pragma once

#include "framework/parameters/QVXParameters.h"
#include "tests/support/QVXPlainTestNode.h"

/** The phaser node's place in the graph (id 3, "QVXTovrenNode_Main", every parameter slot) with no
    sound and no state hooks: for tests that need a real node's property tree or lock. */
class QVXInertTestNode : public QVXPlainTestNode
{
public:
    explicit QVXInertTestNode (QVXProcessorInterface* services)
        : QVXPlainTestNode (services, getStereoBuses(), 3, 0, "QVXTovrenNode_Main", QVXParameters::NumParameters) {}

    using QVXProcessorNodeBase::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};
