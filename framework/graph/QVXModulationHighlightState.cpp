/*
 * Holds the modulator indices that controls draw from, with -1 for none, and passes each change to
 * the listeners through one notice without arguments, so a listener reads the new state back
 * through the getters. Listeners join and leave by their own lifetime.
 */
#include "framework/graph/QVXModulationHighlightState.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXModulationManager.h"

QVXModulationHighlightState::Listener::Listener (QVXProcessorInterface* processorInterface)
    : listenerProcessorInterface (processorInterface)
{
    if (auto* manager = listenerProcessorInterface != nullptr ? listenerProcessorInterface->getModulationManager() : nullptr)
        manager->getHighlightState().addListener (this);
}

QVXModulationHighlightState::Listener::~Listener()
{
    // The manager is asked for again instead of being kept from construction, so an instance that
    // no longer has one is skipped.
    if (auto* manager = listenerProcessorInterface != nullptr ? listenerProcessorInterface->getModulationManager() : nullptr)
        manager->getHighlightState().removeListener (this);
}

QVXModulationHighlightState::QVXModulationHighlightState (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

void QVXModulationHighlightState::setSelectedModulator (int modulatorIndex)
{
    // Both must match: after unhighlightModulator, selecting the same modulator again has to
    // restore the highlight and notify.
    if (highlightedModulator == modulatorIndex && selectedModulator == modulatorIndex)
        return;

    highlightedModulator = selectedModulator = modulatorIndex;
    _notify();
}

void QVXModulationHighlightState::unhighlightModulator (int)
{
    highlightedModulator = -1;
    _notify();
}

// Leaves the selected modulator as it is, even when it equals the index passed.
void QVXModulationHighlightState::sanitizeModulationHighlightState (int modulatorIndex)
{
    if (highlightedModulator == modulatorIndex)
        highlightedModulator = -1;
    if (currentModulator == modulatorIndex)
        currentModulator = -1;
    _notify();
}

void QVXModulationHighlightState::resetToDefaultHighlight()
{
    highlightedModulator = -1;
    currentModulator = defaultModulator;
    _notify();
}

void QVXModulationHighlightState::_notify()
{
    listeners.callExcludingOnMessageThread (nullptr, [] (Listener& l) { l.modulatorsHighlightStateChanged(); });
}
