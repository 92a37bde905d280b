#pragma once

#include "framework/ui/controls/QVXButton.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Helpers of the button, dropdown and three-state tests: synthetic presses, painting a style into an
    image, and colour checks. Message thread. */
namespace QVXButtonTestHelpers
{
/** A press on the component at (5, 5) with the modifier flags and the click count of a multiple click. */
inline juce::MouseEvent press (juce::Component& component, int flags = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> where (5.0f, 5.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys (flags), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, where, now, clicks, false);
}

/** A full click: press and release. */
inline void click (juce::Component& component, int flags = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    component.mouseDown (press (component, flags, clicks));
    component.mouseUp (press (component, flags, clicks));
}

/** The button's style painted alone into a transparent image of the button's size. */
inline juce::Image paintStyle (QVXButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()), true);
    juce::Graphics g (image);
    button.getStyle()->paint (g, highlighted, down);
    return image;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The colour of the most opaque pixel in the area (the core of a glyph or an icon's stroke). */
inline juce::Colour inkColour (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

inline juce::Colour inkColour (const juce::Image& image) { return inkColour (image, image.getBounds()); }

/** Whether any pixel in the area is more than faintly opaque. */
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    return inkColour (image, area).getAlpha() > 64;
}

/** The opaque colours match within a rounding step per channel. */
inline ::testing::AssertionResult closeColour (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " != " << expected.toDisplayString (true);
}

/** A filled 10 x 10 square: its centre pixel shows the icon's colour exactly. */
inline const char squareIcon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#000000\"/></svg>";
} // namespace QVXButtonTestHelpers
