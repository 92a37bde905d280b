#pragma once

#include "framework/ui/views/QVXFloatingPanelBase.h"

/** What the main view relies on of an onboarding view: a floating panel found among the main view's
    children by its component id, told to begin at a step. This product has none. Message thread. */
class QVXOnboardingViewBase : public QVXFloatingPanelBase
{
public:
    /** The component id that marks the onboarding view among the main view's children. */
    inline static const juce::String ComponentID { "OnboardingView" };

    explicit QVXOnboardingViewBase (QVXProcessorInterface* processorInterface) : QVXFloatingPanelBase (processorInterface)
    {
        setComponentID (ComponentID);
    }

    /** Starts the onboarding at the step index (0 is the first). */
    virtual void beginOnboarding (int stepIndex) = 0;
};
