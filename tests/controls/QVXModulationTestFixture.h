#pragma once

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/graph/QVXModulationManager.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXGraphTestEnvironment.h"
#include "tests/support/QVXTestConnectionGraph.h"
#include "tests/support/QVXTestServices.h"

/** The connection-only test graph with a modulation source node (id -1), so the landed modulation
    manager accepts, creates and finds modulation connections. Message thread. */
class QVXTestModulationGraph : public QVXTestConnectionGraph
{
public:
    explicit QVXTestModulationGraph (QVXProcessorInterface* services) : source (services, -1) {}

    QVXProcessorNodeBase* getNodeProcessor (int nodeId) override { return nodeId == -1 ? &source : nullptr; }
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return { &source }; }

    QVXTestPassThroughNode source;
};

/** Sets the modifier keys the modulation controls read for as long as it lives. */
struct QVXHeldKeys
{
    explicit QVXHeldKeys (int flags) : saved (juce::ModifierKeys::currentModifiers) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~QVXHeldKeys() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

/** The description a modulation source's drag carries. */
inline juce::var qvxModulationSourceDescription (int modulator)
{
    return juce::Array<juce::var> { juce::var ("modulation source"), juce::var (modulator) };
}

/** Counts the bus messages of the ids it is given. */
struct QVXBusRecorder : public QVXMessageListener
{
    QVXBusRecorder (QVXProcessorInterface* services, juce::StringArray ids) : QVXMessageListener (services)
    {
        for (const auto& id : ids)
            listenToMessage (id);
    }
    void messageReceived (const QVXMessage* message) override { received.add (message->mId); }
    juce::StringArray received;
};

/** The controls' services plus the bus, the test graph and the landed modulation manager. */
class QVXModulationTestFixture : public QVXControlsFixture
{
protected:
    void SetUp() override
    {
        QVXControlsFixture::SetUp();
        onMessageThread ([this]
        {
            bus = &modulationServices.addBus();
            graph = &modulationServices.add<QVXTestModulationGraph> (&QVXTestProcessor::audioGraphManager);
            modulation = &modulationServices.add<QVXModulationManager> (&QVXTestProcessor::modulationManager);
            recorder = std::make_unique<QVXBusRecorder> (&services, juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX,
                                                                                          QVXMessageIDs::CLOSE_MOD_MATRIX });
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            recorder.reset();
            modulationServices.destroy();
            modulation = nullptr;
            graph = nullptr;
            bus = nullptr;
        });
        QVXControlsFixture::TearDown();
    }

    /** True when the modulation connection of modulator into parameter exists in the test graph. */
    bool connected (int parameter, int modulator)
    {
        const auto& info = parameters->getParameterForID (parameter)->description;
        return graph->connectionExists (-1, 0, info.nodeId, info.modulationChannelBase + modulator);
    }

    // The bus, the graph and the modulation manager, torn down before the controls' services.
    QVXTestServices modulationServices { services };
    QVXMessageManager* bus = nullptr;
    QVXTestModulationGraph* graph = nullptr;
    QVXModulationManager* modulation = nullptr;
    std::unique_ptr<QVXBusRecorder> recorder;
};
