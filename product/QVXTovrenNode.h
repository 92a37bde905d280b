#pragma once

#include "framework/dsp/QVXDryWet.h"
#include "framework/dsp/QVXGain.h"
#include "framework/dsp/QVXSoftClipLimiter.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/platform/QVXUnforkedObject.h"
#include "product/QVXNodeFrequencyAnalyzer.h"
#include "product/QVXTovren.h"
#include "product/QVXTovrenLivePropertyCache.h"

#include <array>
#include <memory>
#include <optional>

/** The product's node in the processing graph (node 3, "QVXTovrenNode_Main"): the whole phaser with
    its input and output gain, dry/wet mix, output limiter, level values, LFO rings for the LFO
    display and the two spectrum analysers of the notch display.

    Its settings live in its property tree (QVXTovrenNodeInfo identifiers) and reach the audio thread
    only through atomics mirrored from the tree; its 14 parameters reach it once per block through the
    node base's parameter handler. */
class QVXTovrenNode : public QVXProcessorNodeBase,
                      private juce::ValueTree::Listener
{
public:
    /** Message thread. Builds the node with its properties at their defaults, not prepared. */
    explicit QVXTovrenNode (QVXProcessorInterface* processorInterface, int nodeId = 3);
    ~QVXTovrenNode() override;

    //==============================================================================
    // Graph, while no block is processed.

    /** Prepares every unit for the rate and largest block, and makes two new analysers; the node lets
        go of the previous ones, which are freed on the message thread. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Not prepared any more; the node lets go of its analysers (freed on the message thread). */
    void releaseResources() override;

    //==============================================================================
    // Audio thread.

    /** The whole effect, in place, on channels 0 and 1 of the buffer. Longer blocks than prepared are
        processed in prepared-size pieces; a buffer with fewer than two channels passes unchanged. An
        unprepared node passes the buffer unchanged and marks the graph, whose message-thread rebuild
        prepares it. A NaN, an infinity or a magnitude beyond QVXSampleGuard::absurdMagnitude in the
        output ahead of the limiter (the processor keeps such samples out of the input; the state may
        still grow out of range) silences the rest of the piece and clears the phaser's signal state. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using QVXProcessorNodeBase::processBlock;

    void playbackStartSync() override;
    void playbackEnded() override {}
    void flushAndResync (bool timelineJumped) override;
    void initMappedParameters() override;
    void processMappedParameters (const juce::AudioBuffer<float>& buffer) override;
    void initVoicedParameters (int voice) override;
    void processVoicedParameters (int voice) override;
    void assertUserPropertiesNotUsingDefault() override {}

    //==============================================================================
    // Message thread.

    void prepareStateInformation() override {}
    /** After a state or preset load: parameter ramps jump to their values and the rate and shape
        parameters take the mappings the node's tree records. */
    void stateInformationUpdated (bool isHostState) override;
    /** Writes the seven settings' defaults into the tree and points the live cache at it. */
    void initUserDefinedProperties() override;

    /** The linear magnitude of the phaser's modelled response at `frequencyHz` for each channel.
        Message thread (the notch display); never blocks the audio thread. */
    void getMagnitudeForFrequency (float frequencyHz, float& leftMagnitude, float& rightMagnitude);
    /** Any thread. What the magnitudes depend on: the phaser's response generation (it changes only
        when a block publishes another response) and the dry/wet mix of the last block. */
    uint32_t getResponseGeneration() const noexcept { return phaser->getResponseGeneration(); }
    float getResponseDryWet() const noexcept { return lastDryWet.load (std::memory_order_relaxed); }

    /** The analysers and their display ranges. The analysers exist only while prepared; a display
        takes its own references to them (QVXNodeFrequencyAnalyzer::getAnalyzers). */
    QVXNodeFrequencyAnalyzer& getAnalyzerRecord() noexcept { return *analyzers; }

    /** The phaser state; for tests and the benchmark (audio thread, or while no block runs). */
    QVXTovren& getPhaser() noexcept { return *phaser; }

private:
    struct TransportRecord
    {
        std::optional<double> bpm;
        std::optional<juce::int64> positionSamples;
    };

    static BusesProperties _makeBuses();
    /** The thread that changed the tree (the message thread). A changed limiter mode reaches the
        processor, whose clamp after the downsampler holds the ceiling the limiter holds inside. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    /** Message thread. Tells the processor whether the tree's limiter mode limits (1 or 2). */
    void _tellProcessorTheLimiter();
    void _processPiece (juce::AudioBuffer<float>& buffer) noexcept;
    void _handlePendingFlags() noexcept;
    void _readPlayHeadOnce() noexcept;
    double _getTempo() noexcept;
    /** The play head's position (this block's, else the last one read), in samples at the node's
        rate; 0 when the host never gave one. */
    double _getHostPosition() noexcept;
    double _getModulationRateHz (float mappedRate) noexcept;
    float _mappedValueFor (int slot, QVXParameter* parameter, bool initialising, bool voiced, int numSamples) noexcept;
    /** Silences the piece from its first bad sample on and clears the phaser's signal state. */
    void _recoverFromBadOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    /** Prepare and release: lets go of analysers the node no longer uses, handing them to the message
        thread when called elsewhere. */
    static void _retireAnalyzers (QVXNodeFrequencyAnalyzer::Analyzers retired);

    QVXGain inputGain;
    QVXGain outputGain;
    QVXDryWet dryWet;
    // The phaser writes its parts as its settings call on them (the stages' ramps only while something
    // moves, the LFOs only while the modulation is on, the band filters in their modes): after a fork in
    // the host's process each of their pages would fault on the audio thread when its turn next came,
    // long after. It lives in pages of its own, kept out of forks.
    QVXUnforkedObject<QVXTovren> phaser;
    QVXSoftClipLimiter limiter;
    std::unique_ptr<QVXNodeFrequencyAnalyzer> analyzers;
    std::array<float, QVXTovrenNodeInfo::NumParameterSlots> mappedValues {};
    QVXTovrenNodeInfo::LivePropertyCache liveProperties;

    // Audio thread only.
    TransportRecord thisBlock, previousBlock;
    bool playHeadRead = false;
    std::optional<double> pendingLfoSync;   // host position of a requested LFO resync, in the node's samples
    int preparedBlockSize = 0;
    double nodeSampleRate = 44100.0;
    double nodeSamplesPerHostSample = 1.0;   // the oversampling factor, as of the last prepare
    // Mapped DryWet of the last block, for the notch display.
    std::atomic<float> lastDryWet { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTovrenNode)
};
