#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

#include <list>
#include <memory>

class QVXActionableIssueView;

/** The editor's one content child, always at the design size and scaled by the editor's transform: holds
    the floating panels (the notice card) above the content, lays every child out at its full size,
    asks all floating panels to hide and starts an onboarding view when told to. Message thread. */
class QVXMainViewBase : public QVXComponent
{
public:
    explicit QVXMainViewBase (QVXProcessorInterface* processorInterface);
    ~QVXMainViewBase() override;

    /** Moves every listed floating panel above all other children, in list order, keeping its visibility. */
    void bringFloatingPanelsToFront();
    /** Posts "HIDE_ALL_FLOATING_PANELS"; every floating panel hides itself. */
    void hideAllFloatingPanels();

    /** Gives every floating panel the main view's whole area. */
    void resized() override;
    /** On "BEGIN_ONBOARDING": when an onboarding view is among the children, hides all floating panels
        and tells it to begin at the step of the first value (0 when undefined). */
    void messageReceived (const QVXMessage* message) override;

    QVXActionableIssueView& getActionableIssueView() noexcept { return *actionableIssueView; }

protected:
    /** Non-owning, in stacking order (bottom first); every entry is a child owned by a member. */
    std::list<juce::Component*> floatingPanels;

private:
    std::unique_ptr<QVXActionableIssueView> actionableIssueView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMainViewBase)
};
