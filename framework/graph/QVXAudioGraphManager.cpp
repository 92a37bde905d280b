/*
 * Edits an audio graph by whole-number node ids and carries each edit on to the nodes at both
 * ends. Connection edits pass through one add and one remove method, which change the graph's
 * links, ask for a rebuild if a link changed, and then call _tellNodes. A connection is therefore
 * known in two places: the graph's links, read by connectionExists, and the nodes' own input
 * records, read by destinationContainsAnyConnections. A ValueTree stores connections by node name
 * and channel text, and restoring one re-applies the stored bypass settings last. Changing bypass
 * can also release or prepare the node, under the build lock.
 */
#include "framework/graph/QVXAudioGraphManager.h"

#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXTreeValueParsing.h"

#include <algorithm>

namespace
{
// The product node whose channels carry names in stored states; every other node's channels are
// stored as decimal text.
constexpr int namedChannelNodeId = 3;
} // namespace

QVXAudioGraphManager::QVXAudioGraphManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXAudioGraphManager::~QVXAudioGraphManager()
{
    // Clearing by hand fixes the order: the banks go before the groups, and both go before any
    // other member or the base class is destroyed.
    processorGroupBanks.clear (true);
    processorGroups.clear (true);
}

//==============================================================================
QVXAudioGraphManager::Node* QVXAudioGraphManager::_getNode (int nodeId) const noexcept
{
    // Ids start at 1. Testing first keeps "no node" values such as -1 from being cast to NodeID
    // and looked up.
    return nodeId >= 1 ? getNodeForId (static_cast<NodeID> (nodeId)) : nullptr;
}

// Checks nothing: the ids and channels may name no real node or channel. The add method tests both
// ends before it links them.
QVXAudioGraphManager::Connection QVXAudioGraphManager::_makeConnection (int sourceNode, int sourceChannel,
                                                                       int destinationNode, int destinationChannel) noexcept
{
    return { { static_cast<NodeID> (sourceNode), sourceChannel }, { static_cast<NodeID> (destinationNode), destinationChannel } };
}

// Null means either that no node has this id or that its processor is not a QVXProcessorNodeBase,
// so callers must test the result in both cases.
QVXProcessorNodeBase* QVXAudioGraphManager::getNodeProcessor (int nodeId)
{
    auto* node = _getNode (nodeId);
    return node != nullptr ? dynamic_cast<QVXProcessorNodeBase*> (node->getProcessor()) : nullptr;
}

juce::Array<QVXProcessorNodeBase*> QVXAudioGraphManager::getNodeProcessors()
{
    juce::Array<QVXProcessorNodeBase*> processors;
    for (auto* node : getNodes())
        if (auto* nodeBase = dynamic_cast<QVXProcessorNodeBase*> (node->getProcessor()))
            processors.add (nodeBase);
    return processors;
}

//==============================================================================
void QVXAudioGraphManager::createAndAddConnection (int sourceNode, int sourceChannel, int destinationNode,
                                                   int destinationChannel, bool stereo)
{
    _addConnectionAndUpdateDestinationNode (_makeConnection (sourceNode, sourceChannel, destinationNode, destinationChannel));

    // The second call passes false, so the recursion stops after one more pair. For example,
    // channels 0 -> 2 with stereo set also connect 1 -> 3.
    if (stereo)
        createAndAddConnection (sourceNode, sourceChannel + 1, destinationNode, destinationChannel + 1, false);
}

void QVXAudioGraphManager::findAndRemoveConnection (int sourceNode, int sourceChannel, int destinationNode,
                                                    int destinationChannel, bool stereo)
{
    const auto wanted = _makeConnection (sourceNode, sourceChannel, destinationNode, destinationChannel);
    // Walking a copy keeps the loop valid whatever a removal does to `connections`. A connection
    // that is not in the list leaves both the graph and the nodes' records untouched.
    const auto copy = connections;
    for (const auto& connection : copy)
        if (connection == wanted)
            _removeConnectionAndUpdateDestinationNode (connection);

    if (stereo)
        findAndRemoveConnection (sourceNode, sourceChannel + 1, destinationNode, destinationChannel + 1, false);
}

bool QVXAudioGraphManager::connectionExists (int sourceNode, int sourceChannel, int destinationNode, int destinationChannel)
{
    return isConnected (_makeConnection (sourceNode, sourceChannel, destinationNode, destinationChannel));
}

bool QVXAudioGraphManager::sourceHasConnectionToDestination (int sourceNode, int destinationNode)
{
    auto* source = _getNode (sourceNode);
    auto* destination = _getNode (destinationNode);
    if (source == nullptr || destination == nullptr)
        return false;

    // Channels are ignored, so a single link of either kind, audio or MIDI, is enough. Only this
    // direction counts: a link from the destination back to the source gives false.
    return std::any_of (source->outputs.begin(), source->outputs.end(),
                        [destination] (const Node::Link& link) { return link.otherNode == destination; });
}

// Answers from the node's own input records, which _tellNodes updates for audio channels, and not
// from the graph's links. An unknown node, a negative channel or one past the end of the records
// gives false.
bool QVXAudioGraphManager::destinationContainsAnyConnections (int nodeId, int channel)
{
    auto* nodeBase = getNodeProcessor (nodeId);
    if (nodeBase == nullptr)
        return false;

    const auto& records = nodeBase->getInputChannelDetails();
    return juce::isPositiveAndBelow (channel, static_cast<int> (records.size())) && records[static_cast<size_t> (channel)].connected;
}

void QVXAudioGraphManager::removeAllConnectionsToDestination (int destinationNode, int destinationChannel)
{
    const NodeAndChannel destination { static_cast<NodeID> (destinationNode), destinationChannel };
    // Several sources may feed one input channel, so the loop goes on after a match. It walks a
    // copy because each match is removed on the way.
    const auto copy = connections;
    for (const auto& connection : copy)
        if (connection.destination == destination)
            _removeConnectionAndUpdateDestinationNode (connection);
}

// Returns the first match in the graph's order, so when several sources feed the channel the
// others are not reported. -1 means nothing is connected, and _getNode turns that value into null.
int QVXAudioGraphManager::getSourceNodeToDestination (int destinationNode, int destinationChannel)
{
    const NodeAndChannel destination { static_cast<NodeID> (destinationNode), destinationChannel };
    for (const auto& connection : getConnections())
        if (connection.destination == destination)
            return static_cast<int> (connection.source.nodeID);
    return -1;
}

void QVXAudioGraphManager::_addConnectionAndUpdateDestinationNode (const Connection& connection)
{
    auto* source = _getNode (static_cast<int> (connection.source.nodeID));
    auto* destination = _getNode (static_cast<int> (connection.destination.nodeID));

    // Both nodes must exist and differ, and the ends must be both MIDI or both audio. The null
    // tests come first because the block below dereferences both nodes.
    auto accepted = source != nullptr && destination != nullptr && source != destination
                 && connection.source.isMIDI() == connection.destination.isMIDI()
                 && connection.source.channelIndex >= 0 && connection.destination.channelIndex >= 0;

    if (accepted)
    {
        const auto* sourceProcessor = source->getProcessor();
        const auto* destinationProcessor = destination->getProcessor();

        // A MIDI end carries a marker instead of a real channel number, so it is checked against
        // the processor's MIDI ability and not its channel count. An audio source with 2 outputs
        // accepts channels 0 and 1 and refuses 2.
        accepted = connection.source.isMIDI() ? sourceProcessor->producesMidi()
                                              : connection.source.channelIndex < sourceProcessor->getTotalNumOutputChannels();
        accepted = accepted
                && (connection.destination.isMIDI() ? destinationProcessor->acceptsMidi()
                                                    : connection.destination.channelIndex < destinationProcessor->getTotalNumInputChannels());

        // The link as the source sees it: the other node, the other node's channel, then its own
        // channel. Finding an equal entry among its outputs means the connection already exists,
        // and it is not added twice.
        const Node::Link entry { destination, connection.destination.channelIndex, connection.source.channelIndex };
        accepted = accepted && std::find (source->outputs.begin(), source->outputs.end(), entry) == source->outputs.end();
    }

    if (accepted)
    {
        _addConnectionRecord (*source, *destination, connection);
        requestRebuild();
    }

    _tellNodes (connection, QVXAddOrRemove::add);
}

void QVXAudioGraphManager::_removeConnectionAndUpdateDestinationNode (const Connection& connection)
{
    auto* source = _getNode (static_cast<int> (connection.source.nodeID));
    auto* destination = _getNode (static_cast<int> (connection.destination.nodeID));

    // The null tests must stay ahead of _removeConnectionRecord, which takes references. Its
    // result decides on the rebuild, so removing a link the graph does not hold asks for none.
    if (source != nullptr && destination != nullptr && _removeConnectionRecord (*source, *destination, connection))
        requestRebuild();

    _tellNodes (connection, QVXAddOrRemove::remove);
}

void QVXAudioGraphManager::_tellNodes (const Connection& connection, QVXAddOrRemove change)
{
    // The nodes' records cover audio channels only.
    if (connection.destination.isMIDI())
        return;

    const auto sourceId = static_cast<int> (connection.source.nodeID);
    const auto destinationId = static_cast<int> (connection.destination.nodeID);

    // Each end is told its own channel together with the far end's node and channel. For 4/1 ->
    // 6/0, node 4 hears of output channel 1 joined to {6, 0}, and node 6 hears of input channel 0
    // joined to {4, 1}.
    if (auto* sourceNode = getNodeProcessor (sourceId))
        sourceNode->connectionChanged (QVXInputOutput::output, change, connection.source.channelIndex,
                                       { destinationId, connection.destination.channelIndex });

    if (auto* destinationNode = getNodeProcessor (destinationId))
        destinationNode->connectionChanged (QVXInputOutput::input, change, connection.destination.channelIndex,
                                            { sourceId, connection.source.channelIndex });
}

//==============================================================================
void QVXAudioGraphManager::setNodeBypassed (int nodeId, bool shouldBeBypassed)
{
    auto* nodeBase = getNodeProcessor (nodeId);
    auto* node = _getNode (nodeId);
    if (nodeBase == nullptr || node == nullptr)
        return;

    // Written before the early return below, so the stored setting is updated even when the
    // graph's node is already in the wanted state.
    nodeBase->getPropertyTree().setProperty (QVXNodeBasePropertyIdentifiers[0], shouldBeBypassed, nullptr);

    if (node->isBypassedByRule() == shouldBeBypassed)
        return;

    auto* bypassParameter = nodeBase->getBypassParameter();
    const auto setFlags = [&]
    {
        if (bypassParameter != nullptr)
            bypassParameter->setValue (shouldBeBypassed ? 1.0f : 0.0f);

        // The order of these stores matters. node->bypassed comes last with release ordering, so a
        // thread that reads its new value with an acquire load also sees the two flags stored
        // before it, including the pending flush when the node becomes active again.
        nodeBase->bypassed.store (shouldBeBypassed, std::memory_order_release);
        nodeBase->flushAndResyncPending.store (! shouldBeBypassed, std::memory_order_release);
        node->bypassed.store (shouldBeBypassed, std::memory_order_release);
    };

    {
        // A prepare on a host's thread must not interleave with the node's prepare or release here.
        // Blocks take no lock: they pass a bypassed or unprepared node through, so the node is
        // marked bypassed before it is released, and prepared before it is marked active again.
        const std::lock_guard<std::recursive_mutex> serial (getBuildLock());

        if (shouldBeBypassed)
        {
            setFlags();
            // While the graph is unprepared only the flags change. The mutex is recursive, so code
            // called from here may lock it again on this thread without a deadlock.
            if (isGraphPrepared() && nodeBase->isPrepared())
                releaseNode (nodeId);
        }
        else
        {
            // A node that is still prepared is not prepared a second time; it just becomes active
            // through the flags.
            if (isGraphPrepared() && ! nodeBase->isPrepared())
                prepareNode (nodeId);
            setFlags();
        }
    }

    // The host hears of it outside every lock.
    if (bypassParameter != nullptr)
        bypassParameter->sendValueChangedMessageToListeners (shouldBeBypassed ? 1.0f : 0.0f);
}

void QVXAudioGraphManager::setNodeSuspended (int nodeId, bool shouldBeSuspended)
{
    // The qualified name picks the base class's overload, which takes the node itself instead of
    // an id. An unknown id is ignored.
    if (auto* node = _getNode (nodeId))
        Quorvel::AudioProcessorGraph::setNodeSuspended (*node, shouldBeSuspended);
}

bool QVXAudioGraphManager::getNodeBypassed (int nodeId)
{
    // Reads the stored property and not the live flags, which is what lets setConnectionsValueTree
    // bring the flags into line with a restored state. A missing or unreadable value counts as not
    // bypassed.
    auto* nodeBase = getNodeProcessor (nodeId);
    // A stored state may bring the property before the node ever held it: read as outside text.
    return nodeBase != nullptr
        && QVXSafeNumber::readBool (nodeBase->getPropertyTree().getProperty (QVXNodeBasePropertyIdentifiers[0], false)).value_or (false);
}

QVXProcessorGroup* QVXAudioGraphManager::getProcessorGroup (int index)
{
    // Any index outside the array, negative ones included, gives null.
    return juce::isPositiveAndBelow (index, processorGroups.size()) ? processorGroups.getUnchecked (index) : nullptr;
}

QVXProcessorGroupBank* QVXAudioGraphManager::getProcessorGroupBank (int index)
{
    return juce::isPositiveAndBelow (index, processorGroupBanks.size()) ? processorGroupBanks.getUnchecked (index) : nullptr;
}

//==============================================================================
juce::String QVXAudioGraphManager::_getChannelName (int nodeId, int channel, bool isSourceEnd)
{
    // The end of the connection selects the map, because a source end names an output channel and
    // a destination end an input channel. _readChannel makes the same choice in reverse, so the
    // two must change together.
    if (nodeId == namedChannelNodeId)
    {
        const auto& names = isSourceEnd ? QVXTovrenNodeInfo::OutputIDToNameMap : QVXTovrenNodeInfo::InputIDToNameMap;
        const auto found = names.find (channel);
        return found != names.end() ? found->second : juce::String ("ERROR");
    }

    // getNodeString answers "ERROR" for an id it does not know, so that text serves here as the
    // test for a real node.
    if (QVXNodeDefines::getNodeString (nodeId) != "ERROR")
        return juce::String (channel);

    return "ERROR";
}

std::optional<int> QVXAudioGraphManager::_readChannel (int nodeId, const juce::String& text, bool isSourceEnd) const
{
    if (nodeId == namedChannelNodeId)
    {
        const auto& ids = isSourceEnd ? QVXTovrenNodeInfo::OutputNameToIDMap : QVXTovrenNodeInfo::InputNameToIDMap;
        const auto found = ids.find (text);
        return found != ids.end() ? std::optional<int> (found->second) : std::nullopt;
    }

    // The upper bound is midiChannelIndex because _getChannelName writes a MIDI end as that plain
    // number. Whether the node really has the channel is not decided here but when the connection
    // is added.
    if (QVXNodeDefines::getNodeString (nodeId) != "ERROR")
        return qvxParseTreeInt (text, 0, midiChannelIndex);

    return std::nullopt;
}

juce::ValueTree QVXAudioGraphManager::getConnectionsValueTree (juce::String treeType)
{
    juce::ValueTree tree { juce::Identifier (treeType) };

    for (const auto& connection : getConnections())
    {
        const auto sourceId = static_cast<int> (connection.source.nodeID);
        const auto destinationId = static_cast<int> (connection.destination.nodeID);

        // One child holds one channel pair, so a stereo connection is stored as two children.
        // Nodes are written by name, and setConnectionsValueTree reads back the same four
        // properties.
        juce::ValueTree child { CONNECTION_IDENTIFIER };
        child.setProperty (SOURCE_NODE_IDENTIFIER, QVXNodeDefines::getNodeString (sourceId), nullptr);
        child.setProperty (SOURCE_CHANNEL_IDENTIFIER, _getChannelName (sourceId, connection.source.channelIndex, true), nullptr);
        child.setProperty (DESTINATION_NODE_IDENTIFIER, QVXNodeDefines::getNodeString (destinationId), nullptr);
        child.setProperty (DESTINATION_CHANNEL_IDENTIFIER,
                           _getChannelName (destinationId, connection.destination.channelIndex, false), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void QVXAudioGraphManager::setConnectionsValueTree (juce::ValueTree tree)
{
    // Lowers the count before the edits begin. The call at the end must be reached to raise it
    // again, so leaving this method early would keep the count one too low.
    setRebuildGraphOnChange (false);

    for (const auto& connection : getConnections())
        _removeConnectionAndUpdateDestinationNode (connection);

    for (const auto& child : tree)
    {
        if (! child.hasType (CONNECTION_IDENTIFIER))
            continue;

        const auto sourceName = child.getProperty (SOURCE_NODE_IDENTIFIER).toString();
        const auto sourceChannelText = child.getProperty (SOURCE_CHANNEL_IDENTIFIER).toString();
        const auto destinationName = child.getProperty (DESTINATION_NODE_IDENTIFIER).toString();
        const auto destinationChannelText = child.getProperty (DESTINATION_CHANNEL_IDENTIFIER).toString();

        const auto sourceId = QVXNodeDefines::getNodeID (sourceName);
        const auto destinationId = QVXNodeDefines::getNodeID (destinationName);
        // A negative id marks a node name that is not known. Such an entry is skipped without a
        // log message, unlike the channel errors below.
        if (sourceId < 0 || destinationId < 0)
            continue;

        const auto sourceChannel = _readChannel (sourceId, sourceChannelText, true);
        const auto destinationChannel = _readChannel (destinationId, destinationChannelText, false);
        if (! sourceChannel.has_value() || ! destinationChannel.has_value())
        {
            _log ("Stored connection " + sourceName + "/" + sourceChannelText + " -> " + destinationName + "/"
                  + destinationChannelText + " names a channel that does not exist; ignored.");
            continue;
        }

        // Stereo is false because each stored child already describes a single channel pair; true
        // would add a neighbouring pair that the state never named.
        createAndAddConnection (sourceId, *sourceChannel, destinationId, *destinationChannel, false);

        // createAndAddConnection returns nothing, so the graph is asked afterwards whether the
        // link is there. A pair stored twice passes quietly, since the first copy already made the
        // link.
        if (! connectionExists (sourceId, *sourceChannel, destinationId, *destinationChannel))
            _log ("Stored connection " + sourceName + "/" + sourceChannelText + " -> " + destinationName + "/"
                  + destinationChannelText + " cannot be made; ignored.");
    }

    // The node-properties section was applied before this one: make the graph follow each node's
    // stored "Bypassed" property.
    for (auto* nodeBase : getNodeProcessors())
        setNodeBypassed (nodeBase->getNodeID(), getNodeBypassed (nodeBase->getNodeID()));

    setRebuildGraphOnChange (true);
}

void QVXAudioGraphManager::_log (const juce::String& text)
{
    // Without a processor interface there is no log stream, and the message is dropped.
    if (mProcessorInterface != nullptr)
        mProcessorInterface->getLogStream() << QVXLogLevel::WARN << text;
}

//==============================================================================
void QVXAudioGraphManager::setRebuildGraphOnChange (bool rebuildOnChange)
{
    // Counts instead of switching, so that paired calls can nest: from 0, two calls with false
    // give -1 and -2, and two with true return it to 0. Each false needs its own true. A rebuild
    // is requested on both kinds of call, which picks up edits made in between.
    rebuildSuspensionCount += rebuildOnChange ? 1 : -1;
    requestRebuild();
}

void QVXAudioGraphManager::resetGraph()
{
    reset();
}

// Takes no lock in this method; setNodeBypassed holds the build lock around its call. An unknown
// id does nothing, and the same holds for releaseNode.
void QVXAudioGraphManager::prepareNode (int nodeId)
{
    if (auto* node = _getNode (nodeId))
        _prepareNodeAtCurrentSettings (*node);
}

void QVXAudioGraphManager::releaseNode (int nodeId)
{
    if (auto* node = _getNode (nodeId))
        _releaseNode (*node);
}

void QVXAudioGraphManager::rebuildGraph()
{
    requestRebuild();
}

void QVXAudioGraphManager::notifyLatencyChangeInGraphNode()
{
    // Only raises a flag and does no latency work here, so several calls made before the flag is
    // cleared count as one.
    nodeLatencyChanged.exchange (true, std::memory_order_acq_rel);
}

void QVXAudioGraphManager::addGraphListener (GraphListener* listener)
{
    graphListeners.add (listener);
}

void QVXAudioGraphManager::removeGraphListener (GraphListener* listener)
{
    graphListeners.remove (listener);
}

void QVXAudioGraphManager::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Quorvel::AudioProcessorGraph::prepareToPlay (sampleRate, samplesPerBlock);
    // Raised after the base class has finished, so that during the first prepare setNodeBypassed
    // does not take the graph for prepared too early.
    graphPrepared.store (true, std::memory_order_release);
}

void QVXAudioGraphManager::renderingSequenceRebuilt()
{
    // The null first argument names no listener to leave out. The lambda captures nothing, so it
    // stays valid even if it runs after this method has returned.
    graphListeners.callExcludingOnMessageThread (nullptr, [] (GraphListener& listener) { listener.graphRenderingSequenceRebuilt(); },
                                                 true);
}
