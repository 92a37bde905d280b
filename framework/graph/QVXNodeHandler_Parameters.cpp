/*
 * Ties a node's slots to parameters and carries values between them. On the audio side each block
 * steps a parameter's ramp and leaves the normalised position in atomics that other threads can
 * read. On the message side a change in the node's property tree is turned into a mapping switch
 * on the bound parameter. The tree listener is registered for the whole life of the object.
 */
#include "framework/graph/QVXNodeHandler_Parameters.h"

#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXTreeValueParsing.h"
#include "framework/parameters/QVXParameter.h"

#include <limits>
#include <new>

// One block of pages holds both arrays: with 8 slots it has room for 16 atomics, values at 0 to 7
// and offsets at 8 to 15. The offsets pointer needs the slot vector's size, so the members'
// declaration order matters. A negative count becomes 0.
QVXNodeHandler_Parameters::QVXNodeHandler_Parameters (QVXProcessorNodeBase& owner, int numSlots)
    : slotValuePages (2 * static_cast<size_t> (juce::jmax (0, numSlots)) * sizeof (std::atomic<float>)),
      parameterSlots (static_cast<size_t> (juce::jmax (0, numSlots)), nullptr),
      normalisedValues (slotValuePages.as<std::atomic<float>>()),
      modulationOffsets (normalisedValues + parameterSlots.size()),
      modulatorStates (static_cast<size_t> (juce::jmax (0, numSlots))),
      node (owner)
{
    // More slots than mask bits would leave some unmodulatable; no node has that many.
    jassert (numSlots <= 64);

    // The pages are raw memory, so each atomic has to be constructed in place before its first
    // load or store.
    for (size_t i = 0; i < parameterSlots.size(); ++i)
    {
        new (normalisedValues + i) std::atomic<float> (0.0f);
        new (modulationOffsets + i) std::atomic<float> (0.0f);
    }

    // The node's property tree must exist before this handler is built and still be there when the
    // destructor deregisters.
    node.getPropertyTree().addListener (this);
}

QVXNodeHandler_Parameters::~QVXNodeHandler_Parameters()
{
    node.getPropertyTree().removeListener (this);
}

void QVXNodeHandler_Parameters::setParameterPointer (int slot, QVXParameter* parameter, const ModulationIdentifierCaches&)
{
    if (! juce::isPositiveAndBelow (slot, getNumSlots()))
        return;

    // Shifting a 64-bit value by 64 or more is undefined, so higher slots skip the mask.
    if (slot < 64)
        modulationMask.fetch_and (~(juce::uint64 { 1 } << slot), std::memory_order_acq_rel);

    // Stored before the property is written, because the tree calls its listeners synchronously
    // and valueTreePropertyChanged looks the parameter up in this list.
    parameterSlots[static_cast<size_t> (slot)] = parameter;

    if (parameter != nullptr && parameter->description.mappings.size() >= 2
        && parameter->description.currentMappingProperty.isValid())
        node.getPropertyTree().setProperty (parameter->description.currentMappingProperty,
                                            parameter->currentMappingIndex.load(), nullptr);
}

bool QVXNodeHandler_Parameters::isSlotModulated (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, juce::jmin (64, getNumSlots()))
        && (modulationMask.load (std::memory_order_acquire) & (juce::uint64 { 1 } << slot)) != 0;
}

float QVXNodeHandler_Parameters::_calcParamReturnMapped (int slot, QVXParameter* parameter, bool storeNormalised,
                                                         int numSamples) noexcept
{
    // Every call moves the ramp on by numSamples, so a second call in the same block would advance
    // it twice.
    const auto position = parameter->ramp.advance (numSamples);
    const auto value = juce::jlimit (0.0f, 1.0f, position);

    // A slot out of range still gets its mapped value returned; only the storing is skipped.
    if (storeNormalised && juce::isPositiveAndBelow (slot, getNumSlots()))
    {
        modulationOffsets[static_cast<size_t> (slot)].store (0.0f, std::memory_order_relaxed);
        normalisedValues[static_cast<size_t> (slot)].store (value, std::memory_order_relaxed);
    }

    // The range comes from the ramp's mapping, so it belongs to the position just taken. On a
    // linear range of 0 to 10 with interval 1, position 0.26 converts to 2.6 and snaps to 3.
    const auto& range = parameter->getRampMapping().range;
    return static_cast<float> (range.snapToLegalValue (range.convertFrom0to1 (static_cast<double> (value))));
}

std::vector<QVXParameter*> QVXNodeHandler_Parameters::getBoundParameters() const
{
    std::vector<QVXParameter*> bound;
    for (auto* parameter : parameterSlots)
        if (parameter != nullptr)
            bound.push_back (parameter);
    return bound;
}

void QVXNodeHandler_Parameters::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    for (auto* parameter : parameterSlots)
    {
        // Removing a property also triggers this callback, and the hasProperty test keeps the
        // current mapping then. The loop doesn't stop at the first match, so parameters that name
        // the same property all switch.
        if (parameter == nullptr || ! parameter->description.currentMappingProperty.isValid()
            || parameter->description.currentMappingProperty != property || ! tree.hasProperty (property))
            continue;

        // A stored index that is not a whole number is ignored; a number out of range is clamped by
        // the parameter itself.
        const auto index = qvxParseTreeInt (tree.getProperty (property), std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());
        if (! index.has_value())
            continue;

        // No lock: the block reads the mapping and the value from the ramp, which the switch
        // publishes together; the listeners and the host it tells may take their time.
        parameter->setCurrentMappingSkipModel (*index);
    }
}
