/*
 * Creates the parameters from the parameter table, gives them to the host processor and converts
 * between their live values and a state tree. Saving walks the host's list, or one node's bound
 * parameters, and writes two forms of a value; loading finds parameters by id, or by suffix within
 * one node, and reads the mapped form alone. Both loading routes meet in _applyStoredMappedValue,
 * which decides whether listeners are told. The index and id tables are filled in the constructor
 * and only read afterwards, while nodes are fetched from the graph on each call.
 */
#include "framework/graph/QVXParameterManager.h"

#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXFloatComparison.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameters.h"
#include "framework/parameters/QVXSessionInfo.h"

const juce::Identifier QVXParameterManager::unmapped_value_identifier { "unmapped_value" };
const juce::Identifier QVXParameterManager::mapped_value_identifier { "mapped_value" };

QVXParameterManager::QVXParameterManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      parametersByIndex (static_cast<size_t> (QVXParameters::NumParameters), nullptr)
{
    auto* host = mProcessorInterface != nullptr ? mProcessorInterface->getProcessor() : nullptr;
    jassert (host != nullptr);   // the host processor owns the parameters

    // addParameter appends to the host's list, so adding in ascending table order is what keeps
    // host index and table index equal.
    for (int i = 0; i < QVXParameters::NumParameters; ++i)
    {
        auto* parameter = new QVXParameter (mProcessorInterface, i, QVXParameters::getParameterInfo (i));
        if (host != nullptr)
            host->addParameter (parameter);

        parametersByIndex[static_cast<size_t> (i)] = parameter;
        parametersById[QVXParameters::StringID[i]] = parameter;
    }
}

// The tables hold plain pointers and the host deletes the parameters, so nothing is freed here.
QVXParameterManager::~QVXParameterManager() = default;

QVXParameter* QVXParameterManager::getParameterForID (int index)
{
    // An index below 0 or past the table gives null, so callers must check the result.
    return juce::isPositiveAndBelow (index, static_cast<int> (parametersByIndex.size())) ? parametersByIndex[static_cast<size_t> (index)]
                                                                                          : nullptr;
}

QVXParameter* QVXParameterManager::getParameterForIdString (juce::String id)
{
    const auto found = parametersById.find (id);
    return found != parametersById.end() ? found->second : nullptr;
}

float QVXParameterManager::getLiveParameterValue (int index)
{
    auto* parameter = getParameterForID (index);
    if (parameter == nullptr)
        return 0.0f;

    // The offset stays 0 when the graph or node is missing or the slot is out of range; the result
    // is then the plain parameter value.
    auto offset = 0.0f;
    auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
    if (auto* node = graph != nullptr ? graph->getNodeProcessor (parameter->description.nodeId) : nullptr)
    {
        // A relaxed load is enough because the offset is used as a single number and no other data
        // is read on the strength of it.
        auto& handler = node->getParameterHandler();
        const auto slot = parameter->description.nodeSlot;
        if (juce::isPositiveAndBelow (slot, handler.getNumSlots()))
            offset = handler.modulationOffsets[static_cast<size_t> (slot)].load (std::memory_order_relaxed);
    }

    // Modulation cannot push the value out of range: 0.9 with an offset of 0.25 gives 1.15, which
    // is cut to 1.
    return juce::jlimit (0.0f, 1.0f, parameter->getValue() + offset);
}

float QVXParameterManager::getLiveParameterMappedValue (int index)
{
    auto* parameter = getParameterForID (index);
    if (parameter == nullptr)
        return 0.0f;

    // Snapping comes after modulation and conversion, so the result is a legal value: on a linear
    // range of 0 to 10 in steps of 1, a live value of 0.26 becomes 2.6 and then 3.
    const auto& range = parameter->getCurrentMapping().range;
    return static_cast<float> (range.snapToLegalValue (range.convertFrom0to1 (static_cast<double> (getLiveParameterValue (index)))));
}

juce::ValueTree QVXParameterManager::_makeChild (const juce::Identifier& type, const QVXParameter& parameter)
{
    juce::ValueTree child { type };
    child.setProperty (unmapped_value_identifier, static_cast<double> (parameter.getValue()), nullptr);
    child.setProperty (mapped_value_identifier, static_cast<double> (parameter.mappedValue.load()), nullptr);
    return child;
}

juce::ValueTree QVXParameterManager::getParameterValueTree()
{
    juce::ValueTree tree { "Parameters" };
    auto* host = mProcessorInterface != nullptr ? mProcessorInterface->getProcessor() : nullptr;
    if (host == nullptr)
        return tree;

    // The cast skips host parameters of other types. The child is named by the parameter's id,
    // which setParameterValueTree uses to find it again.
    for (auto* hostParameter : host->getParameters())
        if (auto* parameter = dynamic_cast<QVXParameter*> (hostParameter))
            tree.appendChild (_makeChild (juce::Identifier (parameter->getParameterID()), *parameter), nullptr);

    return tree;
}

std::vector<QVXParameter*> QVXParameterManager::_getParametersOfNode (int nodeId) const
{
    auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
    auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr;
    return node != nullptr ? node->getParameterHandler().getBoundParameters() : std::vector<QVXParameter*>();
}

juce::ValueTree QVXParameterManager::getParameterSubPresetValueTree (int nodeId)
{
    juce::ValueTree tree { "Parameters" };
    // Parameters without a suffix are left out: loading matches by suffix and could not tell them
    // apart.
    for (auto* parameter : _getParametersOfNode (nodeId))
        if (parameter->description.idSuffix.isNotEmpty())
            tree.appendChild (_makeChild (juce::Identifier (parameter->description.idSuffix), *parameter), nullptr);
    return tree;
}

float QVXParameterManager::_readStoredMappedValue (const QVXParameter& parameter, const juce::ValueTree& child)
{
    const auto& range = parameter.getCurrentMapping().range;

    // A missing number loads as 0, clamped into the range like any other value.
    auto value = 0.0;

    if (const auto* stored = child.getPropertyPointer (mapped_value_identifier))
    {
        const auto number = QVXSafeNumber::readDouble (*stored);

        if (! number.has_value())
        {
            if (mProcessorInterface != nullptr)
                mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Stored value " << QVXSafeNumber::quoteForLog (*stored)
                                                    << " of parameter " << parameter.getParameterID()
                                                    << " is not a number; the parameter takes its default.";
            // The default is already normalised, so it bypasses the clamp and conversion below.
            return parameter.getDefaultValue();
        }

        value = *number;
    }

    // On a range of 20 to 200, a missing number (0) becomes 20 and loads as 0, and a stored 500
    // becomes 200 and loads as 1.
    value = value < range.start ? range.start : juce::jmin (range.end, value);
    return static_cast<float> (range.convertTo0to1 (value));
}

void QVXParameterManager::_applyStoredMappedValue (QVXParameter& parameter, const juce::ValueTree& child, bool notifyHost)
{
    const auto normalised = _readStoredMappedValue (parameter, child);

    // Listeners hear only of real changes, and of none while the host restores its own state.
    if (! notifyHost || QVXFloatComparison::approximatelyEqual (normalised, parameter.getValue()))
    {
        parameter.setValue (normalised);
        return;
    }

    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

bool QVXParameterManager::_isLocked (const QVXParameter& parameter) const
{
    // Without session info nothing counts as locked.
    auto* session = mProcessorInterface != nullptr ? mProcessorInterface->getSessionInfo() : nullptr;
    return session != nullptr && session->isParameterLocked (parameter.getParameterID());
}

void QVXParameterManager::setParameterValueTree (juce::ValueTree tree, bool hostState)
{
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        auto* parameter = getParameterForIdString (child.getType().toString());
        // Unknown ids are skipped, and a parameter with no child in the tree keeps its current
        // value. If an id occurs twice, the later child wins.
        if (parameter == nullptr || (! hostState && _isLocked (*parameter)))
            continue;

        _applyStoredMappedValue (*parameter, child, ! hostState);
    }
}

void QVXParameterManager::setParameterSubPresetValueTree (juce::ValueTree tree, int nodeId)
{
    const auto bound = _getParametersOfNode (nodeId);

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const auto type = child.getType().toString();

        // The loop does not stop at the first match, so all bound parameters sharing the suffix
        // receive the value.
        for (auto* parameter : bound)
            if (parameter->description.idSuffix == type && ! _isLocked (*parameter))
                _applyStoredMappedValue (*parameter, child, true);
    }
}

juce::ValueTree& QVXParameterManager::getNodeValueTree (int nodeId)
{
    auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
    if (auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr)
        return node->getPropertyTree();

    // Reset on each miss, so that a tree an earlier caller assigned through the reference is not
    // handed to the next one.
    missingNodeTree = juce::ValueTree();
    return missingNodeTree;
}
