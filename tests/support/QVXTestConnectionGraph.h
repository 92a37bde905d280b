#pragma once

#include "tests/support/QVXDoNothingGraphManager.h"

#include <set>
#include <tuple>

/** A graph without nodes that only holds connections, for controls that ask whether a modulation
    connection (or a depth modulation) exists. Message thread. */
class QVXTestConnectionGraph : public QVXDoNothingGraphManager
{
public:
    using Connection = std::tuple<int, int, int, int>;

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

    std::set<Connection> connections;
    std::set<std::pair<int, int>> depthModulated;
};
