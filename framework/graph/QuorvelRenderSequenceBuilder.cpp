/*
 * Compiles a graph into a flat list of operations on numbered buffers. The static build orders the
 * nodes so that, cycles aside, sources come before the nodes they feed, then walks that order
 * once; for each node it emits the ops that gather the inputs, then the op that runs the
 * processor. The buffer lists record which node output each buffer holds at the current point of
 * the walk, and the delays map holds the accumulated latency of the nodes built so far. Both
 * describe the current step only, so nodes must be built strictly in order.
 */
#include "framework/graph/QuorvelRenderSequenceBuilder.h"

#include "framework/graph/QuorvelGraphRenderSequence.h"

#include <algorithm>

namespace Quorvel
{
template <typename RenderSequence>
RenderSequenceBuilder<RenderSequence>::RenderSequenceBuilder (const AudioProcessorGraph& graphToUse, RenderSequence& sequenceToFill)
    : graph (graphToUse),
      sequence (sequenceToFill)
{
}

template <typename RenderSequence>
int RenderSequenceBuilder<RenderSequence>::build (const AudioProcessorGraph& graph, RenderSequence& sequence)
{
    RenderSequenceBuilder builder (graph, sequence);
    builder._orderNodes();

    // Index 0 of both lists is reserved as the shared silent buffer. It must be pushed before any
    // node is built, because _getFreeBuffer starts its search at 1 and unconnected inputs refer to
    // 0 directly.
    builder.audioBuffers.push_back (AssignedBuffer::createReadOnlyEmpty());
    builder.midiBuffers.push_back (AssignedBuffer::createReadOnlyEmpty());

    for (size_t step = 0; step < builder.orderedNodes.size(); ++step)
    {
        const auto stepIndex = static_cast<int> (step);
        builder.createRenderingOpsForNode (*builder.orderedNodes[step], stepIndex);
        // The check includes the current step, so buffers this node has just read stay assigned
        // until the next step's pass, while an output that nobody reads is released at once.
        builder.markAnyUnusedBuffersAsFree (builder.audioBuffers, stepIndex);
        builder.markAnyUnusedBuffersAsFree (builder.midiBuffers, stepIndex);
    }

    // The lists only grow, and freed entries are reused, so their final size is the number of
    // buffers the sequence must allocate, the reserved one included.
    sequence.numBuffersNeeded = static_cast<int> (builder.audioBuffers.size());
    sequence.numMidiBuffersNeeded = static_cast<int> (builder.midiBuffers.size());
    return builder.totalLatency;
}

// Insertion sort by dependency. With A feeding B and B feeding C, visited as C, A, B: C is placed,
// A goes before C because it is among C's ancestors, and B goes to index 1, which gives A, B, C.
template <typename RenderSequence>
void RenderSequenceBuilder<RenderSequence>::_orderNodes()
{
    std::map<NodeID, std::set<NodeID>> parentsByNode;

    for (auto* node : graph.getNodes())
    {
        // Before the first placed node that depends on this one, after everything else.
        auto insertAt = orderedNodes.size();
        // Stopping at the first dependent is enough: in a graph without cycles, whatever feeds
        // this node also feeds that dependent, so it was already placed ahead of it.
        for (size_t i = 0; i < orderedNodes.size(); ++i)
        {
            const auto& parents = parentsByNode[orderedNodes[i]->nodeID];
            if (parents.find (node->nodeID) != parents.end())
            {
                insertAt = i;
                break;
            }
        }

        orderedNodes.insert (orderedNodes.begin() + static_cast<std::ptrdiff_t> (insertAt), node);

        // The whole ancestor set is stored, not just the direct inputs, because the node linking
        // two others may not be placed yet. In the example above, A can only be put before C if C
        // knows it through B.
        std::set<NodeID> parents;
        getAllParentsOfNode (node, parents, parentsByNode);
        parentsByNode[node->nodeID] = std::move (parents);
    }
}

// Depth-first walk up the inputs. The parents set doubles as the visited set, which is what ends
// the recursion when the graph has a cycle.
template <typename RenderSequence>
void RenderSequenceBuilder<RenderSequence>::getAllParentsOfNode (const Node* node, std::set<NodeID>& parents,
                                                                 const std::map<NodeID, std::set<NodeID>>& knownParents)
{
    for (auto& input : node->inputs)
    {
        const auto* source = input.otherNode;
        if (source == node || parents.find (source->nodeID) != parents.end())
            continue;

        parents.insert (source->nodeID);

        const auto known = knownParents.find (source->nodeID);
        // A stored set already holds every ancestor of that source, so merging it replaces walking
        // the same branch again.
        if (known != knownParents.end())
            parents.insert (known->second.begin(), known->second.end());
        else
            getAllParentsOfNode (source, parents, knownParents);
    }
}

// Returns the index of a free buffer, growing the list when there is none. The buffer is still
// marked free on return: the caller must label it before the next request if its content has to
// survive, or the same index is handed out twice.
template <typename RenderSequence>
int RenderSequenceBuilder<RenderSequence>::_getFreeBuffer (std::vector<AssignedBuffer>& buffers)
{
    for (size_t i = 1; i < buffers.size(); ++i)
        if (buffers[i].isFree())
            return static_cast<int> (i);

    buffers.push_back (AssignedBuffer::createFree());
    return static_cast<int> (buffers.size() - 1);
}

// Finds a buffer by the output it is labelled with. A result of -1 means the output has not been
// built yet, as happens in a cycle, and callers must check for it before using the index.
template <typename RenderSequence>
int RenderSequenceBuilder<RenderSequence>::_getBufferContaining (NodeAndChannel output) const noexcept
{
    const auto& buffers = output.isMIDI() ? midiBuffers : audioBuffers;
    for (size_t i = 0; i < buffers.size(); ++i)
        if (buffers[i].channel == output)
            return static_cast<int> (i);
    return -1;
}

// Tells whether an output is still read from this step onwards, which decides between working in
// its buffer and copying it first. For audio, one input channel of the current node can be
// ignored; skipNodeItself has an effect on MIDI only.
template <typename RenderSequence>
bool RenderSequenceBuilder<RenderSequence>::_isBufferNeededLater (int stepIndex, NodeAndChannel output,
                                                                  int inputChannelOfIndexToIgnore, bool skipNodeItself) const
{
    const auto numNodes = static_cast<int> (orderedNodes.size());

    if (! output.isMIDI())
    {
        for (int i = stepIndex; i < numNodes; ++i)
            for (auto& input : orderedNodes[static_cast<size_t> (i)]->inputs)
                if (input.otherNode->nodeID == output.nodeID && input.otherChannel == output.channelIndex)
                {
                    // Ignores just the input being connected. If one source feeds channels 0 and 1
                    // of this node, the query for channel 0 still finds channel 1 and returns
                    // true, so channel 0 does not take over the buffer.
                    if (i == stepIndex && input.thisChannel == inputChannelOfIndexToIgnore)
                        continue;
                    return true;
                }
        return false;
    }

    // MIDI enters a node through a single channel, so there is no sibling input to tell apart: the
    // caller leaves out the whole current node instead.
    for (int i = stepIndex + (skipNodeItself ? 1 : 0); i < numNodes; ++i)
    {
        const auto* node = orderedNodes[static_cast<size_t> (i)];
        if (! node->inputs.empty()
            && graph.isConnected ({ output, { node->nodeID, AudioProcessorGraph::midiChannelIndex } }))
            return true;
    }
    return false;
}

// The reserved silent buffer does not count as assigned and so is never released. Buffers marked
// with the anonymous ID match no connection, so the first pass after their use frees them.
template <typename RenderSequence>
void RenderSequenceBuilder<RenderSequence>::markAnyUnusedBuffersAsFree (std::vector<AssignedBuffer>& buffers, int step)
{
    const auto pastLastNode = step >= static_cast<int> (orderedNodes.size());

    for (auto& buffer : buffers)
        if (buffer.isAssigned() && (pastLastNode || ! _isBufferNeededLater (step, buffer.channel, -1, false)))
            buffer.setFree();
}

// A node that is not built yet has no entry and counts as zero latency, which is the case for a
// source reached through a cycle.
template <typename RenderSequence>
int RenderSequenceBuilder<RenderSequence>::_getDelay (NodeID nodeId) const
{
    const auto found = delays.find (nodeId);
    return found != delays.end() ? found->second : 0;
}

template <typename RenderSequence>
int RenderSequenceBuilder<RenderSequence>::_getInputLatency (const Node& node) const
{
    int latency = 0;
    for (auto& input : node.inputs)
        latency = std::max (latency, _getDelay (input.otherNode->nodeID));
    return latency;
}

// Emits everything one node needs: audio inputs first, then extra outputs, then MIDI, and the
// process op last. A processor works in place, so input k and output k share a buffer; that is why
// channels below numOuts need a writable buffer of their own.
template <typename RenderSequence>
void RenderSequenceBuilder<RenderSequence>::createRenderingOpsForNode (Node& node, int step)
{
    auto& processor = *node.getProcessor();
    const auto numIns = processor.getTotalNumInputChannels();
    const auto numOuts = processor.getTotalNumOutputChannels();
    // Every input is delayed to match the slowest. With sources at 0 and 64 samples, the first is
    // delayed by 64 and the second is left alone; if this processor adds 32, its own entry in
    // delays becomes 96.
    const auto maxLatency = _getInputLatency (node);

    std::map<int, std::vector<NodeAndChannel>> sourcesByChannel;
    // MIDI connections land in the same map under midiChannelIndex, so the lookup below serves
    // both kinds.
    for (auto& input : node.inputs)
        sourcesByChannel[input.thisChannel].push_back ({ input.otherNode->nodeID, input.otherChannel });

    const auto sourcesOf = [&sourcesByChannel] (int channel) -> const std::vector<NodeAndChannel>&
    {
        static const std::vector<NodeAndChannel> none;
        const auto found = sourcesByChannel.find (channel);
        return found != sourcesByChannel.end() ? found->second : none;
    };

    // Input-only channels fed by the same output can share one copy, since the processor does not
    // write to them.
    std::map<NodeAndChannel, int> sharedInputCopies;
    juce::Array<int> channelsToUse;

    for (int k = 0; k < numIns; ++k)
    {
        const auto& sources = sourcesOf (k);
        // The default is the shared silent buffer, which is kept for an unconnected channel that
        // has no matching output.
        int b = 0;

        if (sources.empty())
        {
            if (k < numOuts)
            {
                b = _getFreeBuffer (audioBuffers);
                sequence.addClearChannelOp (b);
            }
        }
        else if (sources.size() == 1)
        {
            const auto source = sources.front();
            b = _getBufferContaining (source);

            if (b < 0)
            {
                // Only a cycle gets here: the source is built later. A channel the processor writes
                // gets a silent buffer of its own so the shared zero buffer stays silent.
                b = 0;
                if (k < numOuts)
                {
                    b = _getFreeBuffer (audioBuffers);
                    sequence.addClearChannelOp (b);
                }
            }
            else
            {
                bool reusedSharedCopy = false;

                if (_isBufferNeededLater (step, source, k, false))
                {
                    if (k < numOuts)
                    {
                        // The copy is still marked free here. That holds because no other buffer
                        // is requested before the end of this iteration labels it as output k.
                        const auto copy = _getFreeBuffer (audioBuffers);
                        sequence.addCopyChannelOp (b, copy);
                        b = copy;
                    }
                    else if (const auto shared = sharedInputCopies.find (source); shared != sharedInputCopies.end())
                    {
                        b = shared->second;
                        reusedSharedCopy = true;
                    }
                    else
                    {
                        const auto copy = _getFreeBuffer (audioBuffers);
                        sequence.addCopyChannelOp (b, copy);
                        sharedInputCopies[source] = copy;
                        b = copy;
                        // An input-only channel is not labelled at the end of the loop, so it is
                        // done here; otherwise the next channel could be given this buffer before
                        // the process op has read it.
                        audioBuffers[static_cast<size_t> (b)].channel = { node.nodeID, k };
                    }
                }

                // A shared copy was already delayed when it was made. A second delay op on it
                // would shift the signal twice.
                if (! reusedSharedCopy)
                {
                    const auto sourceDelay = _getDelay (source.nodeID);
                    if (sourceDelay < maxLatency)
                        sequence.addDelayChannelOp (b, maxLatency - sourceDelay);
                }
            }
        }
        else
        {
            // Several sources are summed into one buffer. This value is one past the last index
            // and means that no source buffer has been found that can be overwritten as the
            // destination.
            size_t reusedIndex = sources.size();

            for (size_t i = 0; i < sources.size(); ++i)
            {
                const auto buffer = _getBufferContaining (sources[i]);
                if (buffer >= 0 && ! _isBufferNeededLater (step, sources[i], k, false))
                {
                    reusedIndex = i;
                    b = buffer;
                    const auto sourceDelay = _getDelay (sources[i].nodeID);
                    if (sourceDelay < maxLatency)
                        sequence.addDelayChannelOp (b, maxLatency - sourceDelay);
                    break;
                }
            }

            if (reusedIndex == sources.size())
            {
                reusedIndex = 0;
                b = _getFreeBuffer (audioBuffers);
                // Claims the destination at once, since the loop below may request more buffers
                // for delayed copies and must not be given this one.
                audioBuffers[static_cast<size_t> (b)].setAssignedToNonExistentNode();

                const auto firstBuffer = _getBufferContaining (sources.front());
                if (firstBuffer >= 0)
                    sequence.addCopyChannelOp (firstBuffer, b);
                else
                    sequence.addClearChannelOp (b);

                const auto sourceDelay = _getDelay (sources.front().nodeID);
                if (sourceDelay < maxLatency)
                    sequence.addDelayChannelOp (b, maxLatency - sourceDelay);
            }

            for (size_t i = 0; i < sources.size(); ++i)
            {
                if (i == reusedIndex)
                    continue;

                auto x = _getBufferContaining (sources[i]);
                if (x < 0)
                    continue;

                const auto sourceDelay = _getDelay (sources[i].nodeID);
                if (sourceDelay < maxLatency)
                {
                    // Delaying in place would also shift the signal for the output's other
                    // readers, so it is done on a copy. That copy stays free because the add op
                    // consumes it immediately.
                    if (_isBufferNeededLater (step, sources[i], k, false))
                    {
                        const auto copy = _getFreeBuffer (audioBuffers);
                        sequence.addCopyChannelOp (x, copy);
                        x = copy;
                    }
                    sequence.addDelayChannelOp (x, maxLatency - sourceDelay);
                }

                sequence.addAddChannelOp (x, b);
            }
        }

        channelsToUse.add (b);
        // Relabelling makes the buffer this node's output. The source it held can no longer be
        // looked up, which is fine because it was either copied or has no readers left.
        if (k < numOuts)
            audioBuffers[static_cast<size_t> (b)].channel = { node.nodeID, k };
    }

    // Outputs beyond the input count have no input to carry, so they get a buffer without a clear
    // op.
    for (int k = numIns; k < numOuts; ++k)
    {
        const auto b = _getFreeBuffer (audioBuffers);
        audioBuffers[static_cast<size_t> (b)].channel = { node.nodeID, k };
        channelsToUse.add (b);
    }

    // MIDI
    const auto& midiSources = sourcesOf (AudioProcessorGraph::midiChannelIndex);
    int m = 0;

    if (midiSources.empty())
    {
        m = _getFreeBuffer (midiBuffers);
        if (processor.acceptsMidi() || processor.producesMidi())
            sequence.addClearMidiBufferOp (m);
    }
    else if (midiSources.size() == 1)
    {
        const auto source = midiSources.front();
        m = _getBufferContaining (source);

        if (m >= 0)
        {
            // The node itself is skipped as a reader: if nobody after it needs these events, it
            // may take over the source's buffer.
            if (_isBufferNeededLater (step, source, -1, true))
            {
                const auto copy = _getFreeBuffer (midiBuffers);
                sequence.addCopyMidiBufferOp (m, copy);
                m = copy;
            }
        }
        else
        {
            // A cycle: the source is built later. Start from silence rather than stale events.
            m = _getFreeBuffer (midiBuffers);
            sequence.addClearMidiBufferOp (m);
        }

        const auto sourceDelay = _getDelay (source.nodeID);
        if (sourceDelay < maxLatency)
            sequence.addDelayMidiBufferOp (m, maxLatency - sourceDelay);
    }
    else
    {
        size_t reusedIndex = midiSources.size();

        for (size_t i = 0; i < midiSources.size(); ++i)
        {
            const auto buffer = _getBufferContaining (midiSources[i]);
            if (buffer >= 0 && ! _isBufferNeededLater (step, midiSources[i], -1, true))
            {
                reusedIndex = i;
                m = buffer;
                const auto sourceDelay = _getDelay (midiSources[i].nodeID);
                if (sourceDelay < maxLatency)
                    sequence.addDelayMidiBufferOp (m, maxLatency - sourceDelay);
                break;
            }
        }

        if (reusedIndex == midiSources.size())
        {
            reusedIndex = 0;
            m = _getFreeBuffer (midiBuffers);
            // Marked as taken so that the delayed copies made below do not get the destination
            // buffer itself.
            midiBuffers[static_cast<size_t> (m)].setAssignedToNonExistentNode();

            const auto firstBuffer = _getBufferContaining (midiSources.front());
            if (firstBuffer >= 0)
                sequence.addCopyMidiBufferOp (firstBuffer, m);
            else
                sequence.addClearMidiBufferOp (m);

            const auto sourceDelay = _getDelay (midiSources.front().nodeID);
            if (sourceDelay < maxLatency)
                sequence.addDelayMidiBufferOp (m, maxLatency - sourceDelay);
        }

        for (size_t i = 0; i < midiSources.size(); ++i)
        {
            if (i == reusedIndex)
                continue;

            auto x = _getBufferContaining (midiSources[i]);
            if (x < 0)
                continue;

            const auto sourceDelay = _getDelay (midiSources[i].nodeID);
            if (sourceDelay < maxLatency)
            {
                // Unlike the audio branch, a MIDI source that needs a delay is copied whether or
                // not it has later readers, so its own buffer is left unchanged.
                const auto copy = _getFreeBuffer (midiBuffers);
                sequence.addCopyMidiBufferOp (x, copy);
                sequence.addDelayMidiBufferOp (copy, maxLatency - sourceDelay);
                x = copy;
            }

            sequence.addAddMidiBufferOp (x, m);
        }
    }

    // Only a node that produces MIDI claims the buffer. The label is what lets later nodes find
    // the events through _getBufferContaining.
    if (processor.producesMidi())
        midiBuffers[static_cast<size_t> (m)].channel = { node.nodeID, AudioProcessorGraph::midiChannelIndex };

    // Must be stored before any later node is built, since those nodes read it to align their own
    // inputs.
    delays[node.nodeID] = maxLatency + processor.getLatencySamples();

    // Only nodes without audio outputs, where paths end, count towards the total. Two of them at
    // 96 and 40 samples give 96.
    if (numOuts == 0)
        totalLatency = std::max (totalLatency, delays[node.nodeID]);

    // The channel count passed on is at least 1, even for a processor without audio channels, in
    // which case channelsToUse is empty.
    sequence.addProcessOp (Node::Ptr (&node), channelsToUse, std::max (1, std::max (numIns, numOuts)), m);
}

template class RenderSequenceBuilder<AudioProcessorGraph::RenderSequenceFloat>;

} // namespace Quorvel
