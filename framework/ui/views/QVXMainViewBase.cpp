/*
 * Keeps the floating panels stacked above the other children and sized to the whole view, and
 * turns a bus message into the start of onboarding. The list of raw pointers drives both stacking
 * and layout, so a panel has to be in it to be raised or resized here. Hiding goes through the bus
 * rather than the list, so without a bus the panels stay as they are.
 */
#include "framework/ui/views/QVXMainViewBase.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/ui/views/QVXActionableIssueView.h"
#include "framework/ui/views/QVXOnboardingViewBase.h"

QVXMainViewBase::QVXMainViewBase (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    actionableIssueView = std::make_unique<QVXActionableIssueView> (processorInterface);
    addChildComponent (*actionableIssueView);

    if (mProcessorInterface != nullptr)
        if (auto* issues = mProcessorInterface->getActionableIssueManager())
            if (issues->hasAnyUnskippableIssues())
                actionableIssueView->setVisible (true);

    floatingPanels.push_back (actionableIssueView.get());

    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        listenToMessage (QVXMessageIDs::BEGIN_ONBOARDING);

    bringFloatingPanelsToFront();
}

QVXMainViewBase::~QVXMainViewBase()
{
    // The raw pointers go before the view they point to is deleted.
    floatingPanels.clear();
    actionableIssueView.reset();
}

void QVXMainViewBase::bringFloatingPanelsToFront()
{
    for (auto* panel : floatingPanels)
    {
        // Re-adding without an index puts a panel on top, so the last entry ends topmost: a list
        // of A, B leaves B above A. Visibility is read before the removal and restored afterwards,
        // so restacking does not reveal a hidden panel.
        const auto wasVisible = panel->isVisible();
        removeChildComponent (panel);
        addChildComponent (panel);
        panel->setVisible (wasVisible);
    }
}

void QVXMainViewBase::hideAllFloatingPanels()
{
    if (mProcessorInterface != nullptr)
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            bus->postMessage (QVXMessageIDs::HIDE_ALL_FLOATING_PANELS, {}, {}, {}, {});
}

void QVXMainViewBase::resized()
{
    for (auto* panel : floatingPanels)
        panel->setBounds (getLocalBounds());
}

void QVXMainViewBase::messageReceived (const QVXMessage* message)
{
    if (message == nullptr || message->mId != QVXMessageIDs::BEGIN_ONBOARDING)
        return;

    // Looked up before anything is hidden, so a request without an onboarding view leaves the open
    // panels alone.
    auto* onboarding = dynamic_cast<QVXOnboardingViewBase*> (findChildWithID (QVXOnboardingViewBase::ComponentID));
    if (onboarding == nullptr)
        return;

    // Delivered at once on the message thread: every panel, the onboarding view too, is hidden before it begins.
    hideAllFloatingPanels();
    onboarding->beginOnboarding (message->mValue1.isUndefined() ? 0 : static_cast<int> (message->mValue1));
}
