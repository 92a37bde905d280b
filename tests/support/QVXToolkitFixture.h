#pragma once

#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"
#include "tests/support/QVXTestServices.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>

/** What the toolkit's tests share: the instance's services with in-memory settings, and a way to run
    interface code on the test's own message thread. */
class QVXToolkitFixture : public testing::Test
{
protected:
    void SetUp() override { QVXTestMessageThread::get(); }

    /** Runs fn on the message thread; fails the test when it does not finish in time. */
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    QVXTestProcessor services;
    QVXTestServices testServices { services };
    QVXInMemoryGlobalInfo& globalInfo = testServices.addInMemoryGlobalInfo();
};

/** Message thread. Gives a component showing on the desktop the keyboard focus, as a click in its
    window would; true when it has it. JUCE closes an open popup menu at the first tick of the menu's
    timer (50 ms) when no window of the process has the focus, and a bare virtual display focuses no
    window by itself: a test that keeps a menu open while it waits gives the menu's window the focus
    first, and runs on a display of its own (OWN_DISPLAY), where no other process's window takes it. */
inline bool giveKeyboardFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (true);
    component.grabKeyboardFocus();
    return component.hasKeyboardFocus (false);
}

/** Whether the component takes clicks itself or lets them reach its children. */
inline bool takesClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self || children;
}

/** The bounds of the pixels whose alpha exceeds the threshold; empty when there are none. */
inline juce::Rectangle<int> opaqueBounds (const juce::Image& image, int alphaThreshold = 0)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
