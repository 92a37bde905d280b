/*
 * Keeps the state that graph nodes share: property tree, connection records, level values and ring
 * buffers. Construction fills fixed tables that the audio thread later reads without a lock.
 * Preparing derives the ramp length from the host's block, while reset and transport changes only
 * leave flags for the derived node. A stored state passes through copyValueTree, which puts locked
 * values into the incoming tree, has _readStoredNumbers fit its numbers, and then copies it over
 * the node's own tree.
 */
#include "framework/graph/QVXProcessorNodeBase.h"

#include "framework/constants/QVXNodeDefines.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXSessionInfo.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
/** What a stored property must hold to stand for a node property that now holds `present`: a bool
    for a bool, a whole number for an int, a number for a double; none for text. Numbers stay within
    the int range, where every reader's int conversion is defined. */
std::optional<QVXSafeNumber::Expected> expectedLike (const juce::var& present)
{
    using Kind = QVXSafeNumber::Expected::Kind;
    // A double holds both int limits exactly; a float would round 2147483647 up to 2147483648 and
    // admit a value beyond the range.
    constexpr auto minimum = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto maximum = static_cast<double> (std::numeric_limits<int>::max());

    // The var's present type decides, not its value: 3 asks for a whole number, 3.0 for a real
    // one.
    if (present.isBool())
        return QVXSafeNumber::Expected { Kind::boolean };
    if (present.isInt() || present.isInt64())
        return QVXSafeNumber::Expected { Kind::whole, minimum, maximum };
    if (present.isDouble())
        return QVXSafeNumber::Expected { Kind::real, minimum, maximum };
    return std::nullopt;
}
} // namespace

// The addresses of these four objects matter as well as their text, because _findNodeValue
// recognises them by address.
const juce::String QVXProcessorNodeBase::INPUT_AMP_LEFT { "INPUT_AMP_LEFT" };
const juce::String QVXProcessorNodeBase::INPUT_AMP_RIGHT { "INPUT_AMP_RIGHT" };
const juce::String QVXProcessorNodeBase::OUTPUT_AMP_LEFT { "OUTPUT_AMP_LEFT" };
const juce::String QVXProcessorNodeBase::OUTPUT_AMP_RIGHT { "OUTPUT_AMP_RIGHT" };

// The channel totals come from the base class, which has already been built from the buses; a
// stereo node gets two records per side.
QVXProcessorNodeBase::QVXProcessorNodeBase (QVXProcessorInterface* processorInterface, const BusesProperties& buses,
                                            int nodeId, int typeIndex, const juce::Identifier& treeType,
                                            int numParameterSlots, int numRingBuffers)
    : QVXProcessorNodeDeepBase (buses),
      QVXProcessorAccess (processorInterface),
      inputChannels (static_cast<size_t> (getTotalNumInputChannels())),
      outputChannels (static_cast<size_t> (getTotalNumOutputChannels())),
      nodeID (nodeId),
      nodeTypeIndex (typeIndex),
      propertyTree (treeType)
{
    propertyTree.setProperty (QVXNodeBasePropertyIdentifiers[1], "DEFAULT", nullptr);

    // The handler listens to the tree, so it is made after it (and destroyed before it).
    parameterHandler = std::make_unique<QVXNodeHandler_Parameters> (*this, numParameterSlots);
    voicedModsHandler = std::make_unique<QVXNodeHandler_VoicedMods> (*this);

    size_t slot = 0;
    for (const auto* id : { &INPUT_AMP_LEFT, &INPUT_AMP_RIGHT, &OUTPUT_AMP_LEFT, &OUTPUT_AMP_RIGHT })
    {
        // Entries of a std::map stay where they are, so the stored address remains valid. Slots
        // fill in the order of this list, which must match levelIds in _findNodeValue.
        auto& value = nodeValues[*id];
        value.store (0.0f);
        levelValueSlots[slot++] = &value;
    }

    for (int i = 0; i < numRingBuffers; ++i)
        ringBuffers.push_back (std::make_unique<QVXCircularBuffer>());
}

QVXProcessorNodeBase::~QVXProcessorNodeBase()
{
    // The handlers are declared before propertyTree, so plain member destruction would end the
    // tree first, while the parameter handler still listens to it.
    parameterHandler.reset();
    voicedModsHandler.reset();
}

juce::AudioProcessor::BusesProperties QVXProcessorNodeBase::getStereoBuses()
{
    return BusesProperties()
        .withInput ("Inputs", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Outputs", juce::AudioChannelSet::stereo(), true);
}

int QVXProcessorNodeBase::getHostBlockLengthAt (double nodeSampleRate) const noexcept
{
    if (mProcessorInterface == nullptr)
        return 0;

    // The quotient is single precision on purpose: 512 / 44100 then lies just below the exact value,
    // giving 1023 samples at 88200 Hz, not 1024.
    const auto host = mProcessorInterface->getHostBlockFormat();
    // Also keeps the division below from a zero rate.
    if (host.sampleRate <= 0.0f)
        return 0;

    const auto blockSeconds = static_cast<float> (host.blockSize) / host.sampleRate;
    // The float's rounding error carries into the double product, so the result can fall one
    // short: 480 samples at 48000 Hz give 959 at 96000 Hz, while 256 at 32000 Hz give the full 512
    // at 64000 Hz.
    return static_cast<int> (std::floor (static_cast<double> (blockSeconds) * nodeSampleRate));
}

void QVXProcessorNodeBase::resetParameterRamps (double nodeSampleRate) noexcept
{
    const auto length = getHostBlockLengthAt (nodeSampleRate);

    for (auto* parameter : parameterHandler->parameterSlots)
    {
        jassert (parameter != nullptr);   // every slot is bound before the node is first prepared
        if (parameter == nullptr)
            continue;

        // A length of 0 is set too, and the landing follows, so that no ramp from an earlier rate
        // or block length carries on.
        parameter->ramp.setLength (length);
        parameter->landRampOnValue();
    }
}

// The block size argument is unused because the ramps follow the host's block, not the node's.
void QVXProcessorNodeBase::prepareToPlay (double sampleRate, int)
{
    resetParameterRamps (sampleRate);

    for (auto& ring : ringBuffers)
        ring->prepare (sampleRate);
}

void QVXProcessorNodeBase::releaseResources()
{
    setPrepared (false);
}

void QVXProcessorNodeBase::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Until releaseResources clears the flag, each bypassed block repeats the request; after that,
    // blocks return here.
    if (! isPrepared() || mProcessorInterface == nullptr)
        return;

    // Releasing frees the node's buffers: the message thread does it at its next rebuild.
    if (auto* graph = mProcessorInterface->getAudioGraphManagerInterface())
        graph->notifyLatencyChangeInGraphNode();
}

void QVXProcessorNodeBase::reset()
{
    resetPending.store (true, std::memory_order_release);
}

void QVXProcessorNodeBase::playbackChanged (QVXPlaybackState state)
{
    // Setting one flag does not clear the other: a start and a stop between two blocks leave both
    // set. Other states set neither.
    if (state == QVXPlaybackState::playing)
        playbackStartedPending.store (true, std::memory_order_release);
    else if (state == QVXPlaybackState::stopped)
        playbackStoppedPending.store (true, std::memory_order_release);
}

juce::String QVXProcessorNodeBase::getCustomizableDisplayName()
{
    return nodeID == 3 ? juce::String() : QVXNodeDefines::getNodeString (nodeID);
}

juce::String QVXProcessorNodeBase::getNodeTypeName() const
{
    return QVXNodeDefines::getNodeTypeString (nodeTypeIndex);
}

void QVXProcessorNodeBase::connectionChanged (QVXInputOutput side, QVXAddOrRemove change, int channel,
                                              const QVXNodeAndChannel& otherEnd)
{
    // Comes before the range check, so an ignored notice clears the mask as well.
    parameterHandler->clearModulationMask();

    auto& records = side == QVXInputOutput::input ? inputChannels : outputChannels;

    // With two records, channels 0 and 1 pass, while -1 and 2 are logged and dropped.
    if (! juce::isPositiveAndBelow (channel, static_cast<int> (records.size())))
    {
        if (mProcessorInterface != nullptr)
            mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Node " << nodeID << " ignored a connection notice for "
                                                << (side == QVXInputOutput::input ? "input" : "output") << " channel "
                                                << channel << ", which it does not have.";
        return;
    }

    auto& details = records[static_cast<size_t> (channel)];

    if (change == QVXAddOrRemove::add)
    {
        details.otherEnds.push_back (otherEnd);
    }
    else
    {
        // Adding does not look for duplicates and this erases one match, so an end added twice
        // needs two removals. Removing an unknown end changes nothing.
        const auto found = std::find (details.otherEnds.begin(), details.otherEnds.end(), otherEnd);
        if (found != details.otherEnds.end())
            details.otherEnds.erase (found);
    }

    // Derived from the list, not from the kind of change: with two sources on a channel, removing
    // one leaves it connected.
    details.connected = ! details.otherEnds.empty();
}

void QVXProcessorNodeBase::copyValueTree (juce::ValueTree source, bool isHostState)
{
    // A null session skips the locks altogether, so a host state also overwrites locked
    // properties.
    auto* session = (! isHostState && mProcessorInterface != nullptr) ? mProcessorInterface->getSessionInfo() : nullptr;

    if (session != nullptr)
    {
        const auto lockType = QVXSessionInfo::getLockedPropertiesType (nodeID);
        auto locks = session->tree.getChildWithName (lockType);
        if (! locks.isValid())
        {
            locks = juce::ValueTree (lockType);
            session->tree.appendChild (locks, nullptr);
        }

        juce::Array<juce::Identifier> lockedNames;
        for (int i = 0; i < locks.getNumProperties(); ++i)
        {
            const auto name = locks.getPropertyName (i);
            // A value that does not read as a bool counts as unlocked.
            if (QVXSafeNumber::readBool (locks.getProperty (name)).value_or (false))
                lockedNames.add (name);
        }

        // Locked properties keep their present values: write them into the incoming state first.
        for (const auto& name : lockedNames)
            if (propertyTree.hasProperty (name))
                source.setProperty (name, propertyTree.getProperty (name), nullptr);
    }

    // Must run before the copy, since its fallback is the value propertyTree still holds. The copy
    // then removes properties that the source lacks and replaces all children.
    _readStoredNumbers (source);
    propertyTree.copyPropertiesAndChildrenFrom (source, nullptr);
}

void QVXProcessorNodeBase::_readStoredNumbers (juce::ValueTree& source)
{
    // The node's own properties are numbers and bools. Remembered by name from the first value each
    // held, so that a property an earlier state left out is still known when a later one brings it.
    for (int i = 0; i < propertyTree.getNumProperties(); ++i)
    {
        const auto name = propertyTree.getPropertyName (i);
        // The first number or bool wins and is not replaced later. If a property held 5 and one
        // state omits it, the next state's value is still read as a whole number. Text such as
        // "DEFAULT" is not recorded.
        if (! numberKinds.contains (name) && expectedLike (propertyTree.getProperty (name)).has_value())
            numberKinds.set (name, propertyTree.getProperty (name));
    }

    const auto expectedFor = [this] (const juce::Identifier& name)
    {
        // An unrecorded name yields no expectation.
        const auto* like = numberKinds.getVarPointer (name);
        return like != nullptr ? expectedLike (*like) : std::nullopt;
    };

    QVXSafeNumber::readStoredProperties (source, expectedFor, [this] (const juce::Identifier& name, const juce::var& stored)
    {
        if (mProcessorInterface != nullptr)
            mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Stored property " << name.toString() << " "
                                                << QVXSafeNumber::quoteForLog (stored) << " of node " << nodeID
                                                << " is not a number it can hold; the property keeps its value.";

        // With 5 present, a stored "abc" becomes 5 again; without a present value, the empty
        // result leaves nothing to put in its place.
        return propertyTree.hasProperty (name) ? std::optional<juce::var> (propertyTree.getProperty (name)) : std::nullopt;
    });
}

const std::atomic<float>* QVXProcessorNodeBase::_findNodeValue (const juce::String& id) const noexcept
{
    // The audio thread passes the level constants themselves: found by address, no text compared.
    const juce::String* const levelIds[] { &INPUT_AMP_LEFT, &INPUT_AMP_RIGHT, &OUTPUT_AMP_LEFT, &OUTPUT_AMP_RIGHT };
    // A copy with equal text misses here and is found through the map below, at the cost of text
    // comparisons.
    for (size_t i = 0; i < std::size (levelIds); ++i)
        if (&id == levelIds[i])
            return levelValueSlots[i];

    const auto found = nodeValues.find (id);
    return found != nodeValues.end() ? &found->second : nullptr;
}

float QVXProcessorNodeBase::getNodeValue (const juce::String& id) const noexcept
{
    const auto* value = _findNodeValue (id);
    // Relaxed order is enough because each level stands alone and announces no other data.
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void QVXProcessorNodeBase::setNodeValue (const juce::String& id, float value) noexcept
{
    // The lookup does not insert, so the map keeps the entries made in the constructor and can be
    // read while levels are stored. The cast is valid because this method is non-const and the map
    // itself is not const.
    if (auto* slot = const_cast<std::atomic<float>*> (_findNodeValue (id)))
        slot->store (value, std::memory_order_relaxed);
}

QVXCircularBuffer* QVXProcessorNodeBase::getRingBuffer (int index) noexcept
{
    // A negative or too large index gives null; the node keeps ownership of the ring it returns.
    return juce::isPositiveAndBelow (index, static_cast<int> (ringBuffers.size())) ? ringBuffers[static_cast<size_t> (index)].get()
                                                                                    : nullptr;
}
