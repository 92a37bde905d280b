#pragma once

#include "framework/graph/QVXAudioGraphManagerInterface.h"

#include <set>
#include <tuple>

/** A graph without nodes that only holds connections, for controls that ask whether a modulation
    connection (or a depth modulation) exists. Message thread. */
class QVXTestConnectionGraph : public QVXAudioGraphManagerInterface
{
public:
    using Connection = std::tuple<int, int, int, int>;

    QVXProcessorNodeBase* getNodeProcessor (int) override { return nullptr; }
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return {}; }
    void createAndAddConnection (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel, bool) override
    {
        connections.insert ({ sourceNode, sourceChannel, destinationNode, destinationChannel });
    }
    void findAndRemoveConnection (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel, bool) override
    {
        connections.erase ({ sourceNode, sourceChannel, destinationNode, destinationChannel });
    }
    bool connectionExists (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel) override
    {
        return connections.count ({ sourceNode, sourceChannel, destinationNode, destinationChannel }) > 0;
    }
    bool sourceHasConnectionToDestination (int sourceNode, int destinationNode) override
    {
        for (auto& c : connections)
            if (std::get<0> (c) == sourceNode && std::get<2> (c) == destinationNode)
                return true;
        return false;
    }
    /** A depth modulation: any connection into the node's channel marked in depthModulated. */
    bool destinationContainsAnyConnections (int nodeId, int channel) override
    {
        return depthModulated.count ({ nodeId, channel }) > 0;
    }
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

    std::set<Connection> connections;
    std::set<std::pair<int, int>> depthModulated;
};
