/*
 * Gives neutral answers (null, empty, false or -1) to graph queries and drops what the setters are
 * given, so no call changes a later answer. The one path between methods is suspension, which goes
 * through the virtual node lookup and so follows a derived class's override of it.
 */
#pragma once

#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"

/** A graph manager that holds nothing and does nothing: test stand-ins derive from it and override
    only what their test looks at. */
class QVXDoNothingGraphManager : public QVXAudioGraphManagerInterface
{
public:
    QVXProcessorNodeBase* getNodeProcessor (int) override { return nullptr; }
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return {}; }
    void createAndAddConnection (int, int, int, int, bool) override {}
    void findAndRemoveConnection (int, int, int, int, bool) override {}
    /* Stays false even straight after createAndAddConnection with the same arguments. */
    bool connectionExists (int, int, int, int) override { return false; }
    bool sourceHasConnectionToDestination (int, int) override { return false; }
    bool destinationContainsAnyConnections (int, int) override { return false; }
    void removeAllConnectionsToDestination (int, int) override {}
    int getSourceNodeToDestination (int, int) override { return -1; }
    void setNodeBypassed (int, bool) override {}
    /** Suspends the node getNodeProcessor hands out, as the graph does (no block runs here). */
    void setNodeSuspended (int nodeId, bool shouldBeSuspended) override
    {
        /* The default lookup returns null, so without this check suspending any id would
           dereference null. */
        if (auto* node = getNodeProcessor (nodeId))
            node->suspendProcessing (shouldBeSuspended);
    }
    /* setNodeBypassed (3, true) leaves this false for node 3. */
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
    /* The pointer is not kept, so a listener gets no callbacks from here. */
    void addGraphListener (GraphListener*) override {}
    void removeGraphListener (GraphListener*) override {}
};
