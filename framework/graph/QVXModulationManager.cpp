/*
 * Links modulators to parameters through two records: a graph connection into the parameter's
 * modulation channel, and properties in the value tree of the parameter's node. Creating or
 * removing a link first resolves parameter and modulator to a node and channel, then changes
 * connection and properties, and last tells the parameter and the highlight state. Property values
 * are not cached here, so the getters read the tree on each call. A depth link uses the same
 * connection ends as a plain one and differs in which property carries the strength: the depth
 * range instead of the amount.
 */
#include "framework/graph/QVXModulationManager.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorGroup.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXFloatComparison.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

#include <cmath>
#include <limits>

namespace
{
// Modulation connections start at this node, on this channel.
constexpr int modulationSourceNodeId = -1;
// The source end is the same for each modulator; the destination channel is what tells them apart.
constexpr int modulationSourceChannel = 0;

// Names for a modulator's five properties where the parameter table gives none; without them all
// five would be stored under the bare modulator index and overwrite each other.
const std::array<const char*, QVXParamInfo::NumModulatorPropertyTypes> fallbackPropertyPrefixes {
    "ModAmount_", "ModBypass_", "ModBipolar_", "ModRemapSkew_", "ModDepthRange_"
};
} // namespace

//==============================================================================
QVXModulationManager::Listener::Listener (QVXProcessorInterface* processorInterface)
    : listenerProcessorInterface (processorInterface)
{
    // Registration is tried once, here. A listener built while the instance has no modulation
    // manager stays unregistered unless it is added by hand.
    if (auto* manager = listenerProcessorInterface != nullptr ? listenerProcessorInterface->getModulationManager() : nullptr)
        manager->addListener (this);
}

QVXModulationManager::Listener::~Listener()
{
    if (auto* manager = listenerProcessorInterface != nullptr ? listenerProcessorInterface->getModulationManager() : nullptr)
        manager->removeListener (this);
}

void QVXModulationManager::Listener::connectionBypassStateChanged (int, int) {}

//==============================================================================
QVXModulationManager::QVXModulationManager (QVXProcessorInterface* processorInterface)
    : QVXMessageListener (processorInterface),
      QVXProcessorAccess (processorInterface),
      matrixState (std::make_unique<QVXModulationMatrixState> (processorInterface)),
      highlightState (std::make_unique<QVXModulationHighlightState> (processorInterface)),
      panelState (std::make_unique<QVXModulationPanelState> (processorInterface))
{
    // Set before listening starts, so that a message can't arrive while the callback is still
    // empty. The finished load may have replaced the links, so the highlight goes back to its
    // default.
    mCallback = [this] (const QVXMessage*) { highlightState->resetToDefaultHighlight(); };

    if (processorInterface != nullptr && processorInterface->getMessageManagerInterface() != nullptr)
        listenToMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
}

QVXModulationManager::~QVXModulationManager() = default;

// Picks the name in three steps: the parameter's own name for this modulator, then the parameter's
// prefix for the property type, then the fallback prefix. With neither of the first two, the
// property at position 1 of modulator 3 is stored as "ModBypass_3". Setters and getters both come
// through here; a change to the naming would leave values in existing trees unread.
juce::Identifier QVXModulationManager::getModulationPropertyIdentifier (const QVXParamInfo& info,
                                                                       QVXParamInfo::ModulatorPropertyType type,
                                                                       int modulatorIndex)
{
    // An unknown type falls back to position 0, which keeps the array accesses below within
    // bounds.
    const auto typeIndex = (type >= 0 && type < QVXParamInfo::NumModulatorPropertyTypes) ? static_cast<size_t> (type) : size_t { 0 };

    // The bounds test has to come first: the modulator index may be negative or beyond the names
    // the parameter lists.
    const auto hasOwnName = juce::isPositiveAndBelow (modulatorIndex, static_cast<int> (info.modulatorPropertyNames.size()))
                         && info.modulatorPropertyNames[static_cast<size_t> (modulatorIndex)][typeIndex].isNotEmpty();

    if (hasOwnName || info.modulationPropertyPrefixes[typeIndex].isNotEmpty())
        return info.getModIdentifier (type, modulatorIndex);

    return juce::String (fallbackPropertyPrefixes[typeIndex]) + juce::String (modulatorIndex);
}

// A null parameter in the result is the one sign of failure, and callers test it before they use
// the node or channel.
QVXModulationManager::Target QVXModulationManager::_findTarget (int parameterIndex, int modulatorIndex) const
{
    auto* access = QVXProcessorAccess::mProcessorInterface;
    auto* parameters = access != nullptr ? access->getParameterManagerInterface() : nullptr;
    auto* parameter = parameters != nullptr ? parameters->getParameterForID (parameterIndex) : nullptr;
    if (parameter == nullptr)
        return {};

    // Each parameter owns a run of input channels on its node, one per modulator: with a base of
    // 4, modulator 2 arrives on channel 6.
    return { parameter, parameter->description.nodeId, parameter->description.modulationChannelBase + modulatorIndex };
}

// The pointer refers to the parameter manager's own tree, so writes through it change the stored
// state directly. It is null when the parameter is unknown or its node has no valid tree.
juce::ValueTree* QVXModulationManager::_getNodeTree (const Target& target) const
{
    auto* access = QVXProcessorAccess::mProcessorInterface;
    auto* parameters = access != nullptr ? access->getParameterManagerInterface() : nullptr;
    if (target.parameter == nullptr || parameters == nullptr)
        return nullptr;

    auto& tree = parameters->getNodeValueTree (target.nodeId);
    return tree.isValid() ? &tree : nullptr;
}

// Does nothing when the target or its tree is missing. The null undo manager keeps the write out
// of any JUCE undo history, which is why the remove methods return the old values to their
// callers.
void QVXModulationManager::_setProperty (int parameterIndex, int modulatorIndex, QVXParamInfo::ModulatorPropertyType type,
                                         const juce::var& value)
{
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    if (auto* tree = _getNodeTree (target))
        tree->setProperty (getModulationPropertyIdentifier (target.parameter->description, type, modulatorIndex), value, nullptr);
}

juce::var QVXModulationManager::_getProperty (int parameterIndex, int modulatorIndex, QVXParamInfo::ModulatorPropertyType type) const
{
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    if (auto* tree = _getNodeTree (target))
        return tree->getProperty (getModulationPropertyIdentifier (target.parameter->description, type, modulatorIndex));
    // A void value stands for "no such target"; the readers below turn what they can't read into 0
    // or false.
    return {};
}

float QVXModulationManager::readStoredNumber (const juce::var& stored)
{
    // The bounds are float's finite range, because converting a double beyond it to float is
    // undefined behaviour.
    const auto limit = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (QVXSafeNumber::readDouble (stored, -limit, limit).value_or (0.0));
}

bool QVXModulationManager::readStoredFlag (const juce::var& stored)
{
    return QVXSafeNumber::readBool (stored).value_or (false);
}

void QVXModulationManager::_countEdit (int)
{
    // Usage analytics count modulation edits once the analytics service is part of the instance.
}

//==============================================================================
void QVXModulationManager::setModulationAmount (int parameterIndex, int modulatorIndex, float amount)
{
    _setProperty (parameterIndex, modulatorIndex, QVXParamInfo::Amount, static_cast<double> (amount));
}

float QVXModulationManager::getModulationAmount (int parameterIndex, int modulatorIndex)
{
    return readStoredNumber (_getProperty (parameterIndex, modulatorIndex, QVXParamInfo::Amount));
}

void QVXModulationManager::setModulationBipolar (int parameterIndex, int modulatorIndex, bool bipolar)
{
    _setProperty (parameterIndex, modulatorIndex, QVXParamInfo::Bipolar, bipolar);
}

bool QVXModulationManager::isModulationBiPolar (int parameterIndex, int modulatorIndex)
{
    return readStoredFlag (_getProperty (parameterIndex, modulatorIndex, QVXParamInfo::Bipolar));
}

bool QVXModulationManager::isModulationBypassed (int parameterIndex, int modulatorIndex)
{
    return readStoredFlag (_getProperty (parameterIndex, modulatorIndex, QVXParamInfo::Bypass));
}

float QVXModulationManager::getDepthModulationRange (int parameterIndex, int modulatorIndex)
{
    return readStoredNumber (_getProperty (parameterIndex, modulatorIndex, QVXParamInfo::DepthModRange));
}

float QVXModulationManager::getModulationRemapSkew (int parameterIndex, int modulatorIndex)
{
    return readStoredNumber (_getProperty (parameterIndex, modulatorIndex, QVXParamInfo::RemapSkew));
}

//==============================================================================
void QVXModulationManager::createModulationConnection (int parameterIndex, int modulatorIndex, bool)
{
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    // Parameters not marked as modulatable are left untouched: no connection, no amount and no
    // notice.
    if (target.parameter == nullptr || ! target.parameter->description.isModulatable)
        return;

    _countEdit (2);

    if (auto* graph = QVXProcessorAccess::mProcessorInterface->getAudioGraphManagerInterface())
        graph->createAndAddConnection (modulationSourceNodeId, modulationSourceChannel, target.nodeId, target.channel, false);

    // The starting amount depends on where the parameter stands now, as getValue reports it.
    const auto value = target.parameter->getValue();
    float amount = 0.0f;
    // A remembered amount is used again, but its sign is flipped when the parameter sits at 1,
    // where a positive amount would have no room above it: 0.3 becomes -0.3.
    if (const auto remembered = rememberedAmounts.find (parameterIndex); remembered != rememberedAmounts.end())
        amount = QVXFloatComparison::approximatelyEqual (value, 1.0f) ? -remembered->second : remembered->second;
    else
        amount = value + 0.25f > 1.0f ? 1.0f - value : 0.25f;

    setModulationAmount (parameterIndex, modulatorIndex, juce::jlimit (-1.0f, 1.0f, amount));
    // Sent after the amount is stored, so a receiver that reads it in response gets the new one.
    target.parameter->sendModulatorConnectionChangedMessage (modulatorIndex);
    highlightState->setSelectedModulator (modulatorIndex);
}

// Takes a snapshot of the link, resets its properties, removes the connection and returns the
// snapshot, from which a caller can restore the link. For an unknown parameter it returns the
// record before valid is set and changes nothing.
QVXRemovedModulationConnection QVXModulationManager::removeModulationConnection (int parameterIndex, int modulatorIndex, bool)
{
    QVXRemovedModulationConnection removed;
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    if (target.parameter == nullptr)
        return removed;

    removed.valid = true;
    removed.modulatorIndex = modulatorIndex;
    removed.parameterIndex = parameterIndex;
    // These reads must stay ahead of the resets below, or the snapshot would hold only zeros and
    // false.
    removed.amount = getModulationAmount (parameterIndex, modulatorIndex);
    removed.bypassed = isModulationBypassed (parameterIndex, modulatorIndex);
    removed.bipolar = isModulationBiPolar (parameterIndex, modulatorIndex);
    removed.remapSkew = getModulationRemapSkew (parameterIndex, modulatorIndex);

    setModulationAmount (parameterIndex, modulatorIndex, 0.0f);
    _setProperty (parameterIndex, modulatorIndex, QVXParamInfo::Bypass, false);
    setModulationBipolar (parameterIndex, modulatorIndex, false);
    _setProperty (parameterIndex, modulatorIndex, QVXParamInfo::RemapSkew, 0.0);

    auto* graph = QVXProcessorAccess::mProcessorInterface->getAudioGraphManagerInterface();

    if (graph != nullptr && target.parameter->description.isModulatable
        && graph->destinationContainsAnyConnections (target.nodeId, target.channel))
    {
        removed.depthLink = removeDepthModulationConnection (parameterIndex, -1, modulatorIndex);
        removed.hadDepthLink = true;
    }

    // The depth removal above may already have taken out this same connection; in that case no
    // equal one is found and nothing more happens.
    if (graph != nullptr)
        graph->findAndRemoveConnection (modulationSourceNodeId, modulationSourceChannel, target.nodeId, target.channel, false);

    target.parameter->sendModulatorConnectionChangedMessage (modulatorIndex);
    // Stops the controls from highlighting a modulator whose link has just gone.
    highlightState->sanitizeModulationHighlightState (modulatorIndex);
    return removed;
}

// Turns the link's amount into the range of a depth link: an amount of 0.4 becomes a depth range
// of 0.4 and an amount of 0. The last three arguments have no effect.
void QVXModulationManager::createDepthModulationConnection (int parameterIndex, int modulatorIndex, int, bool, bool)
{
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    if (target.parameter == nullptr)
        return;

    _countEdit (3);

    if (auto* graph = QVXProcessorAccess::mProcessorInterface->getAudioGraphManagerInterface())
        graph->createAndAddConnection (modulationSourceNodeId, modulationSourceChannel, target.nodeId, target.channel, false);

    // The amount has to be copied before the next statement clears it; in the other order the
    // range would be 0.
    _setProperty (parameterIndex, modulatorIndex, QVXParamInfo::DepthModRange,
                  static_cast<double> (getModulationAmount (parameterIndex, modulatorIndex)));
    setModulationAmount (parameterIndex, modulatorIndex, 0.0f);

    highlightState->setSelectedModulator (modulatorIndex);
    target.parameter->sendModulatorConnectionChangedMessage (modulatorIndex);
}

// Folds the depth range back into the amount and returns the old range with the depth modulator's
// index. For an unknown parameter the range returned is 0.
QVXRemovedDepthModulation QVXModulationManager::removeDepthModulationConnection (int parameterIndex, int depthModulatorIndex,
                                                                                 int modulatorIndex, bool)
{
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    if (target.parameter == nullptr)
        return { depthModulatorIndex, 0.0f };

    // Both numbers are read before anything is written, since the range is cleared first and is
    // still needed for the new amount and the result.
    const auto amount = getModulationAmount (parameterIndex, modulatorIndex);
    const auto range = getDepthModulationRange (parameterIndex, modulatorIndex);

    _setProperty (parameterIndex, modulatorIndex, QVXParamInfo::DepthModRange, 0.0);

    auto newAmount = amount;
    // Exact comparison works because createDepthModulationConnection stores exactly 0, so a range
    // of 0.4 comes back as an amount of 0.4. If the amount was set since then and has the range's
    // sign, the two add up within -1 to 1: 0.7 and 0.5 give 1. With opposite signs, such as 0.3
    // and -0.5, the amount stays at 0.3.
    if (amount == 0.0f)
        newAmount = range;
    else if (std::signbit (amount) == std::signbit (range))
        newAmount = juce::jlimit (-1.0f, 1.0f, amount + range);
    setModulationAmount (parameterIndex, modulatorIndex, newAmount);

    if (auto* graph = QVXProcessorAccess::mProcessorInterface->getAudioGraphManagerInterface())
        graph->findAndRemoveConnection (modulationSourceNodeId, modulationSourceChannel, target.nodeId, target.channel, false);

    target.parameter->sendModulatorConnectionChangedMessage (modulatorIndex);
    highlightState->sanitizeModulationHighlightState (depthModulatorIndex);
    return { depthModulatorIndex, range };
}

// Asks whether a new link may be made, and changes nothing. The tests run in order and the first
// that fails decides.
bool QVXModulationManager::isNewModConnectionAcceptable (int parameterIndex, int modulatorIndex)
{
    const auto target = _findTarget (parameterIndex, modulatorIndex);
    auto* graph = QVXProcessorAccess::mProcessorInterface->getAudioGraphManagerInterface();
    if (target.parameter == nullptr || graph == nullptr)
        return false;

    // A second link from the same modulator to the same parameter would duplicate the connection.
    if (target.parameter->description.isModulatable
        && graph->connectionExists (modulationSourceNodeId, modulationSourceChannel, target.nodeId, target.channel))
        return false;

    // Refuses a target whose node already feeds the modulation source, as the new link would close
    // a loop. Only direct connections between the two nodes are looked at.
    if (graph->sourceHasConnectionToDestination (target.nodeId, modulationSourceNodeId))
        return false;

    // The source node can't modulate its own parameters.
    if (target.nodeId == -1)
        return false;

    // The last test needs the modulation source node itself; a graph without one accepts nothing.
    auto* source = graph->getNodeProcessor (modulationSourceNodeId);
    if (source == nullptr)
        return false;

    // Group index 0 skips this test. For any other index, a source counts only while its node is
    // in the group's active slot; a group that can't be found does not block the link.
    if (source->getProcessorGroupIndex() != 0)
    {
        auto* group = graph->getProcessorGroup (source->getProcessorGroupIndex());
        if (group != nullptr && group->getActiveProcessorSlotNodeID() != source->getNodeID())
            return false;
    }

    return true;
}

// Only tells the listeners; the bypass property itself is not written here. The indices are
// captured by value, so the call doesn't depend on this method's arguments still existing when it
// runs.
void QVXModulationManager::sendConnectionBypassChangedMessage (int parameterIndex, int modulatorIndex)
{
    listeners.callExcludingOnMessageThread (nullptr, [parameterIndex, modulatorIndex] (Listener& l)
                                            { l.connectionBypassStateChanged (parameterIndex, modulatorIndex); });
}
