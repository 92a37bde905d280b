#include "framework/ui/toolkit/QVXComponent.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/platform/QVXXlibEventQueue.h"
#include "framework/ui/views/QVXEditorBase.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXToolkitFixture.h"

#include <memory>
#include <vector>

// Last: Xlib defines macros such as None, Bool and Status, which break the headers included after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** A widget on a clock the test moves, counting its frame callbacks. */
class ClockedWidget : public QVXComponent
{
public:
    using QVXComponent::QVXComponent;
    void onVBlankCallback() override { ++numCallbacks; }
    double getCurrentTimeMilliseconds() const override { return now; }

    double now = 0.0;
    int numCallbacks = 0;
};

class TestEditor : public QVXEditorBase
{
public:
    using QVXEditorBase::QVXEditorBase;
};
} // namespace

class QVXComponentTest : public QVXToolkitFixture {};

TEST_F (QVXComponentTest, PacesCallbacksToTheFrameRateWhateverTheRefreshRate)
{
    struct Case { double frameRate, refreshRate; int expectedPerSecond; };
    const Case cases[] = {
        { 60.0, 60.0, 60 }, { 60.0, 120.0, 60 }, { 30.0, 60.0, 30 },
        { 30.0, 120.0, 30 }, { 15.0, 60.0, 15 }, { 15.0, 120.0, 15 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frameRate << " Hz setting on a " << c.refreshRate << " Hz display");
        globalInfo.frameRateHz = c.frameRate;

        onMessageThread ([this, c]
        {
            ClockedWidget widget (&services);
            widget.now = 10000.0;  // far from the initial last-call time of 0
            widget.handleDisplayRefresh();
            ASSERT_EQ (widget.numCallbacks, 1);

            // One second of refreshes, each a little early or late as real displays deliver them.
            const auto period = 1000.0 / c.refreshRate;
            for (int i = 1; i <= static_cast<int> (c.refreshRate); ++i)
            {
                widget.now = 10000.0 + i * period + (i % 2 == 0 ? -0.5 : 0.5);
                widget.handleDisplayRefresh();
            }
            EXPECT_EQ (widget.numCallbacks - 1, c.expectedPerSecond);
        });
    }
}

TEST_F (QVXComponentTest, ThirtyHertzOnSixtyHertzCallsEverySecondRefresh)
{
    globalInfo.frameRateHz = 30.0;
    onMessageThread ([this]
    {
        ClockedWidget widget (&services);
        widget.now = 1000.0;
        widget.handleDisplayRefresh();
        widget.now += 1000.0 / 60.0;   // 16.67 ms is not more than 31.33 ms
        widget.handleDisplayRefresh();
        EXPECT_EQ (widget.numCallbacks, 1);
        widget.now += 1000.0 / 60.0;   // 33.33 ms is
        widget.handleDisplayRefresh();
        EXPECT_EQ (widget.numCallbacks, 2);
    });
}

TEST_F (QVXComponentTest, SwitchingOffAndOnKeepsTheLastCallbackTime)
{
    onMessageThread ([this]
    {
        ClockedWidget widget (&services);
        EXPECT_FALSE (widget.isCallingVBlankCallback());
        widget.setCallVBlankCallback (false);  // while off: nothing
        EXPECT_FALSE (widget.isCallingVBlankCallback());

        widget.setCallVBlankCallback (true);
        widget.setCallVBlankCallback (true);
        EXPECT_TRUE (widget.isCallingVBlankCallback());
        widget.now = 500.0;
        widget.handleDisplayRefresh();
        ASSERT_EQ (widget.numCallbacks, 1);

        widget.setCallVBlankCallback (false);
        widget.setCallVBlankCallback (true);
        widget.now = 505.0;   // too soon after the call before switching off
        widget.handleDisplayRefresh();
        EXPECT_EQ (widget.numCallbacks, 1);
        widget.now = 515.0;   // 15 ms > 16.67 - 2
        widget.handleDisplayRefresh();
        EXPECT_EQ (widget.numCallbacks, 2);
    });
}

TEST_F (QVXComponentTest, WidgetsOfAWindowShareTheWindowSystemsAnswerAcrossFrames)
{
    onMessageThread ([this]
    {
        juce::Component window;
        window.setBounds (0, 0, 200, 100);
        juce::Component panel;
        window.addAndMakeVisible (panel);
        std::vector<std::unique_ptr<ClockedWidget>> widgets;
        for (int i = 0; i < 24; ++i)
        {
            widgets.push_back (std::make_unique<ClockedWidget> (&services));
            widgets.back()->now = 1000.0;
            panel.addAndMakeVisible (*widgets.back());
        }

        // Not on the desktop: not showing, and nothing to ask.
        const auto before = QVXComponent::getNumWindowStateQueries();
        for (auto& widget : widgets)
            EXPECT_FALSE (widget->isShowingInWindow());
        EXPECT_EQ (QVXComponent::getNumWindowStateQueries(), before);

        window.addToDesktop (0);
        window.setVisible (true);
        const auto frame = [&] (double now)
        {
            const auto queries = QVXComponent::getNumWindowStateQueries();
            for (auto& widget : widgets)
            {
                widget->now = now;
                EXPECT_EQ (widget->isShowingInWindow(), widget->isShowing());
            }
            return QVXComponent::getNumWindowStateQueries() - queries;
        };

        // Every widget of the window takes one answer for all of them, over many frames: at 60 Hz a
        // question per frame was a round trip to the window server 60 times a second.
        EXPECT_EQ (frame (1000.0), 1);
        EXPECT_EQ (frame (1005.0), 0);
        for (int i = 1; i * 1000.0 / 60.0 < QVXComponent::WINDOW_STATE_INTERVAL_MS - 1.0; ++i)
            EXPECT_EQ (frame (1000.0 + i * 1000.0 / 60.0), 0) << "frame " << i;
        EXPECT_EQ (frame (1000.0 + QVXComponent::WINDOW_STATE_INTERVAL_MS), 1);   // the answer is old: ask again

        // Hidden widgets and hidden parents answer at once, without asking.
        widgets[3]->setVisible (false);
        EXPECT_FALSE (widgets[3]->isShowingInWindow());
        panel.setVisible (false);
        EXPECT_EQ (frame (1400.0), 0);
        for (auto& widget : widgets)
            EXPECT_FALSE (widget->isShowingInWindow());
    });
}

TEST_F (QVXComponentTest, WidgetsOfAWindowWhoseEventsAreWatchedAskOnlyWhenItsStateChanges)
{
    auto* windowManager = XOpenDisplay (nullptr);   // another client, setting WM_STATE as a window manager does
    ASSERT_NE (windowManager, nullptr) << "the window suites run on a display";

    onMessageThread ([this, windowManager]
    {
        juce::Component window;
        window.setBounds (0, 0, 200, 100);
        std::vector<std::unique_ptr<ClockedWidget>> widgets;
        for (int i = 0; i < 24; ++i)
        {
            widgets.push_back (std::make_unique<ClockedWidget> (&services));
            window.addAndMakeVisible (*widgets.back());
        }
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (QVXPlatform::watchXlibEventQueue());

        const auto frame = [&] (double now, bool showing)
        {
            const auto queries = QVXComponent::getNumWindowStateQueries();
            for (auto& widget : widgets)
            {
                widget->now = now;
                EXPECT_EQ (widget->isShowingInWindow(), showing) << "at " << now << " ms";
            }
            return QVXComponent::getNumWindowStateQueries() - queries;
        };

        // One question, then none over ten seconds of frames: nothing changed.
        EXPECT_EQ (frame (1000.0, true), 1);
        int later = 0;
        for (int i = 1; i <= 600; ++i)
            later += frame (1000.0 + i * 1000.0 / 60.0, true);
        EXPECT_EQ (later, 0) << "asked again while the window's state stayed as it was";

        // Minimised: the next frame asks once, and every widget of the window stops showing.
        const auto id = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_int> (window.getPeer()->getNativeHandle()));
        const auto wmState = XInternAtom (windowManager, "WM_STATE", False);
        const long iconic[] = { IconicState, 0 };
        XChangeProperty (windowManager, id, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (iconic), 2);
        XSync (windowManager, False);
        (void) window.getPeer()->isMinimised();   // a round trip of JUCE's own reads the change's event
        EXPECT_EQ (frame (11100.0, false), 1);
        EXPECT_EQ (frame (11117.0, false), 0);

        // Not watched any more: asked again once the answer's interval has passed.
        QVXPlatform::unwatchXlibEventQueue();
        EXPECT_EQ (frame (11100.0 + QVXComponent::WINDOW_STATE_INTERVAL_MS - 1.0, false), 0);
        EXPECT_EQ (frame (11100.0 + QVXComponent::WINDOW_STATE_INTERVAL_MS, false), 1);
    });

    onMessageThread ([] { QVXPlatform::unwatchXlibEventQueue(); });   // also after a failure above
    XCloseDisplay (windowManager);
}

TEST_F (QVXComponentTest, DisabledWidgetsDrawAtThreeQuartersAlpha)
{
    onMessageThread ([this]
    {
        juce::Component parent;
        QVXComponent child (&services), grandchild (&services);
        parent.addAndMakeVisible (child);
        child.addAndMakeVisible (grandchild);

        parent.setEnabled (false);
        EXPECT_FLOAT_EQ (child.getAlpha(), 191.0f / 255.0f);
        EXPECT_FLOAT_EQ (grandchild.getAlpha(), 191.0f / 255.0f);

        parent.setEnabled (true);
        EXPECT_FLOAT_EQ (child.getAlpha(), 1.0f);

        // An alpha set by someone else gives way to the enabled look at the next enablement change.
        grandchild.setAlpha (0.5f);
        child.setEnabled (true);
        grandchild.setEnabled (false);
        grandchild.setEnabled (true);
        EXPECT_FLOAT_EQ (grandchild.getAlpha(), 1.0f);
    });
}

TEST_F (QVXComponentTest, BoundsRelativeToEditorScaleOnlyTheSize)
{
    globalInfo.setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 1.5);

    onMessageThread ([this]
    {
        QVXPlainTestProcessor processor;
        {
            TestEditor editor (processor, &services);
            EXPECT_DOUBLE_EQ (editor.getScaleFactor(), 1.5);
            editor.setSize (1119, 647);   // 1.5 x the design width: resizing stores width / design width
            EXPECT_DOUBLE_EQ (editor.getScaleFactor(), 1.5);
            juce::Component panel;
            panel.setBounds (4, 6, 200, 200);
            editor.addAndMakeVisible (panel);
            QVXComponent widget (&services);
            widget.setBounds (6, 14, 100, 40);
            panel.addAndMakeVisible (widget);

            EXPECT_EQ (widget.getBoundsRelativeToEditor(), juce::Rectangle<float> (10.0f, 20.0f, 150.0f, 60.0f));
            editor.removeAllChildren();
            panel.removeAllChildren();
        }

        juce::Component plain;
        QVXComponent orphan (&services);
        orphan.setBounds (10, 20, 100, 40);
        plain.addAndMakeVisible (orphan);
        EXPECT_EQ (orphan.getBoundsRelativeToEditor(), juce::Rectangle<float>());
    });
}
