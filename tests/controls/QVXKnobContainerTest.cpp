/*
 * Tests a single knob container bound to a parameter: label geometry and text, pointer and menu
 * handling, resets, buffering, locks and typed values, and at the end a property label on its own.
 * A test builds the container with makeContainer, changes the parameter or sends an event, and
 * then reads the label or the parameter back. Values changed without notification show up when the
 * test calls onVBlankCallback, which stands for one frame. Tests that need frames, menus or real
 * clicks ask for a window. Access to the container stays on the message thread, its destruction
 * included.
 */
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/controls/QVXKnobTestSupport.h"
#include "tests/support/QVXGestureOrder.h"
#include "tests/support/QVXPeerClicks.h"

using namespace QVXKnobTestSupport;

namespace
{
    constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
    constexpr int rightButton = juce::ModifierKeys::rightButtonModifier;
    constexpr int inputGain = 0;
} // namespace

/** A bound container in a window (the per-frame callback needs it showing), with the pointer's
    position over the container given by the test. */
class QVXKnobContainerTest : public QVXControlsFixture
{
protected:
    // Replaces an earlier container, so a test can call it once for each row of a table. The style
    // is applied before the parameter is bound, and the window comes last, when the container is
    // complete.
    void makeContainer (int parameterIndex, QVXParameterKnobStyle style = RotaryGear, bool inWindow = false)
    {
        container = std::make_unique<QVXKnobContainer> (&services);
        container->setKnobStyle (style);
        container->setParameterID (parameterIndex);
        // The real pointer is not consulted. A test therefore sets pointerOver together with the
        // enter or exit event it sends, or the two would disagree.
        container->isPointerOverContainer = [this] { return pointerOver; };
        container->setTopLeftPosition (100, 100);
        if (inWindow)
        {
            container->addToDesktop (0);
            container->setVisible (true);
        }
    }

    void TearDown() override
    {
        // The container uses the fixture's services and its hook captures this fixture, so it goes
        // first, on the message thread, before the base class tears down.
        onMessageThread ([this] { container.reset(); });
        QVXControlsFixture::TearDown();
    }

    QVXParameter& parameter (int index) { return *parameters->getParameterForID (index); }
    juce::String label() const { return container->getNameLabel().getText(); }

    std::unique_ptr<QVXKnobContainer> container;
    bool pointerOver = false;
};

// One container is switched through the styles without being rebuilt, so a rectangle left over
// from the previous style would be caught.
TEST_F (QVXKnobContainerTest, LabelRectanglesFollowEachStylesGeometry)
{
    struct Case { QVXParameterKnobStyle style; juce::Rectangle<int> label; };
    onMessageThread ([this]
    {
        makeContainer (inputGain);
        // The rows give x, y, width and height in the container. The dry/wet style must stay last,
        // because the text check after the loop relies on it being the current style.
        for (auto c : { Case { RotaryGear, { 11, 69, 88, 16 } }, Case { RotaryMacroSmall, { 15, 88, 115, 16 } },
                        Case { RotaryMacroMini, { 6, 65, 68, 16 } }, Case { RotaryLightSteelMini, { 7, 50, 74, 13 } },
                        Case { RotaryDarkSteelMini, { 7, 50, 74, 13 } }, Case { SliderHorizontalLarge, { 47, 31, 94, 14 } },
                        Case { SliderHorizontalTiny, { 38, 10, 91, 14 } }, Case { SliderHorizontalMeterLarge, { 0, 224, 180, 14 } },
                        Case { SliderHorizontalDryWet, { 258, 2, 35, 14 } } })
        {
            SCOPED_TRACE ((int) c.style);
            container->setKnobStyle (c.style);
            EXPECT_EQ (container->getNameLabel().getBounds(), c.label);
            // The property label shares the name label's rectangle and stays hidden, so the two do
            // not cover each other.
            EXPECT_EQ (container->getPropertyLabel().getBounds(), c.label);
            EXPECT_FALSE (container->getPropertyLabel().isVisible());
            // The depth slider has no table of its own: its bounds are those supplied by the layer
            // group of the current style.
            EXPECT_EQ (container->getModulationSlider().getBounds(), container->getKnob().getLayerGroup()->getModSliderBounds());
        }

        // The dry/wet style names its label "Wet"; any other style gives the parameter's name back.
        EXPECT_EQ (label(), "Wet");
        container->setKnobStyle (RotaryGear);
        EXPECT_EQ (label(), "Input");
    });
}

TEST_F (QVXKnobContainerTest, TheLabelShowsTheValueUnderThePointerAndTheNameAtRest)
{
    onMessageThread ([this]
    {
        makeContainer (inputGain, RotaryGear, true);
        auto& knob = container->getKnob();
        // Reads the parameter afresh on each call, so the comparison follows the value as the test
        // changes it.
        const auto valueText = [this] { return parameter (inputGain).getText (parameter (inputGain).getValue(), 1); };
        EXPECT_EQ (label(), "Input");

        pointerOver = true;
        container->mouseEnter (pointerEvent (knob, { 5.0f, 5.0f }, 0, {}, 1, &knob));
        EXPECT_EQ (label(), valueText());

        // Automation under the pointer: the label follows every frame.
        parameter (inputGain).setValueIgnoringListener (0.25f, nullptr);
        container->onVBlankCallback();
        EXPECT_EQ (label(), valueText());

        pointerOver = false;
        // The label goes back to the name on exit. The value change and the frame after it check
        // that later frames do not bring the value back.
        container->mouseExit (pointerEvent (knob, { 500.0f, 500.0f }, 0, {}, 1, &knob));
        EXPECT_EQ (label(), "Input");
        parameter (inputGain).setValueIgnoringListener (0.5f, nullptr);
        container->onVBlankCallback();
        EXPECT_EQ (label(), "Input");

        // Entering the depth slider leaves the label alone; a disabled container ignores the pointer.
        pointerOver = true;
        auto& depth = container->getModulationSlider();
        container->mouseEnter (pointerEvent (depth, { 1.0f, 1.0f }, 0, {}, 1, &depth));
        EXPECT_EQ (label(), "Input");
        container->setEnabled (false);
        // An alpha of 0.75 becomes 191 of 255 and reads back as about 0.749, hence the tolerance.
        // Full opacity survives the rounding exactly.
        EXPECT_NEAR (container->getAlpha(), 0.75f, 0.005f);   // stored in 8 bits
        container->mouseEnter (pointerEvent (knob, { 5.0f, 5.0f }, 0, {}, 1, &knob));
        EXPECT_EQ (label(), "Input");
        container->setEnabled (true);
        EXPECT_FLOAT_EQ (container->getAlpha(), 1.0f);
    });
}

// Tries the button and key combinations on the knob, and a right click on the depth slider, which
// must not open the container's menu.
TEST_F (QVXKnobContainerTest, RightAndCtrlClicksOpenTheParameterMenuExceptOnTheDepthSliderOrWithCtrlRight)
{
    // Ctrl turns a left click into a menu click but cancels a right click, so the two conditions
    // exclude each other.
    struct Case { const char* name; int flags; bool onDepthSlider; bool opens; };
    for (auto c : { Case { "right click", rightButton, false, true }, Case { "ctrl click", leftButton | juce::ModifierKeys::ctrlModifier, false, true },
                    Case { "ctrl right click", rightButton | juce::ModifierKeys::ctrlModifier, false, false },
                    Case { "left click", leftButton, false, false }, Case { "right click on the depth slider", rightButton, true, false } })
    {
        SCOPED_TRACE (c.name);
        onMessageThread ([this, c]
        {
            makeContainer (inputGain, RotaryGear, true);
            juce::Component& origin = c.onDepthSlider ? static_cast<juce::Component&> (container->getModulationSlider())
                                                      : static_cast<juce::Component&> (container->getKnob());
            // An open menu adds one child to the container, so the difference in child count tells
            // whether it opened.
            const auto before = container->getNumChildComponents();
            container->mouseDown (pointerEvent (origin, { 2.0f, 2.0f }, c.flags, { 2.0f, 2.0f }, 1, &origin));
            EXPECT_EQ (container->getNumChildComponents() - before, c.opens ? 1 : 0);
            juce::PopupMenu::dismissAllActiveMenus();
        });
        // Waits outside the lambda, on the test's own thread, until the messages queued by the
        // dismissal have run; the next row replaces the container.
        EXPECT_TRUE (QVXTestMessageThread::get().flush());
    }
}

TEST_F (QVXKnobContainerTest, ADoubleClickOrAltClickOnTheKnobResetsInsideOneGesture)
{
    // The rate's synced mapping has whole steps: a value a fraction of a step from its default shows
    // as the default on the knob, which then has nothing to move, yet the reset must still put the
    // parameter on the default.
    struct Case { const char* name; int parameterIndex; float mappedOffset; int keys; int clicks; };
    constexpr int rate = 4;
    // Captured by reference and used by all rows, so the clicks share one running time. JUCE
    // groups presses by time and place when it counts clicks.
    juce::int64 time = juce::Time::currentTimeMillis();

    // mappedOffset is in the parameter's mapped units, added to its default. The first two rows
    // start 20 below it; the other two start 0.3 of a step above it, which rounds to the default
    // itself.
    for (auto c : { Case { "double-click", inputGain, -20.0f, 0, 2 },
                    Case { "Alt-click", inputGain, -20.0f, juce::ModifierKeys::altModifier, 1 },
                    Case { "double-click between two steps", rate, 0.3f, 0, 2 },
                    Case { "Alt-click between two steps", rate, 0.3f, juce::ModifierKeys::altModifier, 1 } })
    {
        SCOPED_TRACE (c.name);
        onMessageThread ([this, c, &time]
        {
            makeContainer (c.parameterIndex, RotaryGear, true);
            auto& bound = parameter (c.parameterIndex);
            const auto& mapping = bound.getCurrentMapping();
            // The mapping keeps its default in mapped units, while the parameter's value runs from
            // 0 to 1, so it is converted before comparing.
            const auto defaultValue = (float) mapping.range.convertTo0to1 (mapping.defaultValue);
            bound.setValueNotifyingHost ((float) mapping.range.convertTo0to1 (mapping.defaultValue + c.mappedOffset));
            // Makes sure there is something to reset. In the rate rows it also proves that the
            // parameter keeps the fraction of a step instead of snapping to the default.
            ASSERT_NE (bound.getValue(), defaultValue);

            // Created after the starting value is written, so that write is not part of the
            // recorded order.
            GestureCounter host (bound);
            // The clicks enter through the window, so JUCE counts them and finds the target
            // itself. This is why the container needs a window here.
            qvxClickThroughPeer (container->getKnob(), juce::ModifierKeys (c.keys), c.clicks, time);
            EXPECT_TRUE (qvxEveryValueInOneGesture (host.order)) << "heard " << host.order;
            EXPECT_EQ (bound.getValue(), defaultValue);
        });
    }
}

// Follows the cached image through a change: it is dropped on the frame that sees a new value and
// returns on the next frame that sees the same one.
TEST_F (QVXKnobContainerTest, BufferingReturnsOneFrameAfterTheValueStops)
{
    onMessageThread ([this]
    {
        makeContainer (inputGain, RotaryGear, true);
        container->onVBlankCallback();   // the knob has not painted the live value yet
        container->onVBlankCallback();
        EXPECT_FALSE (container->isAnimating());
        EXPECT_NE (container->getCachedComponentImage(), nullptr);

        parameter (inputGain).setValueIgnoringListener (0.3f, nullptr);
        container->onVBlankCallback();
        EXPECT_TRUE (container->isAnimating());
        EXPECT_EQ (container->getCachedComponentImage(), nullptr);
        // The frame callback has copied the parameter's value into the knob's paint state.
        EXPECT_FLOAT_EQ (container->getKnob().getPaintableState().liveValue, 0.3f);

        // The value is still 0.3, equal to what the knob holds, so this frame ends the animation
        // and restores the image.
        container->onVBlankCallback();
        EXPECT_FALSE (container->isAnimating());
        EXPECT_NE (container->getCachedComponentImage(), nullptr);

        // The meter styles never buffer.
        container->setKnobStyle (SliderHorizontalMeterLarge);
        parameter (inputGain).setValueIgnoringListener (0.4f, nullptr);
        container->onVBlankCallback();
        // With another style this second frame would bring the image back, so a single frame would
        // not prove the point.
        container->onVBlankCallback();
        EXPECT_EQ (container->getCachedComponentImage(), nullptr);
    });
}

TEST_F (QVXKnobContainerTest, LockedParametersShowBracketsOnNameAndValueOnly)
{
    onMessageThread ([this]
    {
        makeContainer (inputGain);
        auto& nameLabel = container->getNameLabel();
        // The lock is written first and announced second, so the label finds it set when it
        // reacts.
        session->tree.setProperty (QVXSessionInfo::getParameterLockKey (parameter (inputGain).getParameterID()), true, nullptr);
        parameter (inputGain).sendLockStateChangedMessage();
        EXPECT_EQ (label(), "[Input]");
        // The display is switched by hand, with no pointer involved, to see the brackets around
        // the value too.
        nameLabel.update (QVXParameterLabel::ParameterValue, -1, 1.0f);
        EXPECT_EQ (label(), "[" + parameter (inputGain).getText (parameter (inputGain).getValue(), 1) + "]");

        // A random amount never gets brackets; without a source the text stays as it was.
        nameLabel.update (QVXParameterLabel::RandomAmount, -1, 1.0f);
        // No source is set yet, so the update leaves the bracketed value from the step before.
        EXPECT_TRUE (label().startsWith ("["));
        // The fraction is shown as a whole percentage: 0.125 is 12.5 percent and appears as 13, so
        // a half is rounded up and not cut off.
        for (auto [value, text] : { std::pair<float, const char*> { 0.5f, "50% Random" }, { 0.125f, "13% Random" }, { 0.0f, "0% Random" } })
        {
            // The copy is needed because a structured binding cannot be captured by its plain name
            // before C++20.
            nameLabel.randomSource = [value = value] { return value; };
            nameLabel.update (QVXParameterLabel::RandomAmount, -1, 1.0f);
            EXPECT_EQ (label(), text);
        }
    });
}

// Types twice into the same label: the first entry is committed with Return, the second is
// discarded.
TEST_F (QVXKnobContainerTest, ATypedValueIsOneTrimmedGestureAndTypingSurvivesParameterChanges)
{
    onMessageThread ([this]
    {
        makeContainer (inputGain, RotaryGear, true);
        auto& nameLabel = container->getNameLabel();
        GestureCounter gestures (parameter (inputGain));

        nameLabel.showEditor();
        auto* editor = nameLabel.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ("  -6 dB ", false);
        parameter (inputGain).setValueIgnoringListener (0.9f, nullptr);   // automation while typing
        // The same editor must still be open. A label that refreshed its text on the parameter
        // change would have closed it or overwritten what was typed.
        ASSERT_EQ (nameLabel.getCurrentTextEditor(), editor);
        EXPECT_EQ (editor->getText(), "  -6 dB ");

        nameLabel.textEditorReturnKeyPressed (*editor);
        EXPECT_EQ (nameLabel.getCurrentTextEditor(), nullptr);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        // The spaces and the unit are accepted and the entry is read as -6. The value is stored
        // between 0 and 1 and mapped back, so a small tolerance is allowed.
        EXPECT_NEAR (parameter (inputGain).mappedValue.load(), -6.0f, 1.0e-3f);
        EXPECT_EQ (label(), "Input");   // the pointer is not over the label

        // Escape drops the typing and the label shows the name.
        nameLabel.showEditor();
        nameLabel.getCurrentTextEditor()->setText ("3", false);
        // Asks for the value while the editor is open. After the discard the label must show the
        // name, not this pending display.
        nameLabel.update (QVXParameterLabel::ParameterValue, -1, 1.0f);
        nameLabel.hideEditor (true);   // as Escape does
        EXPECT_EQ (label(), "Input");
        EXPECT_NEAR (parameter (inputGain).mappedValue.load(), -6.0f, 1.0e-3f);
    });
}

// Uses a property label without a container, bound to a property of node 3, and checks both
// directions: from the tree to the text and from typing to the tree.
TEST_F (QVXKnobContainerTest, ThePropertyLabelShowsAndWritesItsPropertyInItsCase)
{
    onMessageThread ([this]
    {
        const juce::Identifier property ("Title");
        // A ValueTree is a handle to shared data, so what the label writes can be read through
        // this variable.
        auto tree = parameters->getNodeValueTree (3);
        tree.setProperty (property, "mixed Case", nullptr);
        QVXPropertyLabel propertyLabel (&services);
        // Set before the binding, so the text first loaded already appears in upper case.
        propertyLabel.textCase = QVXTextCase::UpperCase;
        propertyLabel.setNodePropertyID (3, property);
        EXPECT_EQ (propertyLabel.getText(), "MIXED CASE");

        propertyLabel.showEditor();
        propertyLabel.getCurrentTextEditor()->setText ("new title", false);
        propertyLabel.textEditorReturnKeyPressed (*propertyLabel.getCurrentTextEditor());
        // The typed text was lower case, so the conversion applies to the stored value and not
        // just to the display.
        EXPECT_EQ (tree[property], juce::var ("NEW TITLE"));
        // Comparing two vars can convert between types, so the type is checked separately.
        EXPECT_TRUE (tree[property].isString());
    });
}
