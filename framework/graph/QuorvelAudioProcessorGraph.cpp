#include "framework/graph/QuorvelAudioProcessorGraph.h"

#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/graph/QuorvelGraphRenderSequence.h"
#include "framework/graph/QuorvelRenderSequenceBuilder.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace Quorvel
{
namespace
{
// Both passing-by words (see offlinePassingBy): the blocks in the high 32 bits, the nodes' bits in
// the low ones.
constexpr juce::uint64 onePassedByBlock = juce::uint64 { 1 } << 32;
constexpr juce::uint64 passedByNodesMask = 0xffffffffu;

/** Adds the blocks of one passing-by word to another and merges their nodes, in one step. Lock-free:
    a reader's exchange in between only makes it try again. */
void addPassingBy (std::atomic<juce::uint64>& word, juce::uint64 toAdd) noexcept
{
    auto current = word.load (std::memory_order_relaxed);
    while (! word.compare_exchange_weak (current, (current + (toAdd & ~passedByNodesMask)) | (toAdd & passedByNodesMask),
                                         std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** Counts a block in progress for writers (see waitForBlockInProgress) while it lives, and names
    the thread running it: a node that prepares or releases a node from within the block must not
    wait for that block to end. (Not a thread_local: in a plug-in loaded at run time its first use on
    a thread may allocate.) */
struct BlockInProgress
{
    BlockInProgress (std::atomic<juce::uint32>& countToUse, std::atomic<juce::Thread::ThreadID>& threadToUse) noexcept
        : count (countToUse), thread (threadToUse)
    {
        thread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
        count.fetch_add (1, std::memory_order_seq_cst);
    }

    ~BlockInProgress()
    {
        count.fetch_add (1, std::memory_order_seq_cst);
    }

    std::atomic<juce::uint32>& count;
    std::atomic<juce::Thread::ThreadID>& thread;
};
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

AudioProcessorGraph::Node::ChangeScope::ChangeScope (Node& nodeToChange, const AudioProcessorGraph& graphToUse) noexcept
    : node (nodeToChange), graph (graphToUse)
{
    node.changing.store (true, std::memory_order_seq_cst);
    graph.nodesBeingChanged.fetch_add (1, std::memory_order_seq_cst);
    graph.waitForBlockInProgress();
}

AudioProcessorGraph::Node::ChangeScope::~ChangeScope()
{
    node.changing.store (false, std::memory_order_seq_cst);
    graph.nodesBeingChanged.fetch_sub (1, std::memory_order_seq_cst);
}

void AudioProcessorGraph::Node::prepare (double sampleRate, int blockSize, AudioProcessorGraph* graph)
{
    const juce::ScopedLock nodeLock (lock);
    if (isPrepared())
        return;

    const ChangeScope change (*this, *graph);
    setParentGraph (graph);
    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    prepared.store (true, std::memory_order_release);
}

void AudioProcessorGraph::Node::release (const AudioProcessorGraph& graph)
{
    const juce::ScopedLock nodeLock (lock);
    if (! isPrepared())
        return;

    const ChangeScope change (*this, graph);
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

    {
        const std::lock_guard<std::recursive_mutex> serial (buildLock);
        _withdrawSequence().reset();
    }

    clear();
    cancelPendingUpdate();

    {
        const std::lock_guard<std::recursive_mutex> serial (buildLock);
        _withdrawSequence().reset();
    }
    nodes.clear();
}

std::unique_ptr<AudioProcessorGraph::RenderSequenceFloat> AudioProcessorGraph::_withdrawSequence()
{
    std::unique_ptr<RenderSequenceFloat> withdrawn;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        activeSequence.store (nullptr, std::memory_order_seq_cst);
        withdrawn = std::move (renderSequence);
    }

    waitForBlockInProgress();
    return withdrawn;
}

void AudioProcessorGraph::waitForBlockInProgress() const noexcept
{
    // Pairs with the block's increment: the caller stored its change before this load, the block
    // reads what it needs after its increment, so either the block sees the change or this sees the
    // block and waits for it to end.
    const auto count = blockCount.load (std::memory_order_seq_cst);
    if ((count & 1u) == 0 || blockThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId())
        return;

    writerWaitsBegun.fetch_add (1, std::memory_order_relaxed);
    while (blockCount.load (std::memory_order_seq_cst) == count)
        std::this_thread::yield();
}

void AudioProcessorGraph::setNodeSuspended (Node& node, bool shouldBeSuspended)
{
    node.getProcessor()->suspendProcessing (shouldBeSuspended);
    node.suspended.store (shouldBeSuspended, std::memory_order_seq_cst);

    if (shouldBeSuspended)
        waitForBlockInProgress();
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
        const std::lock_guard<std::recursive_mutex> serial (buildLock);
        nodes.ensureStorageAllocated (nodes.size() + 1);   // the store below only adds a pointer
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

    if (nodes.isEmpty())
        return;

    connections.clear();
    connections.shrink_to_fit();

    // The running sequence may keep some nodes alive; their links to nodes that go now must not
    // outlive them. Blocks never read the links.
    for (auto* node : nodes)
    {
        node->inputs.clear();
        node->outputs.clear();
    }

    // Only the swap under the graph lock; the nodes no sequence holds are freed after it.
    juce::ReferenceCountedArray<Node> removed;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        removed.swapWith (nodes);
    }
    removed.clear();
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
    auto outputs = source.outputs;
    auto inputs = destination.inputs;
    auto all = connections;
    outputs.push_back ({ &destination, connection.destination.channelIndex, connection.source.channelIndex });
    inputs.push_back ({ &source, connection.source.channelIndex, connection.destination.channelIndex });
    all.push_back (connection);
    _swapInConnectionRecords (source, outputs, destination, inputs, all);
}

bool AudioProcessorGraph::_removeConnectionRecord (Node& source, Node& destination, const Connection& connection)
{
    const Node::Link outputEntry { &destination, connection.destination.channelIndex, connection.source.channelIndex };
    const Node::Link inputEntry { &source, connection.source.channelIndex, connection.destination.channelIndex };

    if (std::find (source.outputs.begin(), source.outputs.end(), outputEntry) == source.outputs.end())
        return false;

    auto outputs = source.outputs;
    auto inputs = destination.inputs;
    auto all = connections;
    outputs.erase (std::remove (outputs.begin(), outputs.end(), outputEntry), outputs.end());
    inputs.erase (std::remove (inputs.begin(), inputs.end(), inputEntry), inputs.end());

    const auto found = std::find (all.begin(), all.end(), connection);
    if (found != all.end())
        all.erase (found);

    _swapInConnectionRecords (source, outputs, destination, inputs, all);
    return true;
}

void AudioProcessorGraph::_swapInConnectionRecords (Node& source, std::vector<Node::Link>& outputs, Node& destination,
                                                    std::vector<Node::Link>& inputs, std::vector<Connection>& all)
{
    // A rebuild on a host's thread walks these lists under the build lock. The new lists were made
    // beside the ones in use (this thread is their only writer), so the lock is held for three swaps
    // and never across an allocation; the old lists are freed by the caller once it is released.
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    source.outputs.swap (outputs);
    destination.inputs.swap (inputs);
    connections.swap (all);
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
    node.release (*this);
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

    // Ready to run: the audio thread takes it at its next block, while this thread waits for the
    // block in progress to end before it frees the sequence that block may be running.
    std::unique_ptr<RenderSequenceFloat> oldSequence;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        oldSequence = std::move (renderSequence);
        renderSequence = std::move (newSequence);
        activeSequence.store (renderSequence.get(), std::memory_order_seq_cst);
    }
    waitForBlockInProgress();

    for (auto* node : nodes)
        if (node->isPrepared() && node->isBypassedByRule())
            node->release (*this);

    rebuilt.store (true, std::memory_order_release);
    renderingSequenceRebuilt();
    nodeLatencyChanged.store (false, std::memory_order_release);

    oldSequence.reset();
}

juce::StringArray AudioProcessorGraph::describeRenderSequence() const
{
    // The sequence is replaced under the build lock, and its operations never change.
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    return renderSequence != nullptr ? renderSequence->describeOperations() : juce::StringArray();
}

//==============================================================================
void AudioProcessorGraph::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    // A render that gave up on the graph or passed a node by ended with the previous setup.
    _endOfflineSilence();
    _endOfflinePassingBy();

    PrepareSettings newSettings;
    {
        const juce::ScopedLock graphLock (getCallbackLock());
        setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
        newSettings = { getProcessingPrecision(), sampleRate, samplesPerBlock, true };
    }

    if (! (newSettings == prepareSettings))
    {
        // Blocks stop using the sequence and its nodes before any node is released; they are silent
        // until the rebuild below puts a sequence at the new settings in place.
        prepareSettings.valid = false;
        auto oldSequence = _withdrawSequence();

        for (auto* node : nodes)
            node->release (*this);

        prepareSettings = newSettings;
        oldSequence.reset();
    }

    // With the same settings the running sequence stays in place until the rebuild replaces it.
    handleAsyncUpdate();
}

void AudioProcessorGraph::releaseResources()
{
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    cancelPendingUpdate();
    _endOfflineSilence();
    _endOfflinePassingBy();
    prepareSettings.valid = false;

    auto oldSequence = _withdrawSequence();

    for (auto* node : nodes)
        node->release (*this);

    // Kept, at its smallest, for describeRenderSequence; no block runs it again.
    if (oldSequence != nullptr)
        oldSequence->releaseBuffers();
    renderSequence = std::move (oldSequence);
}

void AudioProcessorGraph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (nonRealtime.load (std::memory_order_acquire))
    {
        _processOfflineBlock (buffer, midi);
        return;
    }

    _endOfflineSilence();
    _endOfflinePassingBy();

    // No lock: the block runs the sequence in place when it starts, and a writer that replaces it
    // waits for this block to end before it frees the old one.
    const BlockInProgress block (blockCount, blockThread);

    if (auto* sequence = activeSequence.load (std::memory_order_seq_cst))
    {
        _perform (*sequence, buffer, midi, nodesBeingChanged.load (std::memory_order_seq_cst) != 0);
        return;
    }

    // Not prepared (a prepare is in progress, or a rebuild was held back): silent, the MIDI passes
    // through, and the mark asks the message thread for the rebuild (asking which thread this is
    // would take JUCE's lock).
    nodeLatencyChanged.store (true, std::memory_order_release);
    buffer.clear();
}

void AudioProcessorGraph::_processOfflineBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Offline rendering may build here, unless another thread is building (the wait below then lets
    // it finish).
    if (! isPrepared())
    {
        const std::unique_lock<std::recursive_mutex> serial (buildLock, std::try_to_lock);
        if (serial.owns_lock())
            handleAsyncUpdate();
    }

    // Offline rendering waits for a rebuild another thread is making (a state load holds rebuilds
    // back), but not for ever: the caller holds the plug-in's callback lock, which that thread may
    // need before it gets to the rebuild. Past the limit this block is silent, and so is every block
    // after it, without waiting, until the graph is prepared again; the blocks are counted for the
    // message thread to report.
    if (! isPrepared() && ! offlineWaitExpired.load (std::memory_order_relaxed))
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + (double) offlineWaitLimitMs;

        while (! isPrepared() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (1);

        offlineWaitExpired.store (! isPrepared(), std::memory_order_relaxed);
    }

    // While a writer prepares or releases a node, the block waits outside (so the writer's wait for
    // it ends), within the same limit. A block that finds no writer at work runs every node: a writer
    // that comes later waits for it to end. Past the limit the block passes the node by rather than
    // hold the host's render for ever; such blocks are counted, with the nodes, for the message
    // thread to report.
    const auto changeDeadline = juce::Time::getMillisecondCounterHiRes() + (double) offlineWaitLimitMs;
    bool waitCounted = false;

    for (;;)
    {
        {
            const BlockInProgress block (blockCount, blockThread);
            auto* sequence = activeSequence.load (std::memory_order_seq_cst);

            if (sequence == nullptr)
                break;

            const auto writerPresent = nodesBeingChanged.load (std::memory_order_seq_cst) != 0;

            if (! writerPresent || juce::Time::getMillisecondCounterHiRes() >= changeDeadline)
            {
                // Only a block past the deadline passes a node by for a writer (and only if the
                // writer was still at it when the node's turn came); it joins the run of such blocks,
                // and any other block ends the run.
                if (const auto passedBy = _perform (*sequence, buffer, midi, writerPresent); passedBy != 0)
                    _countOfflinePassingBy (passedBy);
                else
                    _endOfflinePassingBy();

                _endOfflineSilence();
                return;
            }
        }

        if (! std::exchange (waitCounted, true))
            offlineWaitsBegun.fetch_add (1, std::memory_order_relaxed);

        juce::Thread::sleep (1);   // out of the block: the writer's wait for it ends
    }

    // The MIDI passes through: what came in is not lost with the audio.
    nodeLatencyChanged.store (true, std::memory_order_release);
    offlineSilentBlocks.fetch_add (1, std::memory_order_relaxed);
    buffer.clear();
}

juce::uint32 AudioProcessorGraph::_perform (RenderSequenceFloat& sequence, juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midi, bool writerPresent) noexcept
{
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
        sequence.resetProcessors (writerPresent);

    performingSequence = &sequence;
    const auto leftOut = sequence.perform (buffer, midi, getPlayHead(), writerPresent);
    performingSequence = nullptr;

    if ((leftOut.reasons & RenderSequenceFloat::passedByBeingChanged) != 0)
        blocksPassingNodesByBeingChanged.fetch_add (1, std::memory_order_relaxed);
    if ((leftOut.reasons & RenderSequenceFloat::passedByUnprepared) != 0)
        blocksPassingNodesByUnprepared.fetch_add (1, std::memory_order_relaxed);
    if ((leftOut.reasons & RenderSequenceFloat::silencedSuspended) != 0)
        blocksSilencingNodes.fetch_add (1, std::memory_order_relaxed);

    return leftOut.nodesBeingChanged;
}

AudioProcessorGraph::NodesLeftOut AudioProcessorGraph::getBlocksLeavingNodesOut() const noexcept
{
    return { blocksPassingNodesByBeingChanged.load (std::memory_order_relaxed),
             blocksPassingNodesByUnprepared.load (std::memory_order_relaxed),
             blocksSilencingNodes.load (std::memory_order_relaxed) };
}

AudioProcessorGraph::WaitsBegun AudioProcessorGraph::getWaitsBegun() const noexcept
{
    return { writerWaitsBegun.load (std::memory_order_relaxed), offlineWaitsBegun.load (std::memory_order_relaxed) };
}

void AudioProcessorGraph::_endOfflineSilence() noexcept
{
    // Any thread: the audio thread at a block that renders again, a host's thread at the end of a
    // non-realtime render or a prepare. The exchange makes each episode end once.
    if (! offlineWaitExpired.load (std::memory_order_relaxed) || ! offlineWaitExpired.exchange (false, std::memory_order_acq_rel))
        return;

    const auto blocks = (juce::uint64) juce::jmax (0, offlineSilentBlocks.exchange (0, std::memory_order_relaxed));
    offlineSilenceToReport.fetch_add ((juce::uint64 { 1 } << 32) + blocks, std::memory_order_release);
}

void AudioProcessorGraph::_countOfflinePassingBy (juce::uint32 passedByNodes) noexcept
{
    addPassingBy (offlinePassingBy, onePassedByBlock | passedByNodes);
}

void AudioProcessorGraph::_endOfflinePassingBy() noexcept
{
    // Any thread, as _endOfflineSilence. The exchange hands each block over once, with its nodes; a
    // block the audio thread adds after it starts the next episode.
    if (offlinePassingBy.load (std::memory_order_relaxed) == 0)
        return;

    if (const auto ended = offlinePassingBy.exchange (0, std::memory_order_acq_rel); ended != 0)
        addPassingBy (offlinePassedByToReport, ended);
}

AudioProcessorGraph::OfflineLosses AudioProcessorGraph::takeOfflineLosses (bool includeOngoing) noexcept
{
    if (includeOngoing)
    {
        _endOfflineSilence();
        _endOfflinePassingBy();
    }

    const auto silence = offlineSilenceToReport.exchange (0, std::memory_order_acquire);
    const auto passedBy = offlinePassedByToReport.exchange (0, std::memory_order_acquire);
    return { (int) (silence >> 32), (int) (silence & 0xffffffffu),
             (int) (passedBy >> 32), (juce::uint32) (passedBy & passedByNodesMask) };
}

void AudioProcessorGraph::reset()
{
    // The node list changes only under the build lock, so the graph lock stays free for single stores.
    const std::lock_guard<std::recursive_mutex> serial (buildLock);
    for (auto* node : nodes)
    {
        // Under the node lock, which a prepare or release holds: never in the middle of either.
        const juce::ScopedLock nodeLock (node->getLock());
        node->getProcessor()->reset();
    }
}

void AudioProcessorGraph::setNonRealtime (bool isNonRealtime) noexcept
{
    // JUCE's wrappers call this before every block, on the audio thread: no lock unless the mode
    // changes (the check reads this graph's own copy, never the base's plain flag).
    if (nonRealtime.load (std::memory_order_acquire) == isNonRealtime)
        return;

    {
        const juce::ScopedLock graphLock (getCallbackLock());
        if (nonRealtime.load (std::memory_order_acquire) == isNonRealtime)
            return;

        juce::AudioProcessor::setNonRealtime (isNonRealtime);
        nonRealtime.store (isNonRealtime, std::memory_order_release);
        for (auto* node : nodes)
            node->getProcessor()->setNonRealtime (isNonRealtime);
    }

    // A bounce that stayed silent, or went on passing a node by, to its end is reported now, not at
    // the next playback.
    if (! isNonRealtime)
    {
        _endOfflineSilence();
        _endOfflinePassingBy();
    }
}

} // namespace Quorvel
