// The watch of Xlib's event queue (framework/platform) on a real window: it works on JUCE's own
// connection to an X server, which only the window suites have.

#include "framework/platform/QVXXlibEventQueue.h"

#include "tests/support/QVXToolkitFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <memory>

// Last: Xlib defines macros such as None, Bool and Status, which break the headers included after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** A window that notes when the window system asks it to close. */
class ClosableWindow : public juce::Component
{
public:
    void userTriedToCloseWindow() override { closeRequested.signal(); }

    juce::WaitableEvent closeRequested;
};

class QVXXlibEventQueueTest : public QVXToolkitFixture
{
protected:
    void SetUp() override
    {
        QVXToolkitFixture::SetUp();
        other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr) << "the window suites run on a display";
        onMessageThread ([this]
        {
            window = std::make_unique<ClosableWindow>();
            window->setBounds (100, 100, 200, 120);
            window->addToDesktop (0);
            window->setVisible (true);
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            QVXPlatform::unwatchXlibEventQueue();
            window = nullptr;
        });

        if (other != nullptr)
            XCloseDisplay (other);
    }

    /** Message thread. The window's X id. */
    ::Window windowId() const
    {
        return static_cast<::Window> (reinterpret_cast<juce::pointer_sized_int> (window->getPeer()->getNativeHandle()));
    }

    Display* other = nullptr;   // another client of the same X server, as a window manager is
    std::unique_ptr<ClosableWindow> window;
};
} // namespace

TEST_F (QVXXlibEventQueueTest, AnEventTakenInByARoundTripIsHandledWithoutWaitingForAnother)
{
    onMessageThread ([this]
    {
        ASSERT_TRUE (QVXPlatform::watchXlibEventQueue());
        EXPECT_TRUE (QVXPlatform::watchXlibEventQueue()) << "watching twice is watching";

        // The other client asks the window to close, as a window manager does for its close button;
        // the server hands the request to the window's owner. JUCE's next round trip (here its
        // minimised question, which widgets ask from their frame callbacks) reads the connection and
        // keeps the request in Xlib's queue; after it nothing more arrives to wake JUCE's loop. A
        // request is unmistakable where an Expose would merge with the window's own first paints.
        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = windowId();
        request.xclient.message_type = XInternAtom (other, "WM_PROTOCOLS", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = static_cast<long> (XInternAtom (other, "WM_DELETE_WINDOW", False));
        request.xclient.data.l[1] = CurrentTime;
        ASSERT_NE (XSendEvent (other, windowId(), False, NoEventMask, &request), 0);
        XSync (other, False);
        (void) window->getPeer()->isMinimised();
    });

    EXPECT_TRUE (window->closeRequested.wait (10000)) << "the request to close was not handled within 10 s";
}

TEST_F (QVXXlibEventQueueTest, CountsTheWindowStateChangesTheEventsReportOnlyWhileWatching)
{
    onMessageThread ([this]
    {
        EXPECT_FALSE (QVXPlatform::getWindowStateChangeCount().has_value());
        ASSERT_TRUE (QVXPlatform::watchXlibEventQueue());
        ASSERT_EQ (QVXPlatform::getWindowStateChangeCount(), std::optional<std::uint64_t> (0));

        // What a window manager does as it shows the window, and then as it minimises it; a change of
        // another property counts for nothing. Each is read off the connection by JUCE's next round trip.
        const auto wmState = XInternAtom (other, "WM_STATE", False);
        const auto setProperty = [this] (Atom property, long value)
        {
            const long data[] = { value, 0 };
            XChangeProperty (other, windowId(), property, property, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (data), 2);
            XSync (other, False);
            (void) window->getPeer()->isMinimised();
        };

        setProperty (wmState, NormalState);
        EXPECT_EQ (QVXPlatform::getWindowStateChangeCount(), std::optional<std::uint64_t> (1));
        setProperty (XInternAtom (other, "QVX_TEST_OTHER_PROPERTY", False), 1);
        EXPECT_EQ (QVXPlatform::getWindowStateChangeCount(), std::optional<std::uint64_t> (1));
        setProperty (wmState, IconicState);
        EXPECT_EQ (QVXPlatform::getWindowStateChangeCount(), std::optional<std::uint64_t> (2));
        EXPECT_TRUE (window->getPeer()->isMinimised());

        QVXPlatform::unwatchXlibEventQueue();
        EXPECT_FALSE (QVXPlatform::getWindowStateChangeCount().has_value());
    });
}
