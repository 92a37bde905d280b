#pragma once

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/parameters/QVXModulationManager.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/graph/QVXGraphTestEnvironment.h"

#include <set>
#include <tuple>

/** A graph that only keeps connections and holds a modulation source node (id -1), so the landed
    modulation manager accepts, creates and finds modulation connections. Message thread. */
class QVXTestModulationGraph : public QVXAudioGraphManagerInterface
{
public:
    explicit QVXTestModulationGraph (QVXProcessorInterface* services) : source (services, -1) {}

    QVXProcessorNodeBase* getNodeProcessor (int nodeId) override { return nodeId == -1 ? &source : nullptr; }
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return { &source }; }
    void createAndAddConnection (int a, int b, int c, int d, bool) override { connections.insert ({ a, b, c, d }); }
    void findAndRemoveConnection (int a, int b, int c, int d, bool) override { connections.erase ({ a, b, c, d }); }
    bool connectionExists (int a, int b, int c, int d) override { return connections.count ({ a, b, c, d }) > 0; }
    bool sourceHasConnectionToDestination (int, int) override { return false; }
    bool destinationContainsAnyConnections (int, int) override { return false; }
    void removeAllConnectionsToDestination (int, int) override {}
    int getSourceNodeToDestination (int, int) override { return -1; }
    void setNodeBypassed (int, bool) override {}
    bool getNodeBypassed (int) override { return false; }
    QVXProcessorGroup* getProcessorGroup (int) override { return nullptr; }
    QVXProcessorGroupBank* getProcessorGroupBank (int) override { return nullptr; }
    juce::ValueTree getConnectionsValueTree (juce::String) override { return {}; }
    void setConnectionsValueTree (juce::ValueTree) override {}
    void setRebuildGraphOnChange (bool) override {}
    void resetGraph() override {}
    void prepareNode (int) override {}
    void releaseNode (int) override {}
    bool isGraphPrepared() override { return false; }
    void rebuildGraph() override {}
    void notifyLatencyChangeInGraphNode() override {}
    bool didAnyNodeLatencyChanged() override { return false; }
    void addGraphListener (GraphListener*) override {}
    void removeGraphListener (GraphListener*) override {}

    QVXTestPassThroughNode source;
    std::set<std::tuple<int, int, int, int>> connections;
};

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
            bus = std::make_unique<QVXMessageManager> (&services);
            services.messageManager = bus.get();
            graph = std::make_unique<QVXTestModulationGraph> (&services);
            services.audioGraphManager = graph.get();
            modulation = std::make_unique<QVXModulationManager> (&services);
            services.modulationManager = modulation.get();
            recorder = std::make_unique<QVXBusRecorder> (&services, juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX,
                                                                                          QVXMessageIDs::CLOSE_MOD_MATRIX });
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            recorder.reset();
            services.modulationManager = nullptr;
            modulation.reset();
            services.audioGraphManager = nullptr;
            graph.reset();
            services.messageManager = nullptr;
            bus.reset();
        });
        QVXControlsFixture::TearDown();
    }

    /** True when the modulation connection of modulator into parameter exists in the test graph. */
    bool connected (int parameter, int modulator)
    {
        const auto& info = parameters->getParameterForID (parameter)->description;
        return graph->connectionExists (-1, 0, info.nodeId, info.modulationChannelBase + modulator);
    }

    std::unique_ptr<QVXMessageManager> bus;
    std::unique_ptr<QVXTestModulationGraph> graph;
    std::unique_ptr<QVXModulationManager> modulation;
    std::unique_ptr<QVXBusRecorder> recorder;
};
