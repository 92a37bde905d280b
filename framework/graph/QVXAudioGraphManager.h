#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXSafeListenerList.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXNodeConnectionTypes.h"
#include "framework/graph/QVXProcessorGroup.h"
#include "framework/graph/QVXProcessorGroupBank.h"
#include "framework/graph/QuorvelAudioProcessorGraph.h"

#include <atomic>
#include <optional>

/** The processing graph of one plug-in instance with the operations the framework uses on it:
    numbered-node access, connections made in stereo pairs that keep each node's channel records up to
    date, node bypass, control of when the render sequence is rebuilt, single-node prepare and release,
    the connection state tree, and listeners told (on the message thread) after each rebuild.

    Connection changes run on the message thread. Blocks never read connections (they run the render
    sequence, which a rebuild hands over in one atomic store), but a rebuild does, on whichever thread
    prepares the graph, a host's included: each change swaps in the lists it rewrote under the graph's
    build lock, which every rebuild holds, so a rebuild sees a connection whole or not at all. A load
    that rewires the graph holds rebuilds back until it has finished (setRebuildGraphOnChange). */
class QVXAudioGraphManager : public Quorvel::AudioProcessorGraph,
                             public QVXAudioGraphManagerInterface,
                             public QVXProcessorAccess
{
public:
    inline static const juce::Identifier CONNECTION_IDENTIFIER { "Connection" };
    inline static const juce::Identifier SOURCE_NODE_IDENTIFIER { "SourceNode" };
    inline static const juce::Identifier SOURCE_CHANNEL_IDENTIFIER { "SourceChannel" };
    inline static const juce::Identifier DESTINATION_NODE_IDENTIFIER { "DestinationNode" };
    inline static const juce::Identifier DESTINATION_CHANNEL_IDENTIFIER { "DestinationChannel" };

    explicit QVXAudioGraphManager (QVXProcessorInterface* processorInterface);
    ~QVXAudioGraphManager() override;

    //==============================================================================
    // QVXAudioGraphManagerInterface
    QVXProcessorNodeBase* getNodeProcessor (int nodeId) override;
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override;
    void createAndAddConnection (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel,
                                 bool stereo) override;
    void findAndRemoveConnection (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel,
                                  bool stereo) override;
    bool connectionExists (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel) override;
    bool sourceHasConnectionToDestination (int sourceNode, int destinationNode) override;
    bool destinationContainsAnyConnections (int nodeId, int channel) override;
    void removeAllConnectionsToDestination (int destinationNode, int destinationChannel) override;
    int getSourceNodeToDestination (int destinationNode, int destinationChannel) override;
    void setNodeBypassed (int nodeId, bool shouldBeBypassed) override;
    void setNodeSuspended (int nodeId, bool shouldBeSuspended) override;
    bool getNodeBypassed (int nodeId) override;
    QVXProcessorGroup* getProcessorGroup (int index) override;
    QVXProcessorGroupBank* getProcessorGroupBank (int index) override;
    juce::ValueTree getConnectionsValueTree (juce::String treeType) override;
    void setConnectionsValueTree (juce::ValueTree tree) override;
    void setRebuildGraphOnChange (bool rebuildOnChange) override;
    void resetGraph() override;
    void prepareNode (int nodeId) override;
    void releaseNode (int nodeId) override;
    bool isGraphPrepared() override { return graphPrepared.load (std::memory_order_acquire); }
    void rebuildGraph() override;
    void notifyLatencyChangeInGraphNode() override;
    bool didAnyNodeLatencyChanged() override { return nodeLatencyChanged.load (std::memory_order_acquire); }
    void addGraphListener (GraphListener* listener) override;
    void removeGraphListener (GraphListener* listener) override;

    //==============================================================================
    /** Prepares the graph, then marks the manager's graph as prepared. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    /** Tells the graph listeners, always deferred to the message thread. */
    void renderingSequenceRebuilt() override;

    /** Message thread. Processor groups are owned; none exists in this product. */
    juce::OwnedArray<QVXProcessorGroup> processorGroups;
    juce::OwnedArray<QVXProcessorGroupBank> processorGroupBanks;

private:
    void _addConnectionAndUpdateDestinationNode (const Connection& connection);
    void _removeConnectionAndUpdateDestinationNode (const Connection& connection);
    void _tellNodes (const Connection& connection, QVXAddOrRemove change);
    static Connection _makeConnection (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel) noexcept;
    Node* _getNode (int nodeId) const noexcept;
    static juce::String _getChannelName (int nodeId, int channel, bool isSourceEnd);
    std::optional<int> _readChannel (int nodeId, const juce::String& text, bool isSourceEnd) const;
    void _log (const juce::String& text);

    QVXSafeListenerList<GraphListener> graphListeners;
    std::atomic<bool> graphPrepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXAudioGraphManager)
};
