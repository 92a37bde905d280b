#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

#include <memory>

class QVXModulationAssignmentDropdown;
class QVXModulationSlider;
class QVXParameter;

/** What shows the shown modulator's connection over a control that is not a knob container: a depth
    slider bound to the connection's amount and an assignment dropdown (kept hidden). A modulation
    container owns it and keeps it in step. Message thread only. */
class QVXModulationRenderer : public QVXComponent
{
public:
    explicit QVXModulationRenderer (QVXProcessorInterface* processorInterface);
    ~QVXModulationRenderer() override;

    /** The modulator whose connection into the parameter is shown: the highlight state's selected
        modulator, else its default one, when the parameter is modulatable and the graph holds that
        connection; -1 otherwise (also without a modulation manager or graph). */
    static int getShownConnection (QVXProcessorInterface* processorInterface, const QVXParameter* parameter);

    /** Gives the renderer, its depth slider and its dropdown the parameter index (-1: not bound). */
    void setParameterIndex (int index);
    int getParameterIndex() const noexcept { return parameterIndex; }

    /** Re-binds the depth slider to the amount property of the shown connection (unbound when there is
        none) and hides the dropdown. Nothing while not bound. */
    void updateModulationState();

    void resized() override;

    QVXModulationSlider& getDepthSlider() noexcept { return *depthSlider; }
    QVXModulationAssignmentDropdown& getDropdown() noexcept { return *dropdown; }

private:
    std::unique_ptr<QVXModulationSlider> depthSlider;
    std::unique_ptr<QVXModulationAssignmentDropdown> dropdown;
    int parameterIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationRenderer)
};
