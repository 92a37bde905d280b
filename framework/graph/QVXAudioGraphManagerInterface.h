#pragma once

#include <juce_data_structures/juce_data_structures.h>

class QVXProcessorNodeBase;
class QVXProcessorGroup;
class QVXProcessorGroupBank;

/** The processing graph of one instance as the rest of the framework uses it: numbered nodes (ids 1,
    2, 3 ... in order of addition), stereo connections, bypass, rebuild control and the connection state
    tree. Reached through QVXProcessorInterface::getAudioGraphManagerInterface. Message thread unless
    an operation says otherwise. The order of the operations is part of the contract. */
class QVXAudioGraphManagerInterface
{
public:
    /** Told on the message thread after every rebuild of the render sequence. */
    class GraphListener
    {
    public:
        virtual ~GraphListener() = default;
        virtual void graphRenderingSequenceRebuilt() = 0;
    };

    virtual ~QVXAudioGraphManagerInterface() = default;

    /** The node's processor as a node base; null for an unknown id or an input/output node. */
    virtual QVXProcessorNodeBase* getNodeProcessor (int nodeId) = 0;
    /** Every node base, in node order. */
    virtual juce::Array<QVXProcessorNodeBase*> getNodeProcessors() = 0;
    /** Adds the connection (and, with stereo, the one on both next channels). Impossible connections
        are refused silently; both nodes are told either way. */
    virtual void createAndAddConnection (int sourceNode, int sourceChannel, int destinationNode,
                                         int destinationChannel, bool stereo) = 0;
    /** Removes every equal connection (and, with stereo, those on both next channels). */
    virtual void findAndRemoveConnection (int sourceNode, int sourceChannel, int destinationNode,
                                          int destinationChannel, bool stereo) = 0;
    virtual bool connectionExists (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel) = 0;
    /** Any connection from the source node to the destination node, on any channels. */
    virtual bool sourceHasConnectionToDestination (int sourceNode, int destinationNode) = 0;
    /** The node's record of that input channel; false for unknown nodes or channels. */
    virtual bool destinationContainsAnyConnections (int nodeId, int channel) = 0;
    virtual void removeAllConnectionsToDestination (int destinationNode, int destinationChannel) = 0;
    /** The source node of the first connection (sorted order) into that channel; -1 when none. */
    virtual int getSourceNodeToDestination (int destinationNode, int destinationChannel) = 0;
    virtual void setNodeBypassed (int nodeId, bool bypassed) = 0;
    /** Any thread. Suspends or resumes one node's processing (the processor's suspended state too):
        blocks clear a suspended node's output instead of calling it. Suspending returns once the
        block in progress, if any, has ended, so the caller may then rewrite what the node's blocks
        read. Unknown ids are ignored. */
    virtual void setNodeSuspended (int nodeId, bool shouldBeSuspended) = 0;
    /** The node's "Bypassed" property. */
    virtual bool getNodeBypassed (int nodeId) = 0;
    virtual QVXProcessorGroup* getProcessorGroup (int index) = 0;
    virtual QVXProcessorGroupBank* getProcessorGroupBank (int index) = 0;
    /** The connections as a tree of named ends (type = treeType). */
    virtual juce::ValueTree getConnectionsValueTree (juce::String treeType) = 0;
    /** Replaces the connections with those the tree names, then re-applies every node's bypass. */
    virtual void setConnectionsValueTree (juce::ValueTree tree) = 0;
    /** false suspends rebuilding, true ends one suspension; calls nest. */
    virtual void setRebuildGraphOnChange (bool rebuildOnChange) = 0;
    /** Resets every node's processor under the build lock (never the audio thread). */
    virtual void resetGraph() = 0;
    /** Prepares one node with the graph's last settings when it is not prepared. Any thread. */
    virtual void prepareNode (int nodeId) = 0;
    /** Releases one node when it is prepared. Any thread. */
    virtual void releaseNode (int nodeId) = 0;
    virtual bool isGraphPrepared() = 0;
    /** Rebuilds now on the message thread, later from any other; nothing while suspended or unprepared. */
    virtual void rebuildGraph() = 0;
    /** Any thread, the audio thread included (it only raises a flag): a node's latency changed, or a
        node waits to be prepared or released. The processor's message-thread timer then rebuilds. */
    virtual void notifyLatencyChangeInGraphNode() = 0;
    /** Any thread. */
    virtual bool didAnyNodeLatencyChanged() = 0;
    virtual void addGraphListener (GraphListener* listener) = 0;
    virtual void removeGraphListener (GraphListener* listener) = 0;
};
