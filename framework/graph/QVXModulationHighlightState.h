#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXSafeListenerList.h"

/** Which modulator the controls show as highlighted, selected or shown by default, so every control
    draws modulation alike. Message thread; listeners are told on the message thread. */
class QVXModulationHighlightState : public QVXProcessorAccess
{
public:
    /** Registers itself with the instance's highlight state on construction (when the modulation
        manager exists) and leaves it on destruction. */
    class Listener
    {
    public:
        explicit Listener (QVXProcessorInterface* processorInterface);
        virtual ~Listener();
        virtual void modulatorsHighlightStateChanged() = 0;

    private:
        QVXProcessorInterface* listenerProcessorInterface = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    explicit QVXModulationHighlightState (QVXProcessorInterface* processorInterface);

    /** Highlighted = selected = m; nothing (no notice) when both are m already. */
    void setSelectedModulator (int modulatorIndex);
    /** Highlighted = -1, whatever is passed. */
    void unhighlightModulator (int modulatorIndex);
    /** Clears the highlighted and current modulator where they are m; always notifies. */
    void sanitizeModulationHighlightState (int modulatorIndex);
    /** Highlighted = -1, current = the default modulator. */
    void resetToDefaultHighlight();

    int getHighlightedModulator() const noexcept { return highlightedModulator; }
    int getCurrentModulator() const noexcept { return currentModulator; }
    int getSelectedModulator() const noexcept { return selectedModulator; }
    int getDefaultModulator() const noexcept { return defaultModulator; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void _notify();

    int highlightedModulator = -1;
    int currentModulator = -1;
    int selectedModulator = -1;
    int defaultModulator = -1;
    QVXSafeListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationHighlightState)
};
