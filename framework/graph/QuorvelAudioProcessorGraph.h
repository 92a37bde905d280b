#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Quorvel
{
template <typename FloatType>
class GraphRenderSequence;

/** A single-precision audio processor whose processing is a directed graph of nodes, each owning one
    processor, with connections from output channels of one node to input channels of another.

    Nodes are numbered 1, 2, 3 ... in order of addition and found by position (id N at position N - 1);
    no node is ever removed on its own. A rebuild prepares the nodes it needs, compensates latency
    between parallel paths and hands the finished sequence to the audio thread in one atomic store.
    The graph lock (the callback lock of this processor) is held by writers for that store and other
    single stores (a node added, the node list swapped), and by a change of the real-time mode across
    its pass over the nodes (setNonRealtime, which tells each node's processor the mode). Blocks never
    take it.

    The audio thread takes no lock at all: each block marks itself in progress (an odd block count),
    reads whether a writer is preparing or releasing a node, runs the sequence it finds in place, and
    reads each node's prepared, bypassed, suspended and being-changed flags, which are atomics. A
    writer that must keep blocks away from what it changes (the old sequence it frees, a node it
    prepares, releases or suspends) stores its flag or pointer first, then waits for the block in
    progress, if any, to end (waitForBlockInProgress): every later block sees the change, and a block
    that found no writer at work when it started runs every node. Writers wait for the audio thread;
    a real-time block never waits for a writer and passes the node it changes by. An offline block
    waits for the writer to finish outside (not marked in progress, so the writer's own wait ends),
    up to offlineWaitLimitMs a block, then passes the node by, which takeOfflineLosses reports.

    Every prepare, rebuild, release and single-node prepare or release runs under the build lock,
    whichever thread makes it: a host may prepare on a thread of its own while the message thread
    rebuilds, and a node must always be prepared at the rate and block size of the latest prepare. What
    a rebuild reads is changed under the same lock: the node list, and the connection lists, which the
    message thread replaces whole (see _addConnectionRecord) so that the lock is held for the swap
    alone. The build lock comes before the graph lock and the node locks; a real-time block never
    takes it. */
class AudioProcessorGraph : public juce::AudioProcessor,
                            public juce::AsyncUpdater
{
public:
    using NodeID = juce::uint32;

    /** The channel index that stands for a node's MIDI stream. */
    static constexpr int midiChannelIndex = 0x1000;

    struct NodeAndChannel
    {
        NodeID nodeID = 0;
        int channelIndex = 0;

        bool isMIDI() const noexcept { return channelIndex == midiChannelIndex; }
        bool operator== (const NodeAndChannel& other) const noexcept
        {
            return nodeID == other.nodeID && channelIndex == other.channelIndex;
        }
        bool operator!= (const NodeAndChannel& other) const noexcept { return ! operator== (other); }
        bool operator< (const NodeAndChannel& other) const noexcept
        {
            return nodeID != other.nodeID ? nodeID < other.nodeID : channelIndex < other.channelIndex;
        }
    };

    struct Connection
    {
        NodeAndChannel source, destination;

        bool operator== (const Connection& other) const noexcept
        {
            return source == other.source && destination == other.destination;
        }
        bool operator!= (const Connection& other) const noexcept { return ! operator== (other); }
        /** By source node, destination node, source channel, destination channel. */
        bool operator< (const Connection& other) const noexcept;
    };

    /** One node of the graph: an owned processor, its per-node connection lists, its prepared,
        bypassed, suspended and being-changed flags (atomics a block reads) and the recursive node
        lock under which writers prepare and release the processor. A block clears a suspended node's
        channels. It never calls a processor that is not prepared, nor one a writer was preparing or
        releasing when the block started: it passes the node by (its channels keep their input, as a
        bypassed node's do). Otherwise it calls the processor, bypassed or not by the bypass rule.
        Every block that silences a node or passes one by that is not bypassed is counted
        (getBlocksLeavingNodesOut). Nodes are suspended through the graph (setNodeSuspended), never
        by a direct call of the processor's suspendProcessing, whose plain flag a block cannot read. */
    class Node : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Node>;

        /** One entry of the input or output list: the node at the other end, the channel there and
            the channel here. */
        struct Link
        {
            Node* otherNode = nullptr;
            int otherChannel = 0;
            int thisChannel = 0;

            bool operator== (const Link& other) const noexcept
            {
                return otherNode == other.otherNode && otherChannel == other.otherChannel
                    && thisChannel == other.thisChannel;
            }
        };

        const NodeID nodeID;

        juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

        /** Kept by the graph's connection records on the message thread, which replaces each list
            whole under the build lock: read them there, or under the build lock (as a rebuild on any
            thread does). */
        std::vector<Link> inputs, outputs;

        /** Any thread. */
        bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }

        /** Written by the graph manager's bypass operation; read by the audio thread. */
        std::atomic<bool> bypassed { false };

        /** Any thread. Set by the graph's setNodeSuspended. */
        bool isSuspended() const noexcept { return suspended.load (std::memory_order_seq_cst); }

        /** Any thread. A writer is preparing or releasing the processor. */
        bool isBeingChanged() const noexcept { return changing.load (std::memory_order_seq_cst); }

        /** The bypass rule: the processor's host bypass parameter is not 0, or, without such a
            parameter, the node's bypassed flag is set. Any thread. */
        bool isBypassedByRule() const;

        juce::CriticalSection& getLock() const noexcept { return lock; }

        /** Under the node lock: when the processor is a graph input/output processor, tells it the
            graph, which sets its channel counts from the graph. Other processors are left alone. */
        void setParentGraph (AudioProcessorGraph* graph) const;

        /** Under the node lock, when not yet prepared: gives the processor its parent graph, single
            precision, the rate and block size, and prepares it. Blocks pass the node by meanwhile
            (see ChangeScope). */
        void prepare (double sampleRate, int blockSize, AudioProcessorGraph* graph);

        /** Under the node lock, when prepared: marks it unprepared and releases the processor, while
            blocks pass the node by. */
        void release (const AudioProcessorGraph& graph);

        ~Node() override;

    private:
        friend class AudioProcessorGraph;
        Node (NodeID id, std::unique_ptr<juce::AudioProcessor> processorToOwn) noexcept;

        std::unique_ptr<juce::AudioProcessor> processor;
        // The suspended and changing flags are sequentially consistent: each is paired with the
        // graph's block count (see waitForBlockInProgress).
        std::atomic<bool> prepared { false };
        std::atomic<bool> suspended { false };
        std::atomic<bool> changing { false };
        mutable juce::CriticalSection lock;

        /** Marks the node as being changed and waits for the block in progress, which may still be
            calling the processor; unmarks it when it ends. */
        struct ChangeScope
        {
            ChangeScope (Node& nodeToChange, const AudioProcessorGraph& graph) noexcept;
            ~ChangeScope();
            Node& node;
            const AudioProcessorGraph& graph;
        };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Node)
    };

    class AudioGraphIOProcessor;
    using RenderSequenceFloat = GraphRenderSequence<float>;

    /** Message thread, both: a rebuild another thread asks for is delivered there as an async update,
        which must never meet a graph being destroyed elsewhere. */
    AudioProcessorGraph();
    ~AudioProcessorGraph() override;

    //==============================================================================
    // Message thread.

    /** Adds a node owning the processor under the given id; null when the processor is null, is the
        graph itself, is already held by a node, or the id is taken (the processor is then destroyed).
        Rebuilds when the graph is prepared and rebuilding is allowed. */
    Node::Ptr addNode (std::unique_ptr<juce::AudioProcessor> newProcessor, NodeID nodeId);

    /** Removes every connection and every node. Nothing happens on an empty graph. */
    void clear();

    /** A sorted copy of the connections without duplicates. */
    std::vector<Connection> getConnections() const;

    /** True when the flat connection list holds exactly this connection. */
    bool isConnected (const Connection& connection) const noexcept;

    /** The nodes in order of addition. */
    const juce::ReferenceCountedArray<Node>& getNodes() const noexcept { return nodes; }

    /** The node with this id (found at position id - 1), or null. Any thread that does not race
        addNode or clear, which change the node list under the build lock; blocks never look nodes up
        (their sequence holds the nodes it runs). */
    Node* getNodeForId (NodeID nodeId) const noexcept;

    /** Rebuilds the render sequence now, on the calling thread, at the rate and block size of the
        last prepare. Any thread: waits for a prepare or rebuild in progress on another. */
    void buildRenderingSequence();

    /** Rebuilds unless rebuilding is suspended. Any thread, as above. */
    void handleAsyncUpdate() override;

    /** Called after each rebuild; empty here. */
    virtual void renderingSequenceRebuilt() {}

    /** A rebuild happened since the flag was last cleared. The plug-in processor clears it when it
        takes the graph's latency after a rebuild; only tests read it. Any thread. */
    bool wasRebuilt() const noexcept { return rebuilt.load (std::memory_order_acquire); }
    void clearRebuiltFlag() noexcept { rebuilt.store (false, std::memory_order_release); }

    /** The graph's latency in samples as of the last rebuild, readable from the audio thread. */
    int getGraphLatencySamples() const noexcept { return graphLatency.load (std::memory_order_acquire); }

    /** A render sequence matching the last prepare is in place. Any thread. */
    bool isPrepared() const noexcept { return activeSequence.load (std::memory_order_acquire) != nullptr; }

    /** One line per operation of the current render sequence ("process 3 [1, 2] midi 1",
        "delay 1 by 100" ...), for diagnostics. Message thread. */
    juce::StringArray describeRenderSequence() const;

    /** The sequence the block in progress performs; null outside a block. Only the graph's
        input/output processors read it, from within the block, on its thread. */
    RenderSequenceFloat* getCurrentRenderSequence() const noexcept { return performingSequence; }

    /** Any thread: sets the node's suspended flag and the processor's own (JUCE's, under the
        processor's callback lock, which no block takes). Blocks clear a suspended node's output and do
        not call it. Suspending returns once the block in progress, if any, has ended, so the caller may
        then change what the node's blocks read. */
    void setNodeSuspended (Node& node, bool shouldBeSuspended);

    /** Any thread but one inside a block of this graph: returns once no block that started before the
        call is still in progress (at once when none is). Spins, yielding: a block is short, and the
        audio thread must never be made to signal anybody. */
    void waitForBlockInProgress() const noexcept;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override { return "Audio Graph"; }
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    /** Any thread but the audio thread (which calls requestReset): resets every node's processor,
        under the build lock and each node's lock. */
    void reset() override;

    /** How long an offline block waits, at most, for a rebuild another thread is making before it
        is silent, and for a writer preparing or releasing a node before it passes the node by. */
    static constexpr int offlineWaitLimitMs = 2000;

    /** The node ids a bit mask names one by one; every node numbered above shares the last bit. */
    static constexpr NodeID lastNodeIdNamedAlone = 31;

    /** The node's bit in a mask of node ids: bit id - 1, or bit 31 for any id above
        lastNodeIdNamedAlone. Nodes are numbered from 1; 0 shares the last bit too. */
    static constexpr juce::uint32 nodeIdBit (NodeID nodeId) noexcept
    {
        return juce::uint32 { 1 } << (nodeId >= 1 && nodeId <= lastNodeIdNamedAlone ? nodeId - 1 : lastNodeIdNamedAlone);
    }

    /** What offline rendering lost, in episodes that ended:
        - blocks rendered as silence because the graph was not ready in time (see processBlock), and
          in how many episodes: an episode starts when an offline block gives up waiting for the
          graph, and ends at the first block after it that renders again, or at a real-time block;
        - blocks that passed a node by because a writer was preparing or releasing it for longer than
          the block waits (offlineWaitLimitMs), and which nodes (nodeIdBit of each): such blocks
          follow each other while the writer goes on, and their episode ends at the first block
          after them that passes no node by for a writer, or at a real-time block.
        A prepare, a release and the end of a non-realtime render end both kinds. */
    struct OfflineLosses
    {
        int silentEpisodes = 0;
        int silentBlocks = 0;
        int passedByBlocks = 0;
        juce::uint32 passedByNodes = 0;

        bool isEmpty() const noexcept { return silentEpisodes == 0 && passedByBlocks == 0; }
    };

    /** Any thread: the episodes that ended since the last call; with includeOngoing (only while no
        block runs), those still going on as well. A block's silence comes with its episode, and the
        nodes a block passed by with its count, never one without the other. */
    OfflineLosses takeOfflineLosses (bool includeOngoing = false) noexcept;

    /** Blocks, since the graph was made, in which a node that is not bypassed was not run as the
        block asked, by reason (a block with nodes left out for two reasons counts under both). */
    struct NodesLeftOut
    {
        juce::uint64 beingChanged = 0;   // passed by: a writer was preparing or releasing it
        juce::uint64 unprepared = 0;     // passed by: released
        juce::uint64 suspended = 0;      // silenced

        juce::uint64 total() const noexcept { return beingChanged + unprepared + suspended; }
    };

    /** Any thread. The audio thread counts with relaxed increments of atomics, so a reader may see a
        block's reasons one after the other. Outside a load's fade, a host's prepare and a writer's
        change of a node it stays as it is. Offline blocks among them that passed a node by for a
        writer are reported by takeOfflineLosses as well, with the nodes. */
    NodesLeftOut getBlocksLeavingNodesOut() const noexcept;

    /** Waits that began since the graph was made: a writer that found another thread's block in
        progress and waited for it to end (waitForBlockInProgress), and an offline block that found a
        writer at work and waited outside for it. Each is counted as the wait begins, so a thread that
        sees the count rise knows the wait is under way (tests act on it instead of guessing a time). */
    struct WaitsBegun
    {
        juce::uint64 writersForABlock = 0;
        juce::uint64 offlineBlocksForAWriter = 0;
    };

    /** Any thread. */
    WaitsBegun getWaitsBegun() const noexcept;

    /** Audio thread: asks for a reset without waiting (reset() takes the build lock and every node's
        lock). The next block that runs a render sequence resets, before it runs them, the processors
        of that sequence that are prepared and that no writer present at the block's start is
        preparing or releasing; the others are left as they are. One request serves one block: a
        request that meets a released node is used up all the same (its next prepare starts it clean). */
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    /** Any thread, the audio thread included (JUCE's wrappers call it there every block): nothing
        happens unless the mode changes. A change takes the graph lock (writers hold it only for single
        stores) and passes the mode to every node's processor under it; the end of a non-realtime
        render ends the episodes of offline losses going on, for the message thread to report
        (takeOfflineLosses). */
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

protected:
    /** Rebuilds on the message thread now, or triggers the async update from any other thread; only
        when rebuilding is allowed (the rebuild itself checks that the graph is prepared). */
    void requestRebuild();

    /** Prepares an unprepared node at the rate and block size of the last prepare; releases a
        prepared one. Any thread: both take the build lock. */
    void _prepareNodeAtCurrentSettings (Node& node);
    void _releaseNode (Node& node);

    /** Taken by every prepare, rebuild, release and single-node prepare or release (see above); a
        caller that also takes the graph lock takes this one first. Recursive: a prepare rebuilds. */
    std::recursive_mutex& getBuildLock() noexcept { return buildLock; }

    /** Called by every rebuild on its thread, under the build lock, after it read the rate and block
        size it prepares nodes at and before it prepares them. Empty here; lets a subclass watch
        rebuilds (tests hold one there to check how builds on two threads interleave). */
    virtual void renderSequenceBuildStarting (double rate, int samplesPerBlock) { juce::ignoreUnused (rate, samplesPerBlock); }

    /** Message thread. Records a connection already validated by the caller: an entry in the source's
        output list, one in the destination's input list and one in the flat list. The three lists
        change together, under the build lock, so a rebuild on another thread sees the connection
        whole or not at all. */
    void _addConnectionRecord (Node& source, Node& destination, const Connection& connection);

    /** Message thread. Removes every equal entry from the two nodes' lists and the first equal
        connection from the flat list, together, as above; false when the source's output list does
        not hold it. */
    bool _removeConnectionRecord (Node& source, Node& destination, const Connection& connection);

    /** The flat connection list, in the order the connections were made. Written as the nodes' lists
        are (replaced whole on the message thread, under the build lock); read on the message thread
        or under the build lock. */
    std::vector<Connection> connections;

    /** Rebuilding is allowed only at 0; a suspension counts -1, its end +1. */
    std::atomic<int> rebuildSuspensionCount { 0 };

    /** Set when a node reports a latency change, or when a real-time block found no render sequence;
        the plug-in processor's message-thread timer rebuilds on it. Cleared by every rebuild. */
    std::atomic<bool> nodeLatencyChanged { false };

private:
    struct PrepareSettings
    {
        juce::AudioProcessor::ProcessingPrecision precision = juce::AudioProcessor::singlePrecision;
        double sampleRate = 0.0;
        int blockSize = 0;
        bool valid = false;

        bool operator== (const PrepareSettings& other) const noexcept
        {
            return precision == other.precision && sampleRate == other.sampleRate
                && blockSize == other.blockSize && valid == other.valid;
        }
    };

    mutable std::recursive_mutex buildLock;
    juce::ReferenceCountedArray<Node> nodes;
    // Owned by the writers (under the build lock); the audio thread runs what activeSequence points
    // to, which is this sequence while the graph is prepared and null otherwise. A sequence is freed
    // only after it stopped being active and the block in progress ended.
    std::unique_ptr<RenderSequenceFloat> renderSequence;
    std::atomic<RenderSequenceFloat*> activeSequence { nullptr };
    RenderSequenceFloat* performingSequence = nullptr;   // the audio thread's, during a block
    // Incremented at the start and at the end of every block: odd while one is in progress.
    mutable std::atomic<juce::uint32> blockCount { 0 };
    std::atomic<juce::Thread::ThreadID> blockThread { nullptr };   // the thread of the latest block
    // Nodes a writer is preparing or releasing now (see Node::ChangeScope).
    mutable std::atomic<int> nodesBeingChanged { 0 };
    PrepareSettings prepareSettings;   // written and read under the build lock
    std::atomic<juce::uint64> blocksPassingNodesByBeingChanged { 0 }, blocksPassingNodesByUnprepared { 0 },
                              blocksSilencingNodes { 0 };
    mutable std::atomic<juce::uint64> writerWaitsBegun { 0 };
    std::atomic<juce::uint64> offlineWaitsBegun { 0 };
    std::atomic<bool> rebuilt { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<int> graphLatency { 0 };
    // The base's flag is a plain bool written under the graph lock, which the block never takes: the
    // block reads this copy.
    std::atomic<bool> nonRealtime { false };
    // Written by the audio thread: an offline wait ran out and the graph has not been prepared
    // since, and how many blocks were silent in that episode.
    std::atomic<bool> offlineWaitExpired { false };
    std::atomic<int> offlineSilentBlocks { 0 };
    // Ended episodes not yet taken: their number in the high 32 bits, their blocks in the low ones,
    // so a reader never takes one without the other.
    std::atomic<juce::uint64> offlineSilenceToReport { 0 };
    // Offline blocks that passed a node by for a writer past the wait: the episode going on (added to
    // by the audio thread), and the ended ones not yet taken. In each, the blocks are in the high 32
    // bits and the nodes' bits in the low ones, so the nodes never go without their blocks. Each
    // such block waited offlineWaitLimitMs first: the count never fills its 32 bits.
    std::atomic<juce::uint64> offlinePassingBy { 0 }, offlinePassedByToReport { 0 };

    void _swapInConnectionRecords (Node& source, std::vector<Node::Link>& outputs, Node& destination,
                                   std::vector<Node::Link>& inputs, std::vector<Connection>& all);
    void _endOfflineSilence() noexcept;
    /** Audio thread: adds a block that passed these nodes by for a writer to the episode. */
    void _countOfflinePassingBy (juce::uint32 passedByNodes) noexcept;
    /** Any thread: hands the episode of passing by, if any, to the report. */
    void _endOfflinePassingBy() noexcept;
    /** Under the build lock: takes the sequence away from the audio thread, waits for the block in
        progress and returns it for the caller to free. */
    std::unique_ptr<RenderSequenceFloat> _withdrawSequence();
    void _processOfflineBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    /** writerPresent: a writer was preparing or releasing a node when the block started. Counts
        the block in getBlocksLeavingNodesOut and returns the nodes it passed by for a writer
        (nodeIdBit of each; 0 when none). */
    juce::uint32 _perform (RenderSequenceFloat& sequence, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                           bool writerPresent) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorGraph)
};

} // namespace Quorvel
