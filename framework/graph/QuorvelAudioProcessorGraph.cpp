#include "framework/graph/QuorvelAudioProcessorGraph.h"

#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/graph/QuorvelGraphRenderSequence.h"
#include "framework/graph/QuorvelRenderSequenceBuilder.h"

#include <algorithm>

namespace Quorvel
{
namespace
{
// How long one offline block waits for a rebuild on another thread before it gives up.
constexpr double offlineWaitLimitMs = 2000.0;

bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

//==============================================================================
bool AudioProcessorGraph::Connection::operator< (const Connection& other) const noexcept
{
    if (source.nodeID != other.source.nodeID)
        return source.nodeID < other.source.nodeID;
    if (destination.nodeID != other.destination.nodeID)
        return destination.nodeID < other.destination.nodeID;
    if (source.channelIndex != other.source.channelIndex)
        return source.channelIndex < other.source.channelIndex;
    return destination.channelIndex < other.destination.channelIndex;
}

//==============================================================================
AudioProcessorGraph::Node::Node (NodeID id, std::unique_ptr<juce::AudioProcessor> processorToOwn) noexcept
    : nodeID (id),
      processor (std::move (processorToOwn))
{
}

AudioProcessorGraph::Node::~Node() = default;

bool AudioProcessorGraph::Node::isBypassedByRule() const
{
    if (processor == nullptr)
        return false;
    if (auto* bypassParameter = processor->getBypassParameter())
        return bypassParameter->getValue() != 0.0f;
    return bypassed.load (std::memory_order_acquire);
}

void AudioProcessorGraph::Node::setParentGraph (AudioProcessorGraph* graph) const
{
    const juce::ScopedLock nodeLock (lock);
    if (auto* io = dynamic_cast<AudioGraphIOProcessor*> (processor.get()))
        io->setParentGraph (graph);
}

void AudioProcessorGraph::Node::prepare (double sampleRate, int blockSize, AudioProcessorGraph* graph)
{
    const juce::ScopedLock nodeLock (lock);
    if (isPrepared())
        return;

    setParentGraph (graph);
    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    prepared.store (true, std::memory_order_release);
}

void AudioProcessorGraph::Node::release()
{
    const juce::ScopedLock nodeLock (lock);
    if (! isPrepared())
        return;

    prepared.store (false, std::memory_order_release);
    processor->releaseResources();
}

//==============================================================================
AudioProcessorGraph::AudioProcessorGraph()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

AudioProcessorGraph::~AudioProcessorGraph()
{
    cancelPendingUpdate();

    std::unique_ptr<RenderSequenceFloat> oldSequence;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        oldSequence = std::move (renderSequence);
    }
    oldSequence.reset();

    clear();
    cancelPendingUpdate();

    {
        const juce::ScopedLock graphLock (getCallbackLock());
        oldSequence = std::move (renderSequence);
    }
    oldSequence.reset();
    nodes.clear();
}

AudioProcessorGraph::Node::Ptr AudioProcessorGraph::addNode (std::unique_ptr<juce::AudioProcessor> newProcessor, NodeID nodeId)
{
    if (newProcessor == nullptr || newProcessor.get() == this)
    {
        // The graph is never owned by itself: give the pointer back rather than delete the graph.
        if (newProcessor.get() == this)
            newProcessor.release();
        return nullptr;
    }

    for (auto* node : nodes)
        if (node->getProcessor() == newProcessor.get() || node->nodeID == nodeId)
        {
            // Already owned by a node: deleting it here would leave that node dangling.
            if (node->getProcessor() == newProcessor.get())
                newProcessor.release();
            return nullptr;
        }

    newProcessor->setPlayHead (getPlayHead());

    Node::Ptr node (new Node (nodeId, std::move (newProcessor)));
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        nodes.add (node);
    }

    node->setParentGraph (this);
    requestRebuild();
    return node;
}

void AudioProcessorGraph::clear()
{
    // The rebuild at the end takes the build lock, which comes before the graph lock.
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    const juce::ScopedLock graphLock (getCallbackLock());

    if (nodes.isEmpty())
        return;

    connections.clear();
    connections.shrink_to_fit();

    // The running sequence may keep some nodes alive; their links to nodes that go now must not
    // outlive them.
    for (auto* node : nodes)
    {
        node->inputs.clear();
        node->outputs.clear();
    }

    nodes.clear();
    requestRebuild();
}

std::vector<AudioProcessorGraph::Connection> AudioProcessorGraph::getConnections() const
{
    auto sorted = connections;
    std::sort (sorted.begin(), sorted.end());
    sorted.erase (std::unique (sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

bool AudioProcessorGraph::isConnected (const Connection& connection) const noexcept
{
    return std::find (connections.begin(), connections.end(), connection) != connections.end();
}

void AudioProcessorGraph::_addConnectionRecord (Node& source, Node& destination, const Connection& connection)
{
    source.outputs.push_back ({ &destination, connection.destination.channelIndex, connection.source.channelIndex });
    destination.inputs.push_back ({ &source, connection.source.channelIndex, connection.destination.channelIndex });
    connections.push_back (connection);
}

bool AudioProcessorGraph::_removeConnectionRecord (Node& source, Node& destination, const Connection& connection)
{
    const Node::Link outputEntry { &destination, connection.destination.channelIndex, connection.source.channelIndex };
    const Node::Link inputEntry { &source, connection.source.channelIndex, connection.destination.channelIndex };

    if (std::find (source.outputs.begin(), source.outputs.end(), outputEntry) == source.outputs.end())
        return false;

    source.outputs.erase (std::remove (source.outputs.begin(), source.outputs.end(), outputEntry), source.outputs.end());
    destination.inputs.erase (std::remove (destination.inputs.begin(), destination.inputs.end(), inputEntry),
                              destination.inputs.end());

    const auto found = std::find (connections.begin(), connections.end(), connection);
    if (found != connections.end())
        connections.erase (found);
    return true;
}

AudioProcessorGraph::Node* AudioProcessorGraph::getNodeForId (NodeID nodeId) const noexcept
{
    if (nodeId == 0 || nodeId > static_cast<NodeID> (nodes.size()))
        return nullptr;

    auto* node = nodes.getUnchecked (static_cast<int> (nodeId - 1)).get();
    // Lookups go by position; a caller that numbered its nodes differently gets nothing rather than
    // the wrong node.
    return node != nullptr && node->nodeID == nodeId ? node : nullptr;
}

void AudioProcessorGraph::requestRebuild()
{
    // Prepared means prepareToPlay ran, not that a sequence is in place: a prepare made while rebuilding
    // was suspended leaves none, and the end of the suspension must build it.
    if (rebuildSuspensionCount.load() != 0)
        return;

    {
        const std::lock_guard<std::recursive_mutex> serial (buildLock);
        if (! prepareSettings.valid)
            return;
    }

    if (isOnMessageThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void AudioProcessorGraph::handleAsyncUpdate()
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);

    if (rebuildSuspensionCount.load() == 0)
        buildRenderingSequence();
}

void AudioProcessorGraph::_prepareNodeAtCurrentSettings (Node& node)
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    node.prepare (getSampleRate(), getBlockSize(), this);
}

void AudioProcessorGraph::_releaseNode (Node& node)
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    node.release();
}

void AudioProcessorGraph::buildRenderingSequence()
{
    // A prepare on another thread either finished before this read its settings, or waits until this
    // build is done and then releases and prepares the nodes again: no node keeps an older rate.
    // The rate and block size are written by prepareToPlay, under the same lock.
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    const auto sampleRate = getSampleRate();
    const auto samplesPerBlock = getBlockSize();
    renderSequenceBuildStarting (sampleRate, samplesPerBlock);

    for (auto* node : nodes)
        if (! node->isPrepared() && ! node->isBypassedByRule())
            node->prepare (sampleRate, samplesPerBlock, this);

    auto newSequence = std::make_unique<RenderSequenceFloat>();
    const auto totalLatency = RenderSequenceBuilder<RenderSequenceFloat>::build (*this, *newSequence);

    setLatencySamples (totalLatency);
    graphLatency.store (totalLatency, std::memory_order_release);
    newSequence->prepareBuffers (samplesPerBlock);

    std::unique_ptr<RenderSequenceFloat> oldSequence;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        oldSequence = std::move (renderSequence);
        renderSequence = std::move (newSequence);
        prepared.store (true, std::memory_order_release);
    }

    for (auto* node : nodes)
        if (node->isPrepared() && node->isBypassedByRule())
            node->release();

    rebuilt.store (true, std::memory_order_release);
    renderingSequenceRebuilt();
    nodeLatencyChanged.store (false, std::memory_order_release);

    oldSequence.reset();
}

juce::StringArray AudioProcessorGraph::describeRenderSequence() const
{
    const juce::ScopedLock graphLock (getCallbackLock());
    return renderSequence != nullptr ? renderSequence->describeOperations() : juce::StringArray();
}

//==============================================================================
void AudioProcessorGraph::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    std::unique_ptr<RenderSequenceFloat> oldSequence;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

        const PrepareSettings newSettings { getProcessingPrecision(), sampleRate, samplesPerBlock, true };
        if (! (newSettings == prepareSettings))
        {
            prepareSettings.valid = false;
            prepared.store (false, std::memory_order_release);
            for (auto* node : nodes)
                node->release();
            prepareSettings = newSettings;
        }

        oldSequence = std::move (renderSequence);
    }
    oldSequence.reset();

    handleAsyncUpdate();
}

void AudioProcessorGraph::releaseResources()
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    const juce::ScopedLock graphLock (getCallbackLock());
    cancelPendingUpdate();
    prepareSettings.valid = false;
    prepared.store (false, std::memory_order_release);

    for (auto* node : nodes)
        node->release();

    if (renderSequence != nullptr)
        renderSequence->releaseBuffers();
}

void AudioProcessorGraph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto offline = nonRealtime.load (std::memory_order_acquire);

    if (! isPrepared())
    {
        // Offline rendering may build here, unless another thread is building (the wait below then
        // lets it finish). In real time the block stays silent and the mark asks the message thread
        // for the rebuild (asking which thread this is would take JUCE's lock).
        if (offline)
        {
            const std::unique_lock<std::recursive_mutex> serial (buildLock, std::try_to_lock);
            if (serial.owns_lock())
                handleAsyncUpdate();
        }
        else
        {
            nodeLatencyChanged.store (true, std::memory_order_release);
        }
    }

    if (offline)
    {
        // Offline rendering waits for a rebuild another thread is making (a state load holds rebuilds
        // back), but not for ever: the caller holds the plug-in's callback lock, which that thread may
        // need before it gets to the rebuild. Past the limit this block is silent, and so is every
        // block after it, without waiting, until the graph is prepared again; the blocks are counted
        // for the message thread to report.
        if (! isPrepared() && ! offlineWaitExpired.load (std::memory_order_relaxed))
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + offlineWaitLimitMs;

            while (! isPrepared() && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::Thread::sleep (1);

            offlineWaitExpired.store (! isPrepared(), std::memory_order_relaxed);
        }

        if (! isPrepared())
        {
            nodeLatencyChanged.store (true, std::memory_order_release);
            offlineSilentBlocks.fetch_add (1, std::memory_order_relaxed);
            buffer.clear();
            midi.clear();
            return;
        }

        _endOfflineSilence();

        const juce::ScopedLock graphLock (getCallbackLock());
        if (renderSequence != nullptr)
            renderSequence->perform (buffer, midi, getPlayHead());
        return;
    }

    _endOfflineSilence();

    // A writer holds the graph lock only to swap the sequence; the audio thread never waits for it
    // and gives one silent block instead.
    const juce::ScopedTryLock graphLock (getCallbackLock());

    if (graphLock.isLocked() && isPrepared() && renderSequence != nullptr)
    {
        if (resetRequested.exchange (false, std::memory_order_acq_rel))
            for (auto* node : nodes)
                node->getProcessor()->reset();

        renderSequence->perform (buffer, midi, getPlayHead());
    }
    else
    {
        buffer.clear();
        midi.clear();
    }
}

void AudioProcessorGraph::_endOfflineSilence() noexcept
{
    if (! offlineWaitExpired.load (std::memory_order_relaxed))
        return;

    offlineWaitExpired.store (false, std::memory_order_relaxed);
    const auto blocks = (juce::uint64) juce::jmax (0, offlineSilentBlocks.exchange (0, std::memory_order_relaxed));
    offlineSilenceToReport.fetch_add ((juce::uint64 { 1 } << 32) + blocks, std::memory_order_release);
}

AudioProcessorGraph::OfflineSilence AudioProcessorGraph::takeOfflineSilence (bool includeOngoing) noexcept
{
    if (includeOngoing)
        _endOfflineSilence();

    const auto taken = offlineSilenceToReport.exchange (0, std::memory_order_acquire);
    return { (int) (taken >> 32), (int) (taken & 0xffffffffu) };
}

void AudioProcessorGraph::reset()
{
    const juce::ScopedLock graphLock (getCallbackLock());
    for (auto* node : nodes)
        node->getProcessor()->reset();
}

void AudioProcessorGraph::setNonRealtime (bool isNonRealtime) noexcept
{
    const juce::ScopedLock graphLock (getCallbackLock());
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    nonRealtime.store (isNonRealtime, std::memory_order_release);
    for (auto* node : nodes)
        node->getProcessor()->setNonRealtime (isNonRealtime);
}

} // namespace Quorvel
