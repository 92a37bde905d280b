/*
 * Sends presses and clicks to a button and checks what it shows, what it writes to its bound
 * parameter or tree property, and in what order its handlers run. Each test builds its button
 * inside onMessageThread and checks it there. Data goes two ways: binding turns the stored value
 * into the toggle state, and a click flips that state and writes it back. The bound values live in
 * the fixture, longer than a button, so a test that binds first puts them into a known state.
 */
#include "framework/ui/controls/QVXButton.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXButtonTestHelpers.h"

#include <vector>

using namespace QVXButtonTestHelpers;
namespace C = QVXInterfaceDefines::Colors;

namespace
{
    const juce::Identifier power { "Power" };
    constexpr int phaserNode = 3;
    constexpr int randomizeIndex = 5;   // mapped 0..1, so the mapped value equals the written one

    /** A look with a fixed size of 30 x 20. */
    struct FixedSizeStyle : public QVXButtonStyleBase
    {
        using QVXButtonStyleBase::QVXButtonStyleBase;
        void paint (juce::Graphics&, bool, bool) override {}
        bool hasFixedSize() const override { return true; }
        // The origin is zero and plays no part: the button takes over the width and height and
        // keeps its own centre.
        juce::Rectangle<int> getButtonSize() const override { return { 30, 20 }; }
    };
} // namespace

class QVXButtonTest : public QVXControlsFixture
{
protected:
    std::unique_ptr<QVXButton> makeButton()
    {
        auto button = std::make_unique<QVXButton> (&services);
        button->setBounds (0, 0, 80, 24);
        button->setVisible (true);   // a hidden button ignores presses
        return button;
    }
};

TEST_F (QVXButtonTest, ColourRuleFollowsPressThenHoverThenState)
{
    // A toggling button that is held shows the hover colour of the state it will get: off and down
    // gives PURPS_100, the same as on and hovered. A momentary button ignores its on flag while
    // hovered, so both of those rows give PURPS_200.
    struct Case { bool toggles; bool on; bool highlighted; bool down; juce::Colour expected; };
    const QVXButtonStyleBase::QVXButtonColors colours;   // the defaults
    const Case cases[] {
        { true, false, false, false, C::MONO_100 },  { true, true, false, false, C::PURPS_200 },
        { true, false, true, false, C::MONO_300 },   { true, true, true, false, C::PURPS_100 },
        { true, false, true, true, C::PURPS_100 },   { true, true, true, true, C::MONO_300 },     // heading for the other state
        { true, false, false, true, C::PURPS_100 },  { true, true, false, true, C::MONO_300 },
        { false, false, true, false, C::PURPS_200 }, { false, true, true, false, C::PURPS_200 },  // momentary: hover shows on
        { false, false, false, false, C::MONO_100 }, { false, false, true, true, C::PURPS_100 },
    };
    onMessageThread ([&]
    {
        auto button = makeButton();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "toggles " << c.toggles << " on " << c.on << " hover " << c.highlighted << " down " << c.down);
            // One button serves all rows, so each row sets both flags again; hover and press are
            // plain arguments to getColour and need no mouse events.
            button->setClickingTogglesState (c.toggles);
            button->setToggleState (c.on, juce::dontSendNotification);
            EXPECT_EQ (colours.getColour (button.get(), c.highlighted, c.down), c.expected);
        }
    });
}

TEST_F (QVXButtonTest, BindingShowsItsValueAndAClickWritesTheNewState)
{
    enum class Binding { parameter, property, none };
    // shownOn is the stored value read as on or off, flipped if inverted; written is the state
    // after the click, passed back through the same inversion. For int 1 inverted: 1 reads as on,
    // shows as off, the click shows on, and false is written.
    struct Case { const char* name; Binding binding; juce::var stored; bool inverted; bool shownOn; juce::var written; };
    const Case cases[] {
        { "parameter 0", Binding::parameter, 0.0f, false, false, 1.0f },
        { "parameter 0 inverted", Binding::parameter, 0.0f, true, true, 1.0f },   // turns off, writes 1
        { "parameter 1", Binding::parameter, 1.0f, false, true, 0.0f },
        { "property bool true", Binding::property, true, false, true, false },
        { "property int 1", Binding::property, 1, false, true, false },
        { "property int 2", Binding::property, 2, false, false, true },           // only 1 is on
        { "property int 1 inverted", Binding::property, 1, true, false, false },
        { "unbound", Binding::none, {}, false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        onMessageThread ([&]
        {
            auto tree = parameters->getNodeValueTree (phaserNode);
            // The tree outlives a row, so a value left by the previous one must go; the unbound
            // row relies on this when it checks that no property was added.
            tree.removeProperty (power, nullptr);
            auto* parameter = parameters->getParameterForID (randomizeIndex);

            auto button = makeButton();
            // Set before binding, because binding already runs the first update, which needs the
            // inversion and the onAfterUpdate counter in place.
            button->inverted = c.inverted;
            int afterUpdates = 0;
            button->onAfterUpdate = [&afterUpdates] { ++afterUpdates; };
            if (c.binding == Binding::parameter)
            {
                parameter->setValueIgnoringListener (static_cast<float> (c.stored), nullptr);
                button->setParameterID (randomizeIndex);
                EXPECT_EQ (button->getButtonText(), parameter->getName (100));
            }
            else if (c.binding == Binding::property)
            {
                tree.setProperty (power, c.stored, nullptr);
                button->setNodePropertyID (phaserNode, power);
            }

            EXPECT_EQ (button->getToggleState(), c.shownOn);
            EXPECT_EQ (afterUpdates, c.binding == Binding::none ? 0 : 1);

            click (*button);
            EXPECT_EQ (button->getToggleState(), ! c.shownOn);
            if (c.binding == Binding::parameter)
                EXPECT_FLOAT_EQ (parameter->getValue(), static_cast<float> (c.written));
            else if (c.binding == Binding::property)
                EXPECT_EQ (tree[power], c.written);
            else
                EXPECT_FALSE (tree.hasProperty (power));
        });
    }
}

TEST_F (QVXButtonTest, DoubleClickWritesTwiceAndCallsItsHandlerOnceIgnoringRepeatsWhenAsked)
{
    for (const bool ignoreRepeats : { false, true })
    {
        SCOPED_TRACE (ignoreRepeats ? "ignoring repeated clicks" : "every click");
        onMessageThread ([&]
        {
            auto tree = parameters->getNodeValueTree (phaserNode);
            tree.setProperty (power, false, nullptr);
            auto button = makeButton();
            button->setNodePropertyID (phaserNode, power);
            button->ignoreRepeatedClicks = ignoreRepeats;

            std::vector<bool> writes;
            // Keeps the property's value at the moment of each change. It is added after the
            // binding, so it sees only what the clicks write.
            struct Recorder : juce::ValueTree::Listener
            {
                std::vector<bool>& out;
                explicit Recorder (std::vector<bool>& o) : out (o) {}
                void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override { out.push_back (t[p]); }
            } recorder (writes);
            tree.addListener (&recorder);

            int doubleClicks = 0, onClicks = 0;
            button->onDoubleClick = [&doubleClicks] (const juce::MouseEvent&) { ++doubleClicks; };
            button->onClick = [&onClicks] { ++onClicks; };

            click (*button, juce::ModifierKeys::leftButtonModifier, 1);
            click (*button, juce::ModifierKeys::leftButtonModifier, 2);
            // JUCE reports a double click as a separate callback after the second mouse-up, so it
            // is sent by hand in that order.
            button->mouseDoubleClick (press (*button, juce::ModifierKeys::leftButtonModifier, 2));
            tree.removeListener (&recorder);

            EXPECT_EQ (writes, (std::vector<bool> { true, false }));
            EXPECT_FALSE (button->getToggleState());
            EXPECT_EQ (doubleClicks, 1);
            // ignoreRepeatedClicks holds back only onClick for the second click; the state still
            // flips and is still written, as the two recorded writes show.
            EXPECT_EQ (onClicks, ignoreRepeats ? 1 : 2);
        });
    }
}

TEST_F (QVXButtonTest, ClicksReachHandlersByTheLinuxRule)
{
    const int left = juce::ModifierKeys::leftButtonModifier;
    const int right = juce::ModifierKeys::rightButtonModifier;
    const int ctrlLeft = left | juce::ModifierKeys::ctrlModifier;
    enum Reached { popup, command, toggle };
    struct Case { int flags; bool popupSet; bool commandSet; Reached expected; };
    // Ctrl with left prefers the command handler, falls back to the popup handler, and toggles
    // when neither is set. Right tries only the popup handler: with just a command handler set, it
    // toggles.
    const Case cases[] {
        { right, true, true, popup },    { right, false, true, toggle },
        { ctrlLeft, true, true, command }, { ctrlLeft, true, false, popup },
        { ctrlLeft, false, true, command }, { ctrlLeft, false, false, toggle },
        { left, true, true, toggle },
    };
    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "flags " << c.flags << " popup " << c.popupSet << " command " << c.commandSet);
            // A new button per row starts switched off and without handlers from the row before.
            auto button = makeButton();
            int popups = 0, commands = 0;
            if (c.popupSet)
                button->onPopupClick = [&popups] (const juce::MouseEvent&) { ++popups; };
            if (c.commandSet)
                button->onCommandClick = [&commands] (const juce::MouseEvent&) { ++commands; };

            click (*button, c.flags);
            EXPECT_EQ (popups, c.expected == popup ? 1 : 0);
            EXPECT_EQ (commands, c.expected == command ? 1 : 0);
            EXPECT_EQ (button->getToggleState(), c.expected == toggle);
        }
    });
}

TEST_F (QVXButtonTest, FadedClickRunsWhileTheOutputIsFadedOutEvenWhenTheBindingFadesToo)
{
    onMessageThread ([this]
    {
        std::vector<juce::String> events;
        services.onWaitForFadeout = [&events] { events.push_back ("fade out"); };
        services.onFadeIn = [&events] { events.push_back ("fade in"); };

        auto tree = parameters->getNodeValueTree (phaserNode);
        tree.setProperty (power, false, nullptr);
        auto button = makeButton();
        button->setNodePropertyID (phaserNode, power);
        button->fadeOnWrite = true;
        button->fadeAroundClick = true;
        // Reads the property when called: it starts as false and the click writes true, so the
        // text tells whether the write came first.
        button->onFadedClick = [&events, &tree] { events.push_back (tree[power] ? "handler after write" : "handler before write"); };
        button->onClick = [&events] { events.push_back ("on click"); };

        click (*button);
        // The hooks refer to the local events list, while services lives on in the fixture, so
        // they are cleared before the list goes.
        services.onWaitForFadeout = nullptr;
        services.onFadeIn = nullptr;
        // Both fade flags are set, yet only one fade out and one fade in are expected: the write
        // and the faded handler share one faded stretch, and onClick runs after it.
        EXPECT_EQ (events, (std::vector<juce::String> { "fade out", "handler after write", "fade in", "on click" }));
    });
}

TEST_F (QVXButtonTest, SameStyleAgainChangesNothingAndAFixedSizeKeepsTheCentre)
{
    onMessageThread ([this]
    {
        auto button = makeButton();
        button->setButtonStyle (QVXButtonStyle::FlatSVG);
        auto* style = button->getStyle();
        button->setButtonStyle (QVXButtonStyle::FlatSVG);
        EXPECT_EQ (button->getStyle(), style);
        button->setButtonStyle (QVXButtonStyle::TextOne);
        EXPECT_NE (button->getStyle(), style);
        EXPECT_EQ (button->getButtonStyle(), QVXButtonStyle::TextOne);

        button->setBounds (100, 100, 60, 40);   // centre (130, 120)
        // The button takes ownership of the style and resizes at once: 130 - 15 = 115 and 120 - 10
        // = 110.
        button->setCustomButtonStyle (std::make_unique<FixedSizeStyle> (button.get()));
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (115, 110, 30, 20));
        button->setBounds (0, 0, 100, 100);     // an owner asking for more keeps the size and the centre
        // The requested area has its centre at (50, 50), so the fixed size lands at 50 - 15 = 35
        // and 50 - 10 = 40.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (35, 40, 30, 20));
    });
}

TEST_F (QVXButtonTest, DisabledButtonOrParentLowersOpacity)
{
    onMessageThread ([this]
    {
        juce::Component parent;
        auto button = makeButton();
        parent.addAndMakeVisible (*button);
        parent.setEnabled (false);
        // Only the parent was disabled; JUCE passes the enablement change on to its children.
        // Component opacity is kept in one byte, so 191/255, about 0.749, is a level it can hold,
        // and the tolerance is smaller than one step of about 0.0039.
        EXPECT_NEAR (button->getAlpha(), 191.0f / 255.0f, 1.0e-3f);
        parent.setEnabled (true);
        EXPECT_FLOAT_EQ (button->getAlpha(), 1.0f);
    });
}
