/*
 * Holds one matrix selection that is either a modulator or a parameter. Each setter, given an
 * index of 0 or more, first drops the other kind and tells the listeners, then records its own
 * choice with its areas and tells them again. Both kinds share the selection bounds.
 */
#include "framework/graph/QVXModulationMatrixState.h"

QVXModulationMatrixState::QVXModulationMatrixState (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

void QVXModulationMatrixState::setSelectedModulator (int modulatorIndex, const juce::Rectangle<float>& bounds,
                                                     const juce::Path& outline)
{
    // With parameter 5 selected, choosing modulator 2 first announces a state where both indices
    // are -1, then modulator 2. An index of -1 skips this step and leaves the other kind selected.
    if (modulatorIndex >= 0)
    {
        flag = false;
        if (selectedParameter != -1)
        {
            selectedParameter = -1;
            listeners.callExcludingOnMessageThread (nullptr, [] (Listener& l) { l.selectedParameterChanged(); });
        }
    }

    if (modulatorIndex != selectedModulator || _boundsAreEmpty())
    {
        selectedModulator = modulatorIndex;
        selectionBounds = bounds;
        modulatorOutline = outline;
        listeners.callExcludingOnMessageThread (nullptr, [] (Listener& l) { l.selectedModulatorChanged(); });
    }
}

void QVXModulationMatrixState::setSelectedParameter (int parameterIndex, const juce::Rectangle<float>& bounds,
                                                     const juce::Rectangle<float>& rowBounds)
{
    if (parameterIndex >= 0)
    {
        flag = false;
        if (selectedModulator != -1)
        {
            selectedModulator = -1;
            listeners.callExcludingOnMessageThread (nullptr, [] (Listener& l) { l.selectedModulatorChanged(); });
        }
    }

    if (parameterIndex != selectedParameter || _boundsAreEmpty())
    {
        selectedParameter = parameterIndex;
        selectionBounds = bounds;
        // A row at x 0, 400 wide, with bounds at y 40, 20 high, gives the strip (0, 40, 400, 20).
        parameterRowBounds = { rowBounds.getX(), bounds.getY(), rowBounds.getWidth(), bounds.getHeight() };
        modulatorOutline.clear();
        listeners.callExcludingOnMessageThread (nullptr, [] (Listener& l) { l.selectedParameterChanged(); });
    }
}
