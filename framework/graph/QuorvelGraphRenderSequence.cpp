#include "framework/graph/QuorvelGraphRenderSequence.h"

#include "framework/platform/QVXPrefault.h"

#include <algorithm>
#include <functional>

namespace Quorvel
{
namespace
{
// Every MIDI buffer of a sequence keeps this much event storage so blocks never allocate: as much
// as the processor's own block buffer holds.
constexpr int midiBytesToReserve = 4096;

juce::String describeChannels (const juce::Array<int>& channels, int totalChannels)
{
    juce::StringArray parts;
    for (int i = 0; i < totalChannels; ++i)
        parts.add (juce::String (i < channels.size() ? channels[i] : 0));
    return "[" + parts.joinIntoString (", ") + "]";
}
} // namespace

//==============================================================================
template <typename FloatType>
struct ProcessOp final : public GraphRenderSequence<FloatType>::RenderingOp
{
    using Context = typename GraphRenderSequence<FloatType>::Context;

    ProcessOp (const AudioProcessorGraph::Node::Ptr& nodeToUse, const juce::Array<int>& channelsToUse,
               int totalChannelsToUse, int midiIndex)
        : node (nodeToUse),
          processor (*nodeToUse->getProcessor()),
          channels (channelsToUse),
          totalChannels (totalChannelsToUse),
          midiBufferIndex (midiIndex)
    {
        channelPointers.calloc (static_cast<size_t> (totalChannels));
    }

    void perform (const Context& context) override
    {
        // The rendering buffer never moves while the sequence lives, so the pointers are bound once.
        if (! bound)
        {
            for (int i = 0; i < totalChannels; ++i)
                channelPointers[i] = context.audioBuffers[i < channels.size() ? channels.getUnchecked (i) : 0];
            bound = true;
        }

        // A processor may have cleared the whole buffer last time; a stale "clear" mark would make
        // its next clear() a no-op on data that is not silent.
        buffer.setNotClear();
        buffer.setDataToReferTo (channelPointers.get(), totalChannels, context.numSamples);

        // The node's flags, read once each. Nothing here takes a lock, so no writer ever changes what
        // this block renders by holding one. A writer that suspends, prepares or releases the node
        // stores its flag, then waits for this block to end (AudioProcessorGraph::waitForBlockInProgress):
        // when no writer was at work as the block started, none can be in the middle of a change now,
        // and a prepared node stays prepared to the end of the block.
        if (node->isSuspended())
        {
            for (int i = 0; i < totalChannels; ++i)
                juce::FloatVectorOperations::clear (channelPointers[i], context.numSamples);
            context.nodesLeftOut->reasons |= GraphRenderSequence<FloatType>::silencedSuspended;
            return;
        }

        // Being prepared or released, or released: the processor is not called, and its channels keep
        // their input. That is what a bypassed node sounds like; any other node is reported left out.
        const auto bypassedByRule = node->isBypassedByRule();

        if (context.writerPresent && node->isBeingChanged())
        {
            if (! bypassedByRule)
            {
                context.nodesLeftOut->reasons |= GraphRenderSequence<FloatType>::passedByBeingChanged;
                context.nodesLeftOut->nodesBeingChanged |= AudioProcessorGraph::nodeIdBit (node->nodeID);
            }
            return;
        }

        if (! node->isPrepared())
        {
            if (! bypassedByRule)
                context.nodesLeftOut->reasons |= GraphRenderSequence<FloatType>::passedByUnprepared;
            return;
        }

        processor.setPlayHead (context.playHead);
        auto& midi = context.midiBuffers[midiBufferIndex];

        if (bypassedByRule)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    /** As the block does: only a prepared processor no writer was changing when the block started.
        The change flag first, as in perform: a release that began before the block may end between
        the two reads, and read the other way round the block would find the node still prepared and
        no longer being changed, and reset a released processor. */
    void reset (bool writerPresent)
    {
        if (writerPresent && node->isBeingChanged())
            return;

        if (node->isPrepared())
            processor.reset();
    }

    const AudioProcessorGraph::Node::Ptr node;
    juce::AudioProcessor& processor;
    const juce::Array<int> channels;
    juce::HeapBlock<FloatType*> channelPointers;
    juce::AudioBuffer<FloatType> buffer;
    const int totalChannels;
    const int midiBufferIndex;
    bool bound = false;
};

template <typename FloatType>
struct LambdaOp final : public GraphRenderSequence<FloatType>::RenderingOp
{
    using Context = typename GraphRenderSequence<FloatType>::Context;
    using Function = std::function<void (const Context&)>;

    explicit LambdaOp (Function f) : function (std::move (f)) {}
    void perform (const Context& context) override { function (context); }

    Function function;
};

template <typename FloatType>
struct DelayChannelOp final : public GraphRenderSequence<FloatType>::RenderingOp
{
    using Context = typename GraphRenderSequence<FloatType>::Context;

    DelayChannelOp (int index, int delaySamples)
        : bufferIndex (index),
          lineLength (delaySamples + 1),
          writePosition (delaySamples)
    {
        line.calloc (static_cast<size_t> (lineLength));
        // calloc's fresh pages are still unwritten; the audio thread would write them first.
        QVXPrefault::zeroes (line.get(), static_cast<size_t> (lineLength) * sizeof (FloatType));
    }

    void perform (const Context& context) override
    {
        auto* data = context.audioBuffers[bufferIndex];

        for (int i = 0; i < context.numSamples; ++i)
        {
            line[writePosition] = data[i];
            data[i] = line[readPosition];

            if (++readPosition >= lineLength)
                readPosition = 0;
            if (++writePosition >= lineLength)
                writePosition = 0;
        }
    }

    const int bufferIndex;
    const int lineLength;
    juce::HeapBlock<FloatType> line;
    int readPosition = 0;
    int writePosition;
};

template <typename FloatType>
struct DelayMidiOp final : public GraphRenderSequence<FloatType>::RenderingOp
{
    using Context = typename GraphRenderSequence<FloatType>::Context;

    DelayMidiOp (int index, int delaySamples) : bufferIndex (index), delay (delaySamples)
    {
        QVXPrefault::midiBuffer (pending, midiBytesToReserve);
        QVXPrefault::midiBuffer (spare, midiBytesToReserve);
    }

    void perform (const Context& context) override
    {
        auto& midi = context.midiBuffers[bufferIndex];
        const auto n = context.numSamples;

        pending.addEvents (midi, 0, n, delay);
        midi.clear();
        midi.addEvents (pending, 0, n, 0);
        spare.clear();
        spare.addEvents (pending, n, -1, -n);
        pending.swapWith (spare);
    }

    const int bufferIndex;
    const int delay;
    juce::MidiBuffer pending, spare;
};

//==============================================================================
template <typename FloatType>
GraphRenderSequence<FloatType>::GraphRenderSequence() = default;

template <typename FloatType>
GraphRenderSequence<FloatType>::~GraphRenderSequence() = default;

template <typename FloatType>
typename GraphRenderSequence<FloatType>::BlockLeftOut
GraphRenderSequence<FloatType>::perform (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi,
                                         juce::AudioPlayHead* playHead, bool writerPresent)
{
    const auto numSamples = buffer.getNumSamples();
    const auto maxSamples = renderingBuffer.getNumSamples();
    BlockLeftOut nodesLeftOut;

    if (numSamples <= maxSamples)
    {
        _performChunk (buffer, midi, playHead, writerPresent, nodesLeftOut);
        return nodesLeftOut;
    }

    // Longer than prepared: run in chunks of the prepared size; the chunks' MIDI output replaces the
    // input. Collected apart and copied back whole: clearing a range of a MidiBuffer shrinks (and so
    // reallocates) its storage.
    midiChunkOutput.clear();

    for (int start = 0; start < numSamples; start += maxSamples)
    {
        const auto length = juce::jmin (maxSamples, numSamples - start);
        juce::AudioBuffer<FloatType> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        midiChunk.clear();
        midiChunk.addEvents (midi, start, length, -start);

        _performChunk (chunk, midiChunk, playHead, writerPresent, nodesLeftOut);

        midiChunkOutput.addEvents (midiChunk, 0, length, start);
    }

    midi.clear();
    midi.addEvents (midiChunkOutput, 0, -1, 0);
    return nodesLeftOut;
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::_performChunk (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi,
                                                    juce::AudioPlayHead* playHead, bool writerPresent,
                                                    BlockLeftOut& nodesLeftOut)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    currentInputBuffer = &buffer;
    currentMidiInputBuffer = &midi;

    if (currentOutputBuffer.getNumChannels() < juce::jmax (1, numChannels) || currentOutputBuffer.getNumSamples() < numSamples)
        currentOutputBuffer.setSize (juce::jmax (1, numChannels, currentOutputBuffer.getNumChannels()),
                                     juce::jmax (numSamples, currentOutputBuffer.getNumSamples()), false, false, true);

    // Zeroes and marks it clear: the first output node then copies instead of adding, and a host
    // channel nothing reached comes back silent.
    currentOutputBuffer.clear();
    currentMidiOutputBuffer.clear();

    const Context context { renderingBuffer.getArrayOfWritePointers(), midiBuffers.data(), playHead, numSamples,
                            writerPresent, &nodesLeftOut };

    for (auto& op : renderOps)
        op->perform (context);

    for (int i = 0; i < numChannels; ++i)
        buffer.copyFrom (i, 0, currentOutputBuffer, i, 0, numSamples);

    midi.clear();
    midi.addEvents (currentMidiOutputBuffer, 0, numSamples, 0);
    currentInputBuffer = nullptr;
    currentMidiInputBuffer = nullptr;
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::resetProcessors (bool writerPresent) noexcept
{
    for (auto* op : processOps)
        op->reset (writerPresent);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::prepareBuffers (int blockSize)
{
    // Each build makes a new sequence, whose buffers were never marked clear: JUCE takes their storage
    // uncleared, and clear() writes it whole.
    renderingBuffer.setSize (numBuffersNeeded + 1, blockSize);
    renderingBuffer.clear();
    currentOutputBuffer.setSize (numBuffersNeeded + 1, blockSize);
    currentOutputBuffer.clear();

    currentInputBuffer = nullptr;
    currentMidiInputBuffer = nullptr;
    currentMidiOutputBuffer.clear();

    midiBuffers.clear();
    midiBuffers.resize (static_cast<size_t> (juce::jmax (0, numMidiBuffersNeeded)));

    QVXPrefault::midiBuffer (currentMidiOutputBuffer, midiBytesToReserve);
    QVXPrefault::midiBuffer (midiChunk, midiBytesToReserve);
    QVXPrefault::midiBuffer (midiChunkOutput, midiBytesToReserve);
    for (auto& m : midiBuffers)
        QVXPrefault::midiBuffer (m, midiBytesToReserve);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::releaseBuffers()
{
    renderingBuffer.setSize (1, 1);
    currentOutputBuffer.setSize (1, 1);
    currentInputBuffer = nullptr;
    currentMidiInputBuffer = nullptr;
    currentMidiOutputBuffer.clear();
    midiBuffers.clear();
    midiBuffers.shrink_to_fit();
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::_addOp (std::unique_ptr<RenderingOp> op, juce::String description)
{
    op->description = std::move (description);
    renderOps.push_back (std::move (op));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addProcessOp (const AudioProcessorGraph::Node::Ptr& node, const juce::Array<int>& channelsToUse,
                                                   int totalChannels, int midiBufferIndex)
{
    auto op = std::make_unique<ProcessOp<FloatType>> (node, channelsToUse, totalChannels, midiBufferIndex);
    processOps.push_back (op.get());
    _addOp (std::move (op),
            "process " + juce::String (node->nodeID) + " " + describeChannels (channelsToUse, totalChannels)
                + " midi " + juce::String (midiBufferIndex));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addClearChannelOp (int index)
{
    _addOp (std::make_unique<LambdaOp<FloatType>> ([index] (const Context& c)
            { juce::FloatVectorOperations::clear (c.audioBuffers[index], c.numSamples); }),
            "clear " + juce::String (index));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addCopyChannelOp (int source, int destination)
{
    _addOp (std::make_unique<LambdaOp<FloatType>> ([source, destination] (const Context& c)
            { juce::FloatVectorOperations::copy (c.audioBuffers[destination], c.audioBuffers[source], c.numSamples); }),
            "copy " + juce::String (source) + " -> " + juce::String (destination));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addAddChannelOp (int source, int destination)
{
    _addOp (std::make_unique<LambdaOp<FloatType>> ([source, destination] (const Context& c)
            { juce::FloatVectorOperations::add (c.audioBuffers[destination], c.audioBuffers[source], c.numSamples); }),
            "add " + juce::String (source) + " -> " + juce::String (destination));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addDelayChannelOp (int index, int delaySamples)
{
    _addOp (std::make_unique<DelayChannelOp<FloatType>> (index, delaySamples),
            "delay " + juce::String (index) + " by " + juce::String (delaySamples));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addClearMidiBufferOp (int index)
{
    _addOp (std::make_unique<LambdaOp<FloatType>> ([index] (const Context& c) { c.midiBuffers[index].clear(); }),
            "clear midi " + juce::String (index));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addCopyMidiBufferOp (int source, int destination)
{
    _addOp (std::make_unique<LambdaOp<FloatType>> ([source, destination] (const Context& c)
            {
                auto& target = c.midiBuffers[destination];
                target.clear();
                target.addEvents (c.midiBuffers[source], 0, -1, 0);
            }),
            "copy midi " + juce::String (source) + " -> " + juce::String (destination));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addAddMidiBufferOp (int source, int destination)
{
    _addOp (std::make_unique<LambdaOp<FloatType>> ([source, destination] (const Context& c)
            { c.midiBuffers[destination].addEvents (c.midiBuffers[source], 0, c.numSamples, 0); }),
            "add midi " + juce::String (source) + " -> " + juce::String (destination));
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addDelayMidiBufferOp (int index, int delaySamples)
{
    _addOp (std::make_unique<DelayMidiOp<FloatType>> (index, delaySamples),
            "delay midi " + juce::String (index) + " by " + juce::String (delaySamples));
}

template <typename FloatType>
juce::StringArray GraphRenderSequence<FloatType>::describeOperations() const
{
    juce::StringArray lines;
    for (auto& op : renderOps)
        lines.add (op->description);
    return lines;
}

template class GraphRenderSequence<float>;

} // namespace Quorvel
