#include "product/QVXTovrenNode.h"

#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/dsp/QVXSampleGuard.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/parameters/QVXMappingHelpers.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXSessionInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
    using Slot = QVXTovrenNodeInfo::ParameterSlot;

    float channelLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
    {
        return buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (channel, 0, numSamples);
    }

    // The level meters' value: the peak magnitude, or what getMagnitude makes of bad samples.
    float channelLevel (const juce::AudioBuffer<float>& buffer, int channel, std::int32_t highestBits, int numSamples) noexcept
    {
        return ! QVXSampleGuard::isBad (highestBits) && ! buffer.hasBeenCleared() ? QVXSampleGuard::magnitudeFromBits (highestBits)
                                                                                   : channelLevel (buffer, channel, numSamples);
    }
}

juce::AudioProcessor::BusesProperties QVXTovrenNode::_makeBuses()
{
    // Two discrete channels each way: the graph connects channels, not a stereo layout.
    return BusesProperties()
        .withInput ("Inputs", juce::AudioChannelSet::discreteChannels (2), true)
        .withOutput ("Outputs", juce::AudioChannelSet::discreteChannels (2), true);
}

QVXTovrenNode::QVXTovrenNode (QVXProcessorInterface* processorInterface, int nodeId)
    : QVXProcessorNodeBase (processorInterface, _makeBuses(), nodeId, 0,
                            juce::Identifier (QVXNodeDefines::getNodeString (3)),
                            QVXTovrenNodeInfo::NumParameterSlots, 2),
      analyzers (std::make_unique<QVXNodeFrequencyAnalyzer> (processorInterface))
{
    for (const auto* id : { &INPUT_AMP_LEFT, &INPUT_AMP_RIGHT, &OUTPUT_AMP_LEFT, &OUTPUT_AMP_RIGHT })
        setNodeValue (*id, 0.0f);

    initUserDefinedProperties();
    getPropertyTree().addListener (this);
}

QVXTovrenNode::~QVXTovrenNode()
{
    getPropertyTree().removeListener (this);
}

//==============================================================================
void QVXTovrenNode::initUserDefinedProperties()
{
    using namespace QVXTovrenNodeInfo;
    auto& tree = getPropertyTree();

    tree.setProperty (StereoRandomizeActivePropertyIdentifier, false, nullptr);
    tree.setProperty (NumberOfNotchesPropertyIdentifier, 6, nullptr);
    tree.setProperty (PhaserModePropertyIdentifier, 0, nullptr);
    tree.setProperty (CrossFeedbackActivePropertyIdentifier, false, nullptr);
    tree.setProperty (ModBypassPropertyIdentifier, false, nullptr);
    tree.setProperty (InputSendModePropertyIdentifier, false, nullptr);
    tree.setProperty (OutputLimiterModePropertyIdentifier, 0, nullptr);

    // Atomics, not the tree: the audio thread may not touch a ValueTree.
    liveProperties.referTo (tree);
    // A new instance starts with the processor's clamp as its default limiter mode asks.
    _tellProcessorTheLimiter();
    assertUserPropertiesNotUsingDefault();
}

void QVXTovrenNode::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Every writer of the mode passes here: the limiter button, a preset or host state being copied
    // in (which also removes what the stored tree lacks), a sub-preset, a reset to the defaults.
    if (property == QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier)
        _tellProcessorTheLimiter();
}

void QVXTovrenNode::_tellProcessorTheLimiter()
{
    if (mProcessorInterface == nullptr)
        return;

    // Read from the tree as the live cache reads it (a missing property is the default, off); the
    // cache's own listener may not have run yet.
    const auto mode = (int) getPropertyTree().getProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, 0);
    mProcessorInterface->setIsLimiterOn (QVXSoftClipLimiter::isLimitingMode (mode));
}

void QVXTovrenNode::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    QVXProcessorNodeBase::prepareToPlay (sampleRate, maximumBlockSize);

    nodeSampleRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
    // The play head counts the host's samples, and the node runs at the host's rate times the
    // oversampling factor, a whole number: rounding drops the single-precision host rate's error.
    // Without a host format (a node outside a plug-in) both are one rate.
    const auto hostRate = mProcessorInterface != nullptr ? (double) mProcessorInterface->getHostBlockFormat().sampleRate : 0.0;
    nodeSamplesPerHostSample = hostRate > 0.0 ? std::max (1.0, std::round (sampleRate / hostRate)) : 1.0;
    const auto rate = (float) sampleRate;
    const auto block = (float) maximumBlockSize;

    inputGain.prepareToPlay (rate, block);
    outputGain.prepareToPlay (rate, block);
    dryWet.prepareToPlay (rate, block);
    phaser->prepareToPlay (rate, block);
    limiter.prepareToPlay (rate, block);

    QVXNodeFrequencyAnalyzer::Analyzers fresh;
    for (auto* analyzer : { &fresh.input, &fresh.output })
    {
        *analyzer = std::make_shared<QVXFrequencyAnalyzer> (mProcessorInterface);
        (*analyzer)->setDecibelRange (analyzers->minimumDecibels, analyzers->maximumDecibels);
        (*analyzer)->prepareToPlay (sampleRate);
        (*analyzer)->setHzRange (analyzers->minimumHz, analyzers->maximumHz, 3.0f);
    }
    _retireAnalyzers (analyzers->exchangeAnalyzers (std::move (fresh)));

    auto& voiced = getVoicedModsHandler();
    std::fill (voiced.voiceValues.begin(), voiced.voiceValues.end(), -10000.0f);
    voiced.activeVoices.clear();
    voiced.numActiveVoices = 0;
    if (voiced.onVoiceCountChanged)
        voiced.onVoiceCountChanged();

    thisBlock = {};
    previousBlock = {};
    pendingLfoSync.reset();
    setPrepared (true);
}

void QVXTovrenNode::releaseResources()
{
    QVXProcessorNodeBase::releaseResources();

    _retireAnalyzers (analyzers->exchangeAnalyzers ({}));
}

void QVXTovrenNode::_retireAnalyzers (QVXNodeFrequencyAnalyzer::Analyzers retired)
{
    if (retired.input == nullptr && retired.output == nullptr)
        return;

    // A display may still be drawing these and holds them while it does: the node's references go to
    // the message thread, so whoever lets go last, the display or this task, frees them there. With
    // no message thread nothing can draw them, and they go at once.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    juce::MessageManager::callAsync ([retired = std::move (retired)]() mutable { retired = {}; });
}

//==============================================================================
void QVXTovrenNode::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Unprepared, the node passes the input unchanged: preparing allocates, so the message thread
    // does it, at the rebuild this mark asks for.
    if (! isPrepared())
    {
        if (mProcessorInterface != nullptr)
            if (auto* graph = mProcessorInterface->getAudioGraphManagerInterface())
                graph->notifyLatencyChangeInGraphNode();
        return;
    }

    if (buffer.getNumChannels() < 2 || preparedBlockSize <= 0)
        return;

    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;   // some hosts really send empty blocks

    // The graph never sends more than the prepared size; should anything else, every unit still
    // sees at most that much at a time.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int count = std::min (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), 2, start, count);
        _processPiece (piece);
    }
}

void QVXTovrenNode::_processPiece (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    assertUserPropertiesNotUsingDefault();

    previousBlock = thisBlock;
    thisBlock = {};
    playHeadRead = false;
    _handlePendingFlags();
    processMappedParameters (buffer);
    if (playbackStoppedPending.exchange (false))
        playbackEnded();

    if (analyzers->feedFlag)
    {
        if (auto* input = analyzers->getInputForAudio(); input != nullptr && input->isProcessActive())
            input->pushBlock (left, right, n);
        analyzers->feedFlag = false;
    }

    inputGain.setGainDecibels (mappedValues[Slot::InputGain]);
    dryWet.setWetProportion (mappedValues[Slot::DryWet]);

    // The send mode keeps the dry copy at the level it arrived with.
    if (! liveProperties.inputSendMode.get())
    {
        inputGain.processBlock (buffer, n);
        dryWet.copyDry (buffer, n);
    }
    else
    {
        dryWet.copyDry (buffer, n);
        inputGain.processBlock (buffer, n);
    }

    setNodeValue (INPUT_AMP_LEFT, channelLevel (buffer, 0, QVXSampleGuard::highestMagnitudeBits (left, n), n));
    setNodeValue (INPUT_AMP_RIGHT, channelLevel (buffer, 1, QVXSampleGuard::highestMagnitudeBits (right, n), n));

    QVXTovren::BlockSettings settings;
    settings.mapped = mappedValues;
    settings.modRateHz = _getModulationRateHz (mappedValues[Slot::ModRate]);
    // The mappings as this block's ramp steps read them, the same the mapped values are in.
    auto* shape = getParameterHandler().parameterSlots[(size_t) Slot::ModShape];
    settings.discreteShape = shape != nullptr && shape->ramp.getMappingIndex() > 0;
    settings.stereoRandomize = liveProperties.stereoRandomizeActive.get();
    settings.numberOfNotches = liveProperties.numberOfNotches.get();
    settings.phaserMode = liveProperties.phaserMode.get();
    settings.crossFeedback = liveProperties.crossFeedbackActive.get();
    settings.modBypass = liveProperties.modBypass.get();
    settings.lfoSyncPosition = pendingLfoSync;
    pendingLfoSync.reset();

    phaser->prepareBlock (settings, n);
    phaser->processBlock (left, right, n);

    dryWet.processBlock (buffer, n);

    outputGain.setGainDecibels (mappedValues[Slot::OutputGain]);
    outputGain.processBlock (buffer, n);

    // Checked ahead of the limiter, which would hold a burst under its ceiling and so hide it.
    std::int32_t highestLeft = QVXSampleGuard::highestMagnitudeBits (left, n);
    std::int32_t highestRight = QVXSampleGuard::highestMagnitudeBits (right, n);
    if (QVXSampleGuard::isBad (highestLeft) || QVXSampleGuard::isBad (highestRight))
    {
        _recoverFromBadOutput (buffer, n);
        highestLeft = QVXSampleGuard::highestMagnitudeBits (left, n);
        highestRight = QVXSampleGuard::highestMagnitudeBits (right, n);
    }

    limiter.setMode (liveProperties.outputLimiterMode.get());
    if (QVXSoftClipLimiter::isLimitingMode (limiter.getMode()))
    {
        limiter.processBlock (buffer, n);
        highestLeft = QVXSampleGuard::highestMagnitudeBits (left, n);
        highestRight = QVXSampleGuard::highestMagnitudeBits (right, n);
    }

    if (! analyzers->feedFlag)
    {
        if (auto* output = analyzers->getOutputForAudio(); output != nullptr && output->isProcessActive())
            output->pushBlock (left, right, n);
        analyzers->feedFlag = true;
    }

    setNodeValue (OUTPUT_AMP_LEFT, channelLevel (buffer, 0, highestLeft, n));
    setNodeValue (OUTPUT_AMP_RIGHT, channelLevel (buffer, 1, highestRight, n));

    // One LFO value per block for the LFO display (0.5 while the modulation is bypassed).
    if (auto* ring = getRingBuffer (0))
        ring->push (phaser->getLfoValue (0) + 0.5f);
    if (auto* ring = getRingBuffer (1))
        ring->push (phaser->getLfoValue (1) + 0.5f);

    lastDryWet.store (mappedValues[Slot::DryWet], std::memory_order_relaxed);
}

void QVXTovrenNode::_recoverFromBadOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // A sample no audio holds came out: a bad one got in, or the state grew out of range. Everything
    // after the first such sample grew from the same state, so the rest of the piece is silenced, and
    // every state it may have reached is cleared, so the next block starts clean. The limiter comes
    // after the check and never saw it.
    int firstBad = numSamples;
    for (int c = 0; c < 2; ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (int i = 0; i < firstBad; ++i)
            if (QVXSampleGuard::isBad (QVXSampleGuard::magnitudeBitsOf (samples[i])))
                firstBad = i;
    }

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c) + firstBad, numSamples - firstBad);

    phaser->clearSignalState();
}

//==============================================================================
void QVXTovrenNode::_handlePendingFlags() noexcept
{
    const bool started = playbackStartedPending.exchange (false);
    const bool resync = resyncRequested.exchange (false);

    if (started || resync)
    {
        initMappedParameters();
        playbackStartSync();
    }

    const bool reset = resetPending.exchange (false);
    const bool flush = flushAndResyncPending.exchange (false);

    if (reset || flush)
        flushAndResync (mProcessorInterface != nullptr && mProcessorInterface->didTimelineJustSkip());
}

void QVXTovrenNode::playbackStartSync()
{
    pendingLfoSync = _getHostPosition();
}

void QVXTovrenNode::flushAndResync (bool)
{
    pendingLfoSync = _getHostPosition();
}

void QVXTovrenNode::_readPlayHeadOnce() noexcept
{
    if (playHeadRead)
        return;

    playHeadRead = true;

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            thisBlock.positionSamples = position->getTimeInSamples().orFallback (0);
            thisBlock.bpm = position->getBpm().orFallback (120.0);
        }
    }
}

double QVXTovrenNode::_getHostPosition() noexcept
{
    _readPlayHeadOnce();

    // The LFOs run at the node's rate: a host sample lasts nodeSamplesPerHostSample of them.
    if (thisBlock.positionSamples.has_value())
        return (double) *thisBlock.positionSamples * nodeSamplesPerHostSample;
    if (previousBlock.positionSamples.has_value())
        return (double) *previousBlock.positionSamples * nodeSamplesPerHostSample;
    return 0.0;
}

double QVXTovrenNode::_getTempo() noexcept
{
    _readPlayHeadOnce();

    if (thisBlock.bpm.has_value())
        return *thisBlock.bpm;
    if (previousBlock.bpm.has_value())
        return *previousBlock.bpm;
    return 120.0;
}

double QVXTovrenNode::_getModulationRateHz (float mappedRate) noexcept
{
    auto* rate = getParameterHandler().parameterSlots[(size_t) Slot::ModRate];

    if (rate == nullptr || rate->ramp.getMappingIndex() <= 0)
        return (double) mappedRate;

    // A tempo division: the mapped value is an index into the divisions, longest first. The
    // session's tempo scaling is mirrored into an atomic by the session info on the writer's side.
    auto* session = mProcessorInterface != nullptr ? mProcessorInterface->getSessionInfo() : nullptr;
    const double scalar = session != nullptr ? session->getGlobalBPMScalar() : 1.0;
    const int index = juce::jlimit (0, (int) QVXTimeDivisionInverted::numDivisions - 1, (int) std::round (mappedRate));
    const double samples = QVXMappingHelpers::samples_per_time_division_inverted (
        nodeSampleRate, static_cast<QVXTimeDivisionInverted> (index), scalar * _getTempo());

    return samples > 0.0 ? nodeSampleRate / samples : (double) mappedRate;
}

//==============================================================================
float QVXTovrenNode::_mappedValueFor (int slot, QVXParameter* parameter, bool initialising, bool voiced, int numSamples) noexcept
{
    auto& handler = getParameterHandler();

    if (initialising)
    {
        // The parameter's own ramp jumps to its present value.
        parameter->ramp.settle();
    }

    if (handler.isSlotModulated (slot))
        return handler._calcParamReturnMapped (slot, parameter, ! voiced, voiced ? 0 : numSamples);

    // A plain load first: the flag is rarely set, and the exchange (a locked instruction) is then
    // not needed.
    if (! voiced && parameter->changedFlag.load (std::memory_order_relaxed) && parameter->changedFlag.exchange (false))
    {
        handler.normalisedValues[(size_t) slot].store (parameter->normalisedValue.load());
        handler.modulationOffsets[(size_t) slot].store (0.0f);
    }

    return parameter->getNextSmoothMappedValue (voiced ? 0 : numSamples);
}

void QVXTovrenNode::initMappedParameters()
{
    auto& slots = getParameterHandler().parameterSlots;
    for (int i = 0; i < (int) slots.size() && i < QVXTovrenNodeInfo::NumParameterSlots; ++i)
        if (auto* parameter = slots[(size_t) i])
            mappedValues[(size_t) i] = _mappedValueFor (i, parameter, true, false, 0);
}

void QVXTovrenNode::processMappedParameters (const juce::AudioBuffer<float>& buffer)
{
    auto& slots = getParameterHandler().parameterSlots;
    for (int i = 0; i < (int) slots.size() && i < QVXTovrenNodeInfo::NumParameterSlots; ++i)
        if (auto* parameter = slots[(size_t) i])
            mappedValues[(size_t) i] = _mappedValueFor (i, parameter, false, false, buffer.getNumSamples());
}

void QVXTovrenNode::initVoicedParameters (int)
{
    auto& slots = getParameterHandler().parameterSlots;
    for (int i = 0; i < (int) slots.size() && i < QVXTovrenNodeInfo::NumParameterSlots; ++i)
        if (auto* parameter = slots[(size_t) i])
            mappedValues[(size_t) i] = _mappedValueFor (i, parameter, false, true, 0);
}

void QVXTovrenNode::processVoicedParameters (int voice)
{
    initVoicedParameters (voice);
}

//==============================================================================
void QVXTovrenNode::stateInformationUpdated (bool)
{
    if (isPrepared())
        resetParameterRamps (nodeSampleRate);

    auto& tree = getPropertyTree();

    for (auto* parameter : getParameterHandler().getBoundParameters())
    {
        if (parameter == nullptr || ! parameter->description.hasMultipleMappings)
            continue;

        // A block in progress keeps the mapping it started with; the next takes the new one whole.
        const auto mapping = QVXSafeNumber::readInt (tree.getProperty (parameter->description.currentMappingProperty, 0),
                                                     std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        parameter->setCurrentMappingSkipModel (mapping.value_or (0));
    }
}

//==============================================================================
void QVXTovrenNode::getMagnitudeForFrequency (float frequencyHz, float& leftMagnitude, float& rightMagnitude)
{
    phaser->getMagnitudeForFrequency (frequencyHz, lastDryWet.load (std::memory_order_relaxed), leftMagnitude, rightMagnitude);
}
