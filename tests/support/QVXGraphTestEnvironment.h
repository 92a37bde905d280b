#pragma once

#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXParameterManager.h"
#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameters.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXGraphTestNodes.h"
#include "tests/support/QVXPlainTestNode.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

/** A graph node on the node base that passes audio through and consumes its pending flags at the
    start of each block the way a product node does. Counters are atomics (the audio thread writes). */
class QVXTestPassThroughNode : public QVXPlainTestNode
{
public:
    QVXTestPassThroughNode (QVXProcessorInterface* processorInterface, int nodeId = 3)
        : QVXPlainTestNode (processorInterface, getStereoBuses(), nodeId, 0, "QVXTovrenNode_Main",
                            QVXParameters::NumParameters)
    {
        initUserDefinedProperties();
    }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        _holdIfAsked();
        QVXProcessorNodeBase::prepareToPlay (sampleRate, samplesPerBlock);
        ++numPrepares;
        setPrepared (true);
    }

    void releaseResources() override
    {
        _holdIfAsked();
        ++numReleases;
        QVXProcessorNodeBase::releaseResources();
    }

    using QVXProcessorNodeBase::processBlock;
    using QVXProcessorNodeBase::processBlockBypassed;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const juce::ScopedLock blockLock (getCallbackLock());

        if (! isPrepared() && mProcessorInterface->getAudioGraphManagerInterface() != nullptr)
            mProcessorInterface->getAudioGraphManagerInterface()->prepareNode (getNodeID());

        if (flushAndResyncPending.exchange (false) || resetPending.exchange (false))
            ++numFlushes;

        ++numBlocks;
        setNodeValue (INPUT_AMP_LEFT, buffer.getNumChannels() > 0 ? buffer.getMagnitude (0, 0, buffer.getNumSamples()) : 0.0f);
    }

    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++numBypassedBlocks;
        QVXProcessorNodeBase::processBlockBypassed (buffer, midi);
    }

    void initUserDefinedProperties() override { getPropertyTree().setProperty ("PhaserMode", 0, nullptr); }

    std::atomic<int> numPrepares { 0 }, numReleases { 0 }, numBlocks { 0 }, numBypassedBlocks { 0 }, numFlushes { 0 };

    /** While set, a prepare or release signals `changing` and waits for `proceed`, as a slow one
        would take its time. */
    std::atomic<bool> holdChanges { false };
    juce::WaitableEvent changing, proceed;

private:
    void _holdIfAsked()
    {
        if (! holdChanges.load())
            return;
        changing.signal();
        proceed.wait (10000);
    }
};

/** The host processor of the tests: only its rate and block size matter to the graph's nodes. */
class QVXTestHostProcessor : public QVXGraphTestNode
{
public:
    QVXTestHostProcessor (double rate, int samplesPerBlock) { setRateAndBufferSizeDetails (rate, samplesPerBlock); }
};

/** One instance's worth of graph services, built and destroyed on the message thread: a service double
    with the session info and a graph manager holding the product topology (1 audio in, 2 MIDI in,
    3 a pass-through node on the node base, 4 audio out, 5 MIDI out; stereo 1 -> 3 -> 4). */
struct QVXGraphTestEnvironment
{
    explicit QVXGraphTestEnvironment (bool bindParameters = true)
    {
        services.processor = &host;
        sessionInfo = std::make_unique<QVXSessionInfo> (&services);
        services.sessionInfo = sessionInfo.get();
        graph = std::make_unique<QVXAudioGraphManager> (&services);
        services.audioGraphManager = graph.get();

        using IO = Quorvel::AudioProcessorGraph::AudioGraphIOProcessor;
        graph->setPlayConfigDetails (2, 2, 44100.0, 512);
        graph->clear();
        graph->addNode (std::make_unique<IO> (IO::audioInputNode), 1);
        graph->addNode (std::make_unique<IO> (IO::midiInputNode), 2);
        auto nodeToAdd = std::make_unique<QVXTestPassThroughNode> (&services);
        node = nodeToAdd.get();
        graph->addNode (std::move (nodeToAdd), 3);
        graph->addNode (std::make_unique<IO> (IO::audioOutputNode), 4);
        graph->addNode (std::make_unique<IO> (IO::midiOutputNode), 5);

        if (bindParameters)
        {
            parameterManager = std::make_unique<QVXParameterManager> (&services);
            services.parameterManager = parameterManager.get();
            for (int i = 0; i < QVXParameters::NumParameters; ++i)
            {
                parameters.push_back (parameterManager->getParameterForID (i));
                node->getParameterHandler().setParameterPointer (i, parameters.back());
            }
        }

        graph->setRebuildGraphOnChange (false);
        graph->createAndAddConnection (1, 0, 3, 0, true);
        graph->createAndAddConnection (3, 0, 4, 0, true);
        graph->setRebuildGraphOnChange (true);
    }

    ~QVXGraphTestEnvironment()
    {
        graph.reset();
        parameterManager.reset();
        sessionInfo.reset();
    }

    QVXTestHostProcessor host { 44100.0, 512 };   // owns the parameters: destroyed last
    QVXTestProcessor services;
    std::unique_ptr<QVXSessionInfo> sessionInfo;
    std::unique_ptr<QVXParameterManager> parameterManager;
    std::unique_ptr<QVXAudioGraphManager> graph;
    std::vector<QVXParameter*> parameters;   // owned by the host processor
    QVXTestPassThroughNode* node = nullptr;
};
