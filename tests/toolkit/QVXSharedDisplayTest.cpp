// The window suites run side by side on one display, and JUCE's window code asks the server about
// windows other processes own (its focus check walks up from whichever window has the focus). Such a
// window may be gone by the time the server reads the request.

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib defines macros such as None, Bool and Status, which break the headers included after it.
#include <X11/Xlib.h>

namespace
{
class QVXSharedDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "the window suites run on a display";
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
};
} // namespace

TEST_F (QVXSharedDisplayTest, AskingAboutAnotherClientsWindowThatIsGoneEndsNoTest)
{
    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto window = XCreateSimpleWindow (other, DefaultRootWindow (other), 0, 0, 16, 16, 0, 0, 0);
    XSync (other, False);
    XDestroyWindow (other, window);
    XCloseDisplay (other);

    // The two requests JUCE's focus check makes; the server answers both with BadWindow, which reaches
    // the error handler at the latest when the replies are read back.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    EXPECT_EQ (XQueryTree (display, window, &root, &parent, &children, &numChildren), 0);
    XWindowAttributes attributes {};
    EXPECT_EQ (XGetWindowAttributes (display, window, &attributes), 0);
    XSync (display, False);

    if (children != nullptr)
        XFree (children);
}

TEST_F (QVXSharedDisplayTest, AnyOtherErrorStillEndsTheProcessAsXlibWould)
{
    // Atom 0 names no atom: BadAtom, which a test must not pass over.
    EXPECT_EXIT (
        {
            auto* own = XOpenDisplay (nullptr);
            XFree (XGetAtomName (own, 0));
            XSync (own, False);
            std::exit (0);
        },
        testing::ExitedWithCode (1), "BadAtom");
}
