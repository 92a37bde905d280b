/*
 * Checks how the main view stacks and shows its issue card, how it starts onboarding, and when its
 * tooltip window gives out a tip. The tests build the views inside onMessageThread and drive them
 * through messages posted on the instance's bus. The assertions follow each post directly, so they
 * hold only while a post from the message thread reaches its listeners before it returns. Two
 * small subclasses stand in for the onboarding view and the tooltip window, one recording its call
 * and the other taking its inputs from the test.
 */
#include "framework/ui/views/QVXMainView.h"

#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/ui/views/QVXActionableIssueView.h"
#include "framework/ui/views/QVXOnboardingViewBase.h"
#include "framework/ui/views/QVXTooltipWindow.h"
#include "tests/views/QVXViewsFixture.h"

namespace
{
class TestOnboarding : public QVXOnboardingViewBase
{
public:
    using QVXOnboardingViewBase::QVXOnboardingViewBase;
    // Samples visibility at the moment of the call, because a later check could not tell whether
    // the view was hidden before or after onboarding began.
    void beginOnboarding (int stepIndex) override
    {
        beganAt = stepIndex;
        wasHiddenWhenBegun = ! isVisible();
    }

    // Starts at -1, so an onboarding that never began differs from one begun at step 0.
    int beganAt = -1;
    bool wasHiddenWhenBegun = false;
};

/** The tooltip window with the mouse and the host's activity set by the test. */
class TestTooltipWindow : public QVXTooltipWindow
{
public:
    using QVXTooltipWindow::QVXTooltipWindow;
    bool buttonHeld = false;
    bool hostActiveOrMouseOver = true;

protected:
    // Both overrides replace live input state with plain fields, which keeps the results
    // independent of the real mouse and of window focus.
    bool isAnyMouseButtonDown() const override { return buttonHeld; }
    bool isHostActiveOrMouseOverEditor() const override { return hostActiveOrMouseOver; }
};
} // namespace

class QVXMainViewTest : public QVXViewsFixture {};

TEST_F (QVXMainViewTest, TheCardStaysAboveTheContentAndEverythingTakesTheWholeView)
{
    onMessageThread ([this]
    {
        // Queued before the view is built, since the card is expected to be visible straight after
        // construction.
        instance.issues.addActionableIssue (std::make_shared<QVXTestNotice> (&instance.services, "shown at open",
                                                                             std::vector<QVXIssues::IssueBase::ButtonDescription> {}),
                                            false, true);
        QVXMainView view (&instance.services);
        auto& card = view.getActionableIssueView();
        EXPECT_TRUE (card.isVisible());   // a queued notice asks to be shown when an editor opens

        // The content arrives after the card already exists, so simply appending it would cover
        // the card. JUCE paints children in index order, hence index 0 for the content and the
        // last index for the card.
        view.setContentPanel (std::make_unique<juce::Component>());
        view.setBounds (0, 0, 746, 431);
        EXPECT_EQ (view.getIndexOfChildComponent (view.getContentPanel()), 0);
        EXPECT_EQ (view.getIndexOfChildComponent (&card), view.getNumChildComponents() - 1);
        EXPECT_TRUE (card.isVisible());
        EXPECT_EQ (card.getBounds(), view.getLocalBounds());
        EXPECT_EQ (view.getContentPanel()->getBounds(), view.getLocalBounds());
    });
}

TEST_F (QVXMainViewTest, AnEmptyQueueOpensWithoutCardAndHideAllHidesItUntilShownAgain)
{
    onMessageThread ([this]
    {
        QVXMainView view (&instance.services);
        auto& card = view.getActionableIssueView();
        EXPECT_FALSE (card.isVisible());

        instance.bus.postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
        EXPECT_TRUE (card.isVisible());
        view.hideAllFloatingPanels();
        EXPECT_FALSE (card.isVisible());
        view.hideAllFloatingPanels();   // a hidden panel stays hidden
        EXPECT_FALSE (card.isVisible());
        instance.bus.postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
        EXPECT_TRUE (card.isVisible());
    });
}

TEST_F (QVXMainViewTest, BeginOnboardingNeedsAnOnboardingChild)
{
    QVXMessageCounter hides (&instance.services, QVXMessageIDs::HIDE_ALL_FLOATING_PANELS);

    onMessageThread ([this, &hides]
    {
        QVXMainView view (&instance.services);
        instance.bus.postMessage (QVXMessageIDs::BEGIN_ONBOARDING, 2);
        EXPECT_EQ (hides.count, 0);   // none present: nothing happens, nothing is posted

        TestOnboarding onboarding (&instance.services);
        // Made visible first, so wasHiddenWhenBegun can only turn true if something hides the
        // onboarding before beginOnboarding runs.
        onboarding.setVisible (true);
        view.addChildComponent (onboarding);
        // Shown by hand so that the later check proves the card was hidden by the message.
        view.getActionableIssueView().setVisible (true);

        instance.bus.postMessage (QVXMessageIDs::BEGIN_ONBOARDING, 2);
        EXPECT_EQ (hides.count, 1);
        EXPECT_EQ (onboarding.beganAt, 2);
        EXPECT_TRUE (onboarding.wasHiddenWhenBegun);
        EXPECT_FALSE (view.getActionableIssueView().isVisible());

        // beganAt still holds 2 from the previous post, so reading 0 proves that a second call
        // took place.
        instance.bus.postMessage (QVXMessageIDs::BEGIN_ONBOARDING);
        EXPECT_EQ (onboarding.beganAt, 0);   // no step given: the first
        view.removeChildComponent (&onboarding);
    });
}

TEST_F (QVXMainViewTest, TooltipsShowOnlyWhenEveryConditionHolds)
{
    onMessageThread ([]
    {
        juce::Component editor;
        editor.setSize (200, 100);
        // getTipFor is called directly below, so no hovering is needed to get an answer.
        TestTooltipWindow window (&editor, 750);
        juce::TextButton client;
        client.setTooltip ("the tip");
        juce::Component notAClient;
        juce::Component modal;
        editor.addAndMakeVisible (client);
        editor.addAndMakeVisible (notAClient);
        editor.addAndMakeVisible (modal);

        // Five yes/no conditions give 2^5 = 32 rows, one bit each. Only row 31 has all bits set
        // and expects the tip; row 23 (16 + 4 + 2 + 1) lacks just the 8, so the modal sibling
        // blocks the client and the tip must be empty.
        for (int row = 0; row < 32; ++row)
        {
            const bool enabled = row & 1, noButton = row & 2, isClient = row & 4, notBlocked = row & 8, active = row & 16;
            SCOPED_TRACE (testing::Message() << "enabled " << enabled << ", no button held " << noButton << ", client " << isClient
                                             << ", not blocked " << notBlocked << ", active or mouse over " << active);
            window.setTooltipsEnabled (enabled);
            window.buttonHeld = ! noButton;
            window.hostActiveOrMouseOver = active;
            if (! notBlocked)
                modal.enterModalState (false);

            const auto tip = window.getTipFor (isClient ? static_cast<juce::Component&> (client) : notAClient);
            EXPECT_EQ (tip, enabled && noButton && isClient && notBlocked && active ? "the tip" : "");

            // Ends the modal state within the same row; otherwise it would carry over and block
            // the rows that expect none.
            if (! notBlocked)
                modal.exitModalState (0);
        }
    });
}
