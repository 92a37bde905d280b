#pragma once

#include "framework/graph/QuorvelAudioProcessorGraph.h"

#include <map>
#include <set>
#include <vector>

namespace Quorvel
{
/** Turns the graph's nodes and connections into the operations of a render sequence: orders the nodes,
    assigns and reuses channel buffers, inserts the copies, sums and clears the connections need, and
    delays the shorter of parallel paths so they arrive aligned. Lives for one rebuild. */
template <typename RenderSequence>
class RenderSequenceBuilder
{
public:
    /** Fills the sequence (operations and buffer counts) and returns the graph's total latency. */
    static int build (const AudioProcessorGraph& graph, RenderSequence& sequence);

    using Node = AudioProcessorGraph::Node;
    using NodeID = AudioProcessorGraph::NodeID;
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;

    struct AssignedBuffer
    {
        NodeAndChannel channel;

        static constexpr NodeID zeroNodeID = 0x7ffffffe;
        static constexpr NodeID freeNodeID = 0x7fffffff;
        static constexpr NodeID anonymousNodeID = 0x7ffffffd;

        static AssignedBuffer createReadOnlyEmpty() noexcept { return { { zeroNodeID, 0 } }; }
        static AssignedBuffer createFree() noexcept { return { { freeNodeID, 0 } }; }

        bool isReadOnlyEmpty() const noexcept { return channel.nodeID == zeroNodeID; }
        bool isFree() const noexcept { return channel.nodeID == freeNodeID; }
        bool isAssigned() const noexcept { return ! (isReadOnlyEmpty() || isFree()); }
        void setFree() noexcept { channel = { freeNodeID, 0 }; }
        void setAssignedToNonExistentNode() noexcept { channel = { anonymousNodeID, 0 }; }
    };

    void createRenderingOpsForNode (Node& node, int step);
    void markAnyUnusedBuffersAsFree (std::vector<AssignedBuffer>& buffers, int step);
    void getAllParentsOfNode (const Node* node, std::set<NodeID>& parents,
                              const std::map<NodeID, std::set<NodeID>>& knownParents);

private:
    RenderSequenceBuilder (const AudioProcessorGraph& graphToUse, RenderSequence& sequenceToFill);

    void _orderNodes();
    int _getFreeBuffer (std::vector<AssignedBuffer>& buffers);
    int _getBufferContaining (NodeAndChannel output) const noexcept;
    bool _isBufferNeededLater (int stepIndex, NodeAndChannel output, int inputChannelOfIndexToIgnore, bool skipNodeItself) const;
    int _getDelay (NodeID nodeId) const;
    int _getInputLatency (const Node& node) const;

    const AudioProcessorGraph& graph;
    RenderSequence& sequence;
    std::vector<Node*> orderedNodes;
    std::vector<AssignedBuffer> audioBuffers, midiBuffers;
    std::map<NodeID, int> delays;
    int totalLatency = 0;
};

} // namespace Quorvel
