#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXSafeListenerList.h"

#include <juce_graphics/juce_graphics.h>

/** Which modulator or parameter is selected in the modulation matrix, with the editor-space areas to
    mark. Message thread; listeners are told on the message thread. */
class QVXModulationMatrixState : public QVXProcessorAccess
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectedModulatorChanged() {}
        virtual void selectedParameterChanged() {}
    };

    explicit QVXModulationMatrixState (QVXProcessorInterface* processorInterface);

    /** A modulator (m >= 0) clears the parameter selection; the selection and its areas are recorded
        when m changes or the stored bounds are empty. */
    void setSelectedModulator (int modulatorIndex, const juce::Rectangle<float>& bounds, const juce::Path& outline);
    /** A parameter (p >= 0) clears the modulator selection; the row bounds take the vertical extent of
        bounds. */
    void setSelectedParameter (int parameterIndex, const juce::Rectangle<float>& bounds, const juce::Rectangle<float>& rowBounds);

    bool getFlag() const noexcept { return flag; }
    void setFlag (bool newFlag) noexcept { flag = newFlag; }
    int getSelectedModulator() const noexcept { return selectedModulator; }
    int getSelectedParameter() const noexcept { return selectedParameter; }
    juce::Rectangle<float> getSelectionBounds() const noexcept { return selectionBounds; }
    const juce::Path& getModulatorOutline() const noexcept { return modulatorOutline; }
    juce::Rectangle<float> getParameterRowBounds() const noexcept { return parameterRowBounds; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    bool _boundsAreEmpty() const noexcept { return selectionBounds.getWidth() <= 0.0f || selectionBounds.getHeight() <= 0.0f; }

    bool flag = false;
    int selectedModulator = -1;
    int selectedParameter = -1;
    juce::Rectangle<float> selectionBounds;
    juce::Path modulatorOutline;
    juce::Rectangle<float> parameterRowBounds;
    QVXSafeListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationMatrixState)
};
