#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/graph/QVXCircularBuffer.h"
#include "framework/graph/QVXNodeConnectionTypes.h"
#include "framework/graph/QVXNodeHandler_Parameters.h"
#include "framework/graph/QVXNodeHandler_VoicedMods.h"
#include "framework/graph/QVXProcessorNodeDeepBase.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** Base of every processor the framework places in the graph as a node of its own: its graph id, a
    property tree with its user-visible settings, per-channel connection records, level values and ring
    buffers read by the interface, pending flags through which the message thread and the plug-in
    processor hand transport, reset and bypass events to the audio thread, the hooks around a state
    load, and the parameter handler binding its slots to the instance's parameters.

    The derived node implements the pure operations, consumes the pending flags at the start of each
    block and sets the prepared flag at the end of its prepare. Pending flags and level values are
    atomics: set on one thread, consumed on the audio thread, no lock. */
class QVXProcessorNodeBase : public QVXProcessorNodeDeepBase,
                             public QVXProcessorAccess
{
public:
    /** Message thread. The tree gets the type treeType and "SubPresetName" = "DEFAULT"; channel records
        are sized from the buses' channel counts. numParameterSlots slots, numRingBuffers rings. */
    QVXProcessorNodeBase (QVXProcessorInterface* processorInterface, const BusesProperties& buses, int nodeId,
                          int nodeTypeIndex, const juce::Identifier& treeType, int numParameterSlots,
                          int numRingBuffers = 2);
    ~QVXProcessorNodeBase() override;

    /** The buses of a stereo effect node: stereo "Inputs" and "Outputs", both enabled. */
    static BusesProperties getStereoBuses();

    static const juce::String INPUT_AMP_LEFT;
    static const juce::String INPUT_AMP_RIGHT;
    static const juce::String OUTPUT_AMP_LEFT;
    static const juce::String OUTPUT_AMP_RIGHT;

    //==============================================================================
    // juce::AudioProcessor

    /** The node's prepare (the derived node calls it first): gives every bound parameter a ramp of one
        host block in this node's samples and prepares the ring buffers. Every slot must be bound. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    /** Clears the prepared flag. */
    void releaseResources() override;

    /** Any thread. One host block, as of the plug-in's last prepare, in samples at nodeSampleRate:
        the length of the parameters' ramps (0 before the plug-in was prepared). */
    int getHostBlockLengthAt (double nodeSampleRate) const noexcept;
    /** Whoever prepares the node. Sets every parameter's ramp to one host block at nodeSampleRate and
        jumps it to the parameter's value. */
    void resetParameterRamps (double nodeSampleRate) noexcept;
    /** Audio thread. While still prepared, marks the graph for a rebuild, which releases this node on
        the message thread (releasing frees memory); the buffers pass through untouched. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using QVXProcessorNodeDeepBase::processBlockBypassed;
    /** Sets the reset-pending flag. */
    void reset() override;

    //==============================================================================
    // Hooks the derived node implements.

    virtual void prepareStateInformation() = 0;
    virtual void stateInformationAboutToChange() {}
    virtual void stateInformationUpdated (bool isHostState) = 0;
    /** Playing sets the playback-started flag, stopped the playback-stopped flag. */
    virtual void playbackChanged (QVXPlaybackState state);
    virtual void playbackStartSync() = 0;
    virtual void playbackEnded() = 0;
    virtual void flushAndResync (bool timelineJumped) = 0;
    virtual void initMappedParameters() = 0;
    virtual void processMappedParameters (const juce::AudioBuffer<float>& buffer) = 0;
    virtual void initVoicedParameters (int voice) = 0;
    virtual void processVoicedParameters (int voice) = 0;
    virtual void initUserDefinedProperties() = 0;
    /** By node id: 1 "AudioInputNode", 2 "MidiInputNode", 3 empty, 4 "AudioOutputNode",
        5 "MidiOutputNode", any other "ERROR". */
    virtual juce::String getCustomizableDisplayName();
    virtual void assertUserPropertiesNotUsingDefault() = 0;

    //==============================================================================
    // Message thread.

    /** The graph manager tells both ends of every connection made or removed. A channel outside this
        node's records (a refused connection, a MIDI index) is ignored and logged. Clears the
        parameter handler's modulation mask. */
    void connectionChanged (QVXInputOutput side, QVXAddOrRemove change, int channel, const QVXNodeAndChannel& otherEnd);

    /** Applies a stored node state. For a preset (isHostState false) the properties locked in the
        session's "LOCKED_PROPS_" + node id child keep their present values. A property the node holds
        as a number or bool is read as one (QVXSafeNumber): a stored value that is not such a number
        keeps the present value and is logged. */
    void copyValueTree (juce::ValueTree source, bool isHostState);

    int getNodeID() const noexcept { return nodeID; }
    int getNodeTypeIndex() const noexcept { return nodeTypeIndex; }
    /** The type of the node's sub-preset tree: its entry in QVXNodeDefines::NodeTypeString. */
    juce::String getNodeTypeName() const;
    juce::ValueTree& getPropertyTree() noexcept { return propertyTree; }
    QVXNodeHandler_Parameters& getParameterHandler() noexcept { return *parameterHandler; }
    QVXNodeHandler_VoicedMods& getVoicedModsHandler() noexcept { return *voicedModsHandler; }
    const std::vector<QVXChannelDetails>& getInputChannelDetails() const noexcept { return inputChannels; }
    const std::vector<QVXChannelDetails>& getOutputChannelDetails() const noexcept { return outputChannels; }
    /** The processor group this node belongs to; 0 for none. */
    int getProcessorGroupIndex() const noexcept { return processorGroupIndex; }

    //==============================================================================
    // Any thread.

    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }
    /** Level values by id (INPUT_AMP_LEFT ...): the audio thread writes, the meters read. An unknown
        id reads 0 and is not written. */
    float getNodeValue (const juce::String& id) const noexcept;
    void setNodeValue (const juce::String& id, float value) noexcept;
    QVXCircularBuffer* getRingBuffer (int index) noexcept;
    int getNumRingBuffers() const noexcept { return static_cast<int> (ringBuffers.size()); }

    // Pending flags: set by the message thread or the plug-in processor, consumed and cleared by the
    // derived node at the start of its next block.
    std::atomic<bool> playbackStartedPending { false };
    std::atomic<bool> playbackStoppedPending { false };
    std::atomic<bool> resetPending { false };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> flushAndResyncPending { false };
    std::atomic<bool> resyncRequested { false };

protected:
    /** The derived node calls it at the end of its prepare. */
    void setPrepared (bool isPrepared) noexcept { prepared.store (isPrepared, std::memory_order_release); }

    int processorGroupIndex = 0;

private:
    const std::atomic<float>* _findNodeValue (const juce::String& id) const noexcept;
    /** Message thread. Turns the source's values of the node's number and bool properties into vars
        of those kinds; what does not read as one becomes the present value, or is removed. */
    void _readStoredNumbers (juce::ValueTree& source);

    std::vector<QVXChannelDetails> inputChannels;
    std::vector<QVXChannelDetails> outputChannels;
    std::unique_ptr<QVXNodeHandler_Parameters> parameterHandler;
    std::unique_ptr<QVXNodeHandler_VoicedMods> voicedModsHandler;
    std::map<juce::String, std::atomic<float>> nodeValues;
    std::array<std::atomic<float>*, 4> levelValueSlots {};   // the four level ids' entries of nodeValues
    std::vector<std::unique_ptr<QVXCircularBuffer>> ringBuffers;
    std::atomic<bool> prepared { false };
    const int nodeID;
    const int nodeTypeIndex;
    juce::ValueTree propertyTree;
    juce::NamedValueSet numberKinds;   // by property name, the first number or bool the property held

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorNodeBase)
};
