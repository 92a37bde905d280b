#pragma once

#include "framework/graph/QuorvelAudioProcessorGraph.h"

#include <memory>
#include <vector>

namespace Quorvel
{
/** What the graph runs for each block: a flat list of operations over one rendering buffer (channel 0
    is the silent zero buffer) and an array of MIDI buffers, made by the render sequence builder.
    All buffers are allocated by prepareBuffers, before the sequence is put in place. */
template <typename FloatType>
struct ProcessOp;

template <typename FloatType>
class GraphRenderSequence
{
public:
    /** Why a block did not run a node: passed by (its channels keep their input) while a writer
        prepared or released it, passed by because it is not prepared (and not bypassed, for a
        bypassed node sounds so anyway), or silenced because it is suspended. */
    enum LeftOut : int
    {
        passedByBeingChanged = 1,
        passedByUnprepared = 2,
        silencedSuspended = 4
    };

    /** What one block did not run: the LeftOut bits of every node it did not run as asked, and the
        nodes among them it passed by while a writer prepared or released them, one bit each
        (AudioProcessorGraph::nodeIdBit). Both 0 when it ran every node. */
    struct BlockLeftOut
    {
        int reasons = 0;
        juce::uint32 nodesBeingChanged = 0;
    };

    struct Context
    {
        FloatType* const* audioBuffers = nullptr;
        juce::MidiBuffer* midiBuffers = nullptr;
        juce::AudioPlayHead* playHead = nullptr;
        int numSamples = 0;
        /** A writer was preparing or releasing a node when the block started: only then may a node
            be in the middle of a change (every later writer waits for the block to end). */
        bool writerPresent = false;
        /** Where a node operation that did not run its node as the block asked marks why, and
            which node a writer was changing. */
        BlockLeftOut* nodesLeftOut = nullptr;
    };

    struct RenderingOp
    {
        virtual ~RenderingOp() = default;
        /** Audio thread. */
        virtual void perform (const Context& context) = 0;
        /** Made when the operation is added; read for diagnostics only. */
        juce::String description;
    };

    GraphRenderSequence();
    ~GraphRenderSequence();

    /** Audio thread, while the graph counts the block in progress. Runs the sequence over one host
        block, splitting blocks longer than the prepared block size. writerPresent: a writer was
        preparing or releasing a node when the block started (see Context). Returns what it left
        out: why, for the nodes it passed by or silenced instead of running them, and which nodes it
        passed by for a writer; empty when it ran them all. */
    BlockLeftOut perform (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead,
                  bool writerPresent);

    /** Audio thread, in a block before perform: resets every node processor of the sequence that the
        block would call (prepared, and not being changed by a writer present when it started). */
    void resetProcessors (bool writerPresent) noexcept;

    /** The rebuild, before the sequence is put in place: sizes and clears every buffer. */
    void prepareBuffers (int blockSize);

    /** The graph's release: shrinks the buffers; the sequence is not run again. */
    void releaseBuffers();

    void addProcessOp (const AudioProcessorGraph::Node::Ptr& node, const juce::Array<int>& channelsToUse,
                       int totalChannels, int midiBufferIndex);
    void addClearChannelOp (int index);
    void addCopyChannelOp (int source, int destination);
    void addAddChannelOp (int source, int destination);
    void addDelayChannelOp (int index, int delaySamples);
    void addClearMidiBufferOp (int index);
    void addCopyMidiBufferOp (int source, int destination);
    void addAddMidiBufferOp (int source, int destination);
    void addDelayMidiBufferOp (int index, int delaySamples);

    juce::StringArray describeOperations() const;

    /** Both counts include the zero buffer. Set by the builder. */
    int numBuffersNeeded = 0, numMidiBuffersNeeded = 0;

    // Read by the graph's input/output processors, only from within perform.
    const juce::AudioBuffer<FloatType>* getCurrentInputBuffer() const noexcept { return currentInputBuffer; }
    juce::AudioBuffer<FloatType>& getCurrentOutputBuffer() noexcept { return currentOutputBuffer; }
    const juce::MidiBuffer* getCurrentMidiInputBuffer() const noexcept { return currentMidiInputBuffer; }
    juce::MidiBuffer& getCurrentMidiOutputBuffer() noexcept { return currentMidiOutputBuffer; }

private:
    void _performChunk (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead,
                        bool writerPresent, BlockLeftOut& nodesLeftOut);
    void _addOp (std::unique_ptr<RenderingOp> op, juce::String description);

    juce::AudioBuffer<FloatType> renderingBuffer;
    juce::AudioBuffer<FloatType> currentOutputBuffer;
    juce::AudioBuffer<FloatType>* currentInputBuffer = nullptr;
    juce::MidiBuffer* currentMidiInputBuffer = nullptr;
    juce::MidiBuffer currentMidiOutputBuffer;
    std::vector<juce::MidiBuffer> midiBuffers;
    juce::MidiBuffer midiChunk, midiChunkOutput;
    std::vector<std::unique_ptr<RenderingOp>> renderOps;
    std::vector<ProcessOp<FloatType>*> processOps;   // the node operations among them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphRenderSequence)
};

} // namespace Quorvel
