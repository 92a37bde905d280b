#pragma once

#include "framework/platform/QVXUnforkedPages.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class QVXParameter;
class QVXProcessorNodeBase;

/** Binds a node's parameter slots to the instance's parameters and keeps, per slot, the normalised
    value the node last took, a modulation offset and a modulation mask bit. Listens to the node's
    property tree so that a change of a parameter's current-mapping property switches the parameter's
    mapping; a block takes the switch whole, at its start (see QVXParameterRamp).

    Per-slot values are atomics: the audio thread writes them once per block while the message thread
    reads them for displays. */
class QVXNodeHandler_Parameters : public juce::ValueTree::Listener
{
public:
    /** The per-connection modulation settings of one slot, cached from the node's property tree. No
        record exists in this product. */
    struct ParameterToModulatorState
    {
        juce::CachedValue<double> amount;
        juce::CachedValue<bool> bypassed;
        juce::CachedValue<bool> bipolar;
        juce::CachedValue<double> remapSkew;
        juce::StringArray propertyNames;
    };

    /** Unused by the product; kept so bindings can hand over modulation identifier caches. */
    using ModulationIdentifierCaches = std::map<juce::String, juce::Identifier>;

    /** Message thread. Registers on the node's property tree. */
    QVXNodeHandler_Parameters (QVXProcessorNodeBase& owner, int numSlots);
    ~QVXNodeHandler_Parameters() override;

    /** Message thread. Binds a slot (ignored outside 0..numSlots-1): clears the slot's mask bit and,
        for a parameter with two or more mappings, writes its current mapping index into the node
        property its description names. */
    void setParameterPointer (int slot, QVXParameter* parameter, const ModulationIdentifierCaches& caches = {});

    /** Audio thread. One block step of the parameter's ramp (the ramp's own advance, the one the
        parameter takes too), returning the mapped value at the new position; with storeNormalised the
        slot's normalised value takes the position and its offset 0. */
    float _calcParamReturnMapped (int slot, QVXParameter* parameter, bool storeNormalised, int numSamples) noexcept;

    /** Message thread. The bound parameters in slot order. */
    std::vector<QVXParameter*> getBoundParameters() const;

    int getNumSlots() const noexcept { return static_cast<int> (parameterSlots.size()); }

    /** Clears every mask bit (a connection of the node changed). Any thread. */
    void clearModulationMask() noexcept { modulationMask.store (0, std::memory_order_release); }
    bool isSlotModulated (int slot) const noexcept;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    // The audio thread writes the slots' values only when a parameter changes, maybe first long after
    // a fork in the host's process, which would make their page fault there: a page of their own, kept
    // out of forks. Declared ahead of the pointers into it.
    QVXUnforkedPages slotValuePages;

public:
    /** Slot i's parameter, null until bound. Message thread writes, audio thread reads after binding. */
    std::vector<QVXParameter*> parameterSlots;
    /** The normalised value the node last took for each slot. */
    std::atomic<float>* const normalisedValues;
    /** Added to a parameter's normalised value by the live value; 0 in this product. */
    std::atomic<float>* const modulationOffsets;
    /** One bit per slot (slots 0..63). */
    std::atomic<juce::uint64> modulationMask { 0 };
    std::vector<std::vector<std::unique_ptr<ParameterToModulatorState>>> modulatorStates;
    QVXProcessorNodeBase& node;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXNodeHandler_Parameters)
};
