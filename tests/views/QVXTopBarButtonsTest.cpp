/*
 * Drives the top bar's notification bell and tooltip switch by calling their mouse and timer
 * handlers directly, then checks the messages, settings, clicks and pixels that result. The bell's
 * dot depends on both the issue queue and a running download, so one test holds a fake download
 * open on the thread pool while it looks at the bell. Work on components goes through
 * onMessageThread, while waiting for the job happens outside it. That leaves the message thread
 * free during the waits.
 */
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/online/QVXDownloadUpdateJob.h"
#include "framework/ui/toolkit/QVXLoadingAnimation.h"
#include "framework/ui/views/QVXTopBarAnimatedButton.h"
#include "framework/ui/views/QVXTopBarNotificationButton.h"
#include "framework/ui/views/QVXTopBarTooltipButton.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/views/QVXPresetBarFixture.h"

namespace
{
/** An installer download that runs until released and contacts nothing. */
class HeldDownloadJob : public QVXDownloadUpdateJob
{
public:
    using QVXDownloadUpdateJob::QVXDownloadUpdateJob;

    // Signals that the job is really running, then blocks until the test lets go. The 30-second
    // limit lets the pool's thread finish even if a failed assertion ends the test before release
    // is signalled.
    JobStatus runJob() override
    {
        started.signal();
        release.wait (30000);
        return jobHasFinished;
    }

    // A JUCE event remembers a signal sent before anyone waits, so neither side has to reach its
    // wait first.
    juce::WaitableEvent started, release;
};

/** Records, in order, the ids it is registered for. */
class OrderRecorder : public QVXMessageListener
{
public:
    // Registers one listener for several ids, so received holds their relative order, which
    // separate counters could not show.
    OrderRecorder (QVXProcessorInterface* services, const juce::StringArray& ids) : QVXMessageListener (services)
    {
        for (const auto& id : ids)
            listenToMessage (id);
    }

    void messageReceived (const QVXMessage* message) override { received.add (message->mId); }

    juce::StringArray received;
};

/** The red of the dot at its centre in the button painted alone. */
bool paintsDot (QVXTopBarNotificationButton& bell)
{
    // Starts as a cleared image, so a red pixel can only come from this paint.
    juce::Image image (juce::Image::ARGB, bell.getWidth(), bell.getHeight(), true);
    juce::Graphics g (image);
    bell.paintEntireComponent (g, false);
    // The dot's place is worked out for a 24 x 24 button, so the bell passed in must have that
    // size. The centre pixel lies away from the dot's blended edge, which allows an exact colour
    // comparison.
    const auto dot = QVXTopBarNotificationButton::getDotBounds (24.0f, 24.0f).getCentre().toInt();
    return image.getPixelAt (dot.x, dot.y) == QVXInterfaceDefines::Colors::RED_100;
}
} // namespace

class QVXTopBarButtonsTest : public QVXPresetBarFixture
{
protected:
    void queueNotice()
    {
        instance.issues.addActionableIssue (std::make_shared<QVXTestNotice> (&instance.services, "Update",
                                                                             std::vector<QVXIssues::IssueBase::ButtonDescription> {}),
                                            false, true);
    }
};

TEST_F (QVXTopBarButtonsTest, BellPressClosesTheMatrixThenOpensTheNoticeCard)
{
    onMessageThread ([&]
    {
        QVXTopBarNotificationButton bell (&instance.services);
        bell.setBounds (0, 0, 24, 24);
        bell.setVisible (true);   // a hidden button ignores presses
        OrderRecorder recorder (&instance.services, { QVXMessageIDs::CLOSE_MOD_MATRIX, QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP });
        int clicks = 0;
        bell.onClick = [&] { ++clicks; };

        // Only a press is sent, with no release, so the click counted below must come from
        // mouseDown itself.
        bell.mouseDown (QVXButtonTestHelpers::press (bell));

        EXPECT_EQ (recorder.received, juce::StringArray ({ "CLOSE_MOD_MATRIX", "SHOW_ACTIONABLE_ISSUE_POPUP" }));
        EXPECT_EQ (clicks, 1);   // the press is the click
        EXPECT_FALSE (bell.getToggleState());
    });
}

TEST_F (QVXTopBarButtonsTest, BellDotFollowsTheQueueAndHidesWhileADownloadRuns)
{
    auto job = std::make_shared<HeldDownloadJob> (&instance.services);
    // Declared outside the lambdas because the bell lives through three separate visits to the
    // message thread; it is created and reset inside them.
    std::unique_ptr<QVXTopBarNotificationButton> bell;

    onMessageThread ([&]
    {
        bell = std::make_unique<QVXTopBarNotificationButton> (&instance.services);
        bell->setBounds (0, 0, 24, 24);
        EXPECT_FALSE (bell->isShowingDot());
        EXPECT_FALSE (paintsDot (*bell));

        queueNotice();
        EXPECT_TRUE (bell->isShowingDot());
        EXPECT_TRUE (paintsDot (*bell));

        pools->processJob (job, {}, {});
    });
    // Waits until runJob has been entered. Ticking the bell earlier could find no running download
    // and make the next checks depend on timing.
    ASSERT_TRUE (job->started.wait (10000));

    onMessageThread ([&]
    {
        // Called by hand, so the test need not wait for the timer's own interval.
        bell->timerCallback();
        EXPECT_TRUE (bell->isAnimating());
        auto& animation = bell->getLoadingAnimation();
        EXPECT_TRUE (animation.isVisible());
        EXPECT_TRUE (animation.isCallingVBlankCallback());
        // A 14-pixel square centred in 24 pixels leaves (24 - 14) / 2 = 5 on each side.
        EXPECT_EQ (animation.getBounds(), juce::Rectangle<int> (5, 5, 14, 14));
        EXPECT_EQ (animation.getPhase(), 0.0f);
        EXPECT_FALSE (bell->isShowingDot());
        EXPECT_FALSE (paintsDot (*bell));
    });

    job->release.signal();
    // The signal only lets the job return; the pool's thread still needs a moment to end it, so
    // the next tick must wait until it is no longer running.
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! job->isRunning(); }));

    onMessageThread ([&]
    {
        // One tick after the job's end the bell and its dot are back.
        bell->timerCallback();
        EXPECT_FALSE (bell->isAnimating());
        EXPECT_FALSE (bell->getLoadingAnimation().isVisible());
        EXPECT_FALSE (bell->getLoadingAnimation().isCallingVBlankCallback());
        // The notice was never taken from the queue, so the dot comes back without a new one.
        EXPECT_TRUE (bell->isShowingDot());
        EXPECT_TRUE (paintsDot (*bell));
        // The timer must outlive the download, as its callback is what notices the job's start and
        // end.
        EXPECT_TRUE (bell->isTimerRunning());
        bell.reset();
    });
}

TEST_F (QVXTopBarButtonsTest, TooltipSwitchFlipsTheSettingPostsOncePerPressAndRaisesNoClickOnItsOwn)
{
    onMessageThread ([&]
    {
        auto& settings = instance.globalInfo;
        QVXTopBarTooltipButton button (&instance.services);
        QVXTopBarTooltipButton sibling (&instance.services);   // another switch of the same instance
        button.setBounds (0, 0, 24, 24);
        button.setVisible (true);
        QVXMessageCounter posts (&instance.services, QVXMessageIDs::TOOLTIP_STATE_CHANGED);
        int clicks = 0, siblingClicks = 0;
        button.onClick = [&] { ++clicks; };
        sibling.onClick = [&] { ++siblingClicks; };

        // The first press is expected to switch tooltips on and the second off, so the setting has
        // to start out as off.
        for (const bool expected : { true, false })
        {
            SCOPED_TRACE (expected);
            const auto postsBefore = posts.count;
            button.mouseDown (QVXButtonTestHelpers::press (button));
            // The fallback is the opposite of the expected value, so a setting that was never
            // stored fails the check instead of passing by default.
            EXPECT_EQ (static_cast<bool> (settings.getSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, ! expected)), expected);
            EXPECT_EQ (button.getToggleState(), expected);
            // The sibling was not pressed; it can only agree by following the change made through
            // the other switch.
            EXPECT_EQ (sibling.getToggleState(), expected);
            EXPECT_EQ (posts.count - postsBefore, 1);
        }
        EXPECT_EQ (clicks, 2);          // one per press
        EXPECT_EQ (siblingClicks, 0);   // following the message is not a click

        // A switch built later reads the setting.
        settings.setSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, true);
        // The setting was written directly after the last press had left it off, so a true state
        // here comes from the stored value and not from a press.
        QVXTopBarTooltipButton later (&instance.services);
        EXPECT_TRUE (later.getToggleState());
    });
}

TEST_F (QVXTopBarButtonsTest, AnimationKeepsItsSizeAndCentreWhenTheButtonIsResized)
{
    onMessageThread ([&]
    {
        QVXTopBarNotificationButton bell (&instance.services);
        for (const auto bounds : { juce::Rectangle<int> (230, 1, 24, 24), juce::Rectangle<int> (0, 0, 40, 30) })
        {
            bell.setBounds (bounds);
            EXPECT_EQ (bell.getBounds(), bounds);   // the flat style has no fixed size
            // The expected place is relative to the button, so its own position of 230, 1 plays no
            // part. At 40 x 30 the animation sits at (40 - 14) / 2 = 13 and (30 - 14) / 2 = 8,
            // still 14 x 14.
            EXPECT_EQ (bell.getLoadingAnimation().getBounds(),
                       juce::Rectangle<int> (0, 0, bounds.getWidth(), bounds.getHeight()).withSizeKeepingCentre (14, 14));
        }
    });
}
