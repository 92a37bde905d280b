#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Which modulators have a panel in the editor and which panel is open; opens a modulator's quick
    view from a connection. Empty in this product (it has no modulator panels). Message thread. */
class QVXModulationPanelState : public QVXProcessorAccess
{
public:
    explicit QVXModulationPanelState (QVXProcessorInterface* processorInterface);

    /** Posts "SHOW_MODULATOR_QUICK_VIEW" (value 1: m) when p and m are valid, the parameter is
        modulatable and connected to modulator m, m has a panel, another panel is open, and the graph
        has the modulation source node; otherwise does nothing. */
    void openModPanelFromConnectionIfPossible (int parameterIndex, int modulatorIndex);

    std::vector<int> modulatorsWithPanel;
    int openModulator = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationPanelState)
};
