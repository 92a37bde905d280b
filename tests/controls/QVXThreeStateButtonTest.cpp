/*
 * Drives a button that cycles through 0, 1 and 2 by calling its mouse and paint methods directly,
 * without a window. The stepping tests bind it to a node property, to a parameter or to nothing,
 * press it, and read back the stored value, the host events or the fade counters. The painting
 * tests render it into a transparent image and compare single pixels with the expected colours.
 */
#include "framework/ui/controls/QVXThreeStateButton.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXButtonTestHelpers.h"

#include <vector>

using namespace QVXButtonTestHelpers;
namespace C = QVXInterfaceDefines::Colors;

namespace
{
    const juce::Identifier limiter { "OutputLimiterMode" };
    constexpr int phaserNode = 3;
    constexpr int shapeIndex = 6;   // its second mapping counts 0..3

    juce::Colour darkened (juce::Colour c)
    {
        // The division truncates: a channel of 255 becomes 182. Alpha is passed through unchanged.
        const auto scale = [] (juce::uint8 v) { return static_cast<juce::uint8> (v / 1.4f); };
        return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }

    /** Records JUCE's view of a parameter: gestures and values, as a host sees them. */
    struct HostView : juce::AudioProcessorParameter::Listener
    {
        // Four decimals make thirds comparable as text, so one third reads "value 0.3333".
        void parameterValueChanged (int, float value) override { events.push_back ("value " + juce::String (value, 4)); }
        void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
        std::vector<juce::String> events;
    };
} // namespace

class QVXThreeStateButtonTest : public QVXControlsFixture
{
protected:
    std::unique_ptr<QVXThreeStateButton> makeButton()
    {
        auto button = std::make_unique<QVXThreeStateButton> (&services);
        button->setVisible (true);
        return button;
    }

    juce::Image paintAt (QVXThreeStateButton& button, bool hovered)
    {
        // Cleared to transparent, so a pixel the button did not paint has alpha 0. The checks for
        // a missing circle rely on this.
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        // The hover state is passed in, so no real pointer is needed.
        button.paintValue (g, hovered);
        return image;
    }
};

TEST_F (QVXThreeStateButtonTest, StepsFromEveryStoredValue)
{
    struct Case { const char* name; juce::var stored; int next; };
    // An absent property counts as 0 and steps to 1. Stored values outside 0 to 2 restart the
    // cycle at 0.
    const Case cases[] {
        { "absent", {}, 1 }, { "0", 0, 1 }, { "1", 1, 2 }, { "2", 2, 0 }, { "out of range 5", 5, 0 }, { "negative", -1, 0 },
    };
    onMessageThread ([&]
    {
        auto tree = parameters->getNodeValueTree (phaserNode);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // An empty var marks the absent case: the property is removed, not set to an empty
            // value.
            if (c.stored.isVoid())
                tree.removeProperty (limiter, nullptr);
            else
                tree.setProperty (limiter, c.stored, nullptr);
            // A new button for each case, bound after the tree is written, so it has to pick up
            // the value that was already stored.
            auto button = makeButton();
            button->setNodePropertyID (phaserNode, limiter);
            int callbacks = 0;
            button->onClickCallback = [&callbacks] { ++callbacks; };
            button->mouseDown (press (*button));
            EXPECT_EQ (tree[limiter], juce::var (c.next));
            EXPECT_EQ (callbacks, 1);
        }

        // Unbound, it keeps the value itself; every mouse button steps it.
        auto unbound = makeButton();
        // The sequence 1, 2, 0, 1 shows that each of the four presses counted once and that the
        // cycle wraps after 2.
        std::vector<int> seen;
        for (const int flags : { (int) juce::ModifierKeys::leftButtonModifier, (int) juce::ModifierKeys::rightButtonModifier,
                                 (int) juce::ModifierKeys::middleButtonModifier,
                                 juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier })
        {
            unbound->mouseDown (press (*unbound, flags));
            seen.push_back (unbound->getCurrentValue());
        }
        EXPECT_EQ (seen, (std::vector<int> { 1, 2, 0, 1 }));
    });
}

TEST_F (QVXThreeStateButtonTest, ParameterBindingStepsInOneGestureThroughTheMapping)
{
    onMessageThread ([this]
    {
        auto* shape = parameters->getParameterForID (shapeIndex);
        shape->setCurrentMappingSkipModel (1);
        // With a mapping that counts 0 to 3, a normalised 2/3 is the mapped value 2, the last
        // state before the wrap.
        shape->setValueIgnoringListener (2.0f / 3.0f, nullptr);   // mapped 2
        auto button = makeButton();
        button->setParameterID (shapeIndex);
        EXPECT_EQ (button->getCurrentValue(), 2);

        HostView host;
        shape->addListener (&host);
        button->mouseDown (press (*button));
        button->mouseDown (press (*button));
        shape->removeListener (&host);
        // Two presses go from 2 to 0 and then to 1, which is 0 and 1/3 when normalised. Each press
        // has a begin and end of its own, with one value between them.
        EXPECT_EQ (host.events, (std::vector<juce::String> { "begin", "value 0.0000", "end", "begin", "value 0.3333", "end" }));
        EXPECT_EQ (button->getCurrentValue(), 1);
    });
}

TEST_F (QVXThreeStateButtonTest, WritesNothingWhileItOrAParentIsDisabled)
{
    onMessageThread ([this]
    {
        auto tree = parameters->getNodeValueTree (phaserNode);
        tree.setProperty (limiter, 0, nullptr);
        juce::Component parent;
        auto button = makeButton();
        parent.addAndMakeVisible (*button);
        button->setNodePropertyID (phaserNode, limiter);
        button->fade = true;

        // A JUCE component counts as disabled when a parent is. Each of the two is enabled again
        // before the next one is tried, so either alone must block the press.
        for (auto* disabled : { static_cast<juce::Component*> (button.get()), &parent })
        {
            disabled->setEnabled (false);
            button->mouseDown (press (*button));
            disabled->setEnabled (true);
        }
        EXPECT_EQ (tree[limiter], juce::var (0));
        // A blocked press must not start a fade either, as there is no change for it to hide.
        EXPECT_EQ (services.numWaitForFadeouts.load(), 0);

        // The same press with both enabled writes once and fades once, which shows that the zeros
        // above came from the disabling.
        button->mouseDown (press (*button));
        EXPECT_EQ (tree[limiter], juce::var (1));
        EXPECT_EQ (services.numWaitForFadeouts.load(), 1);
        EXPECT_EQ (services.numFadeIns.load(), 1);
    });
}

TEST_F (QVXThreeStateButtonTest, FillAndOutlineShowTheValueAndHover)
{
    enum class Hue { grey, purple, orange };
    struct Case { int value; bool hovered; Hue fill; juce::Colour edge; };
    const Case cases[] {
        { 0, false, Hue::grey, C::MONO_900 },  { 0, true, Hue::grey, C::PURPS_200 },
        { 1, true, Hue::purple, C::PURPS_100 }, { 2, true, Hue::orange, C::RED_100 },
    };
    onMessageThread ([&]
    {
        auto button = makeButton();
        button->setSize (48, 48);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "value " << c.value << " hovered " << c.hovered);
            // The button is unbound and starts each case at 0, so pressing it c.value times
            // reaches that value. The loop at the end presses on until it is back at 0.
            for (int i = 0; i < c.value; ++i)
                button->mouseDown (press (*button));
            const auto image = paintAt (*button, c.hovered);
            const auto body = image.getPixelAt (24, 24);
            // Sorted by the gap between red and blue, not by exact colour, so shading in the fill
            // does not matter. The channels are widened to int before the addition, so adding 100
            // cannot wrap.
            const Hue hue = body.getRed() > body.getBlue() + 100 ? Hue::orange
                          : body.getBlue() > body.getRed() + 40 ? Hue::purple : Hue::grey;
            EXPECT_EQ (hue, c.fill) << body.toDisplayString (true);
            // The outline only partly covers the outermost row, so the alpha is forced to opaque
            // and the colour gets a wider tolerance.
            EXPECT_TRUE (closeColour (image.getPixelAt (24, 0).withAlpha (static_cast<juce::uint8> (255)), c.edge, 24));
            while (button->getCurrentValue() != 0)
                button->mouseDown (press (*button));
        }
    });
}

TEST_F (QVXThreeStateButtonTest, IconOnlyStyleColoursTheIconAndOutOfRangeKeepsTheLastColour)
{
    struct Case { int value; bool hovered; juce::Colour expected; };
    const Case cases[] {
        { 0, false, C::MONO_000 }, { 0, true, C::MONO_200 },
        { 1, false, C::BLUE_100 }, { 1, true, darkened (C::BLUE_100) },
        { 2, false, C::ORANGE_100 }, { 2, true, darkened (C::ORANGE_100) },
    };
    onMessageThread ([&]
    {
        auto tree = parameters->getNodeValueTree (phaserNode);
        auto button = makeButton();
        button->style = 1;
        button->icon.setData (squareIcon, sizeof (squareIcon) - 1);
        button->setNodePropertyID (phaserNode, limiter);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "value " << c.value << " hovered " << c.hovered);
            // Written to the tree after binding, so the button must follow an outside change
            // without being pressed.
            tree.setProperty (limiter, c.value, nullptr);
            const auto image = paintAt (*button, c.hovered);
            EXPECT_TRUE (closeColour (image.getPixelAt (12, 12), c.expected));
            EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0);   // no circle
        }

        // A value of 7 has no colour of its own, so the icon keeps the one painted last: the
        // hovered orange of the final case, although this paint is not hovered. Changing the order
        // of the cases changes what is expected here.
        tree.setProperty (limiter, 7, nullptr);
        button->style = 0;
        const auto image = paintAt (*button, false);
        EXPECT_TRUE (closeColour (image.getPixelAt (12, 12), darkened (C::ORANGE_100)));
        EXPECT_EQ (image.getPixelAt (12, 1).getAlpha(), 0);
    });
}
