/*
 * Tests a slider that shows its value as text and can be dragged, clicked to type a value,
 * double-clicked to reset and right-clicked for a menu. It is bound either to a node property or
 * to a parameter, and most helpers serve both. Synthetic mouse events are passed straight to the
 * slider and the readout, and the tests then compare the bound value, the slider and the number of
 * hook calls. Typed text needs two turns of the message thread: one closes the editor, and the
 * result is read after a flush.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/controls/QVXModulationContainer.h"
#include "framework/ui/controls/QVXValueReadoutSlider.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/toolkit/QVXLabel.h"
#include "tests/controls/QVXModulationTestFixture.h"
#include "tests/support/QVXGlyphRecorder.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier notches { "NumberOfNotches" };
constexpr int nodeId = 3;
constexpr int feedback = 9;

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, int flags, int clicks = 1,
                             bool dragged = false, juce::Point<float> downPosition = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    // A negative x stands for "pressed where the event is". A drag passes its real start instead,
    // such as (20, 40) for an event at (20, 0).
    const auto down = downPosition.x < 0.0f ? position : downPosition;
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (flags), 1.0f, 0.0f, 0.0f,
             0.0f, 0.0f, &component, &component, now, down, now, clicks, dragged };
}

constexpr auto left = juce::ModifierKeys::leftButtonModifier;

/** A vertical drag on the slider from y 40 to each of the rows, then the release as it reaches the
    readout. */
void dragSlider (QVXValueReadoutSlider& readout, std::initializer_list<float> rows)
{
    auto& slider = readout.getSlider();
    const juce::Point<float> start (20.0f, 40.0f);
    // The slider gets the press and the release before the readout does, so its own drag has begun
    // or ended by the time the readout reacts. The moves go to the slider alone.
    slider.mouseDown (mouseEvent (slider, start, left));
    readout.mouseDown (mouseEvent (slider, start, left));
    juce::Point<float> last = start;
    for (const auto y : rows)
    {
        last = { 20.0f, y };
        // Each move carries the original press position, because the slider measures the distance
        // from there and not from the previous row.
        slider.mouseDrag (mouseEvent (slider, last, left, 1, true, start));
    }
    // No button is held any more, but the event still says that the mouse was dragged. That
    // separates this release from a click, which would open the editor.
    slider.mouseUp (mouseEvent (slider, last, 0, 1, true, start));
    readout.mouseUp (mouseEvent (slider, last, 0, 1, true, start));
}

/** A readout for the notch count: 1 to 24 in steps of 1, bound to the node property. */
std::unique_ptr<QVXValueReadoutSlider> makeNotchesReadout (QVXProcessorInterface* services, int& hookCalls)
{
    auto readout = std::make_unique<QVXValueReadoutSlider> (services);
    readout->setBounds (0, 0, 60, 80);
    // Set before binding: a JUCE slider starts with the range 0 to 10, which would cut a stored
    // count of 12 or 24.
    readout->getSlider().setRange (1.0, 24.0, 1.0);
    // Also set before binding, so a hook call caused by the binding itself would be counted. The
    // counter is held by reference and must outlive the readout.
    readout->getSlider().onValueChange = [&hookCalls] { ++hookCalls; };
    readout->setNodePropertyID (nodeId, notches);
    return readout;
}

juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    // Ids are listed with the texts because the menu's choices are handled by id.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    return texts;
}
} // namespace

using QVXValueReadoutSliderTest = QVXModulationTestFixture;

TEST_F (QVXValueReadoutSliderTest, DefaultTextFormsAreGeneralNotationWithSixDigits)
{
    // Six significant digits: 123456.7 rounds to 123457, and a million needs an exponent. At the
    // small end 0.0001 is still written out, while 0.00001 turns into 1e-05.
    struct Case { float value; const char* text; };
    for (const auto c : { Case { 6.0f, "6" }, Case { 2.5f, "2.5" }, Case { 1000000.0f, "1e+06" }, Case { 123456.7f, "123457" },
                          Case { 0.0001f, "0.0001" }, Case { 0.00001f, "1e-05" }, Case { -3.25f, "-3.25" }, Case { 0.0f, "0" } })
        EXPECT_EQ (QVXValueReadoutSlider::defaultValueToText (c.value, false), juce::String (c.text)) << c.value;

    // The leading number is read and the rest ignored, so "1.5e" is 1.5 and text without a number
    // is 0. Too large a number stops at the largest float of its sign instead of becoming
    // infinite, and too small a one becomes 0.
    struct Parse { const char* text; float value; };
    for (const auto c : { Parse { "12", 12.0f }, Parse { " 7.5 notches", 7.5f }, Parse { "-2", -2.0f }, Parse { "none", 0.0f },
                          Parse { "1e300", std::numeric_limits<float>::max() }, Parse { "-65e8333333134651184 notches", -std::numeric_limits<float>::max() },
                          Parse { "1e-99999999999", 0.0f }, Parse { "1.5e", 1.5f }, Parse { ".5", 0.5f }, Parse { "+4", 4.0f } })
        EXPECT_FLOAT_EQ (QVXValueReadoutSlider::defaultTextToValue (c.text), c.value) << c.text;
}

TEST_F (QVXValueReadoutSliderTest, PropertyBindingTakesTypedValuesClampedAndResetsOnADoubleClick)
{
    int hookCalls = 0;
    std::unique_ptr<QVXValueReadoutSlider> readout;
    onMessageThread ([this, &readout, &hookCalls]
    {
        auto tree = parameters->getNodeValueTree (nodeId);
        tree.setProperty (notches, 8, nullptr);
        readout = makeNotchesReadout (&services, hookCalls);
        readout->defaultValue = 6.3f;   // snapped to the step on reset
        readout->resettable = true;
        readout->addToDesktop (0);   // the inline editor takes the keyboard focus
        readout->setVisible (true);
        EXPECT_EQ (readout->getSlider().getValue(), 8.0);
        EXPECT_EQ (readout->getLook().getTexts (8.0f).value, "8");

        // A value from the binding is shown and never calls the hook.
        tree.setProperty (notches, 12, nullptr);
        EXPECT_EQ (readout->getSlider().getValue(), 12.0);
        EXPECT_EQ (hookCalls, 0);
    });

    // Beyond a double's range a number keeps its direction: 1e-324 is below the range, 1e399 above it.
    const auto zeros = juce::String::repeatedString ("0", 400);
    // Dropping 77 of the 400 zeros leaves 323, so the digit after them makes 1e-324, which is
    // clamped up to 1. A one with 400 zeros and "e-1" is 1e399, which is clamped down to 24.
    struct Case { juce::String typed; int stored; };
    for (const auto& c : { Case { "99", 24 }, Case { "-5", 1 }, Case { "17", 17 }, Case { "0." + zeros.substring (77) + "1", 1 },
                           Case { "1" + zeros + "e-1", 24 } })
    {
        SCOPED_TRACE (c.typed.substring (0, 40));
        // Starting from 12, the stored values run 24, 1, 17, 1, 24. Each differs from the one
        // before, so each case must add exactly one hook call.
        const auto callsBefore = hookCalls;
        onMessageThread ([&readout, c]
        {
            auto& slider = readout->getSlider();
            readout->mouseUp (mouseEvent (slider, { 10.0f, 10.0f }, 0, 1));   // a single click opens the editor
            auto& label = readout->getLabel();
            ASSERT_TRUE (label.isVisible());
            ASSERT_NE (label.getCurrentTextEditor(), nullptr);
            // The slider is hidden while the editor is open and must come back when it closes, or
            // the readout could no longer be dragged.
            EXPECT_FALSE (slider.isVisible());
            label.getCurrentTextEditor()->setText (c.typed);
            // False means that the typed text is kept; true would throw it away.
            label.hideEditor (false);
            EXPECT_FALSE (label.isVisible());
            EXPECT_TRUE (slider.isVisible());
        });
        // Lets whatever closing the editor has posted run first. The stored value is read only in
        // the next turn.
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        onMessageThread ([this, c] { EXPECT_EQ (parameters->getNodeValueTree (nodeId)[notches], juce::var (c.stored)); });
        EXPECT_EQ (hookCalls, callsBefore + 1);
    }

    // A double click: the first release opens the editor, the second closes it unapplied and resets.
    onMessageThread ([this, &readout, &hookCalls]
    {
        auto& slider = readout->getSlider();
        const auto callsBefore = hookCalls;
        readout->mouseUp (mouseEvent (slider, { 10.0f, 10.0f }, 0, 1));
        readout->getLabel().getCurrentTextEditor()->setText ("3");
        // The click count of 2 is what marks the double click. The 3 typed in between must not be
        // stored.
        readout->mouseUp (mouseEvent (slider, { 10.0f, 10.0f }, 0, 2));
        EXPECT_FALSE (readout->getLabel().isVisible());
        // The default of 6.3 lands on 6 because the slider moves in whole steps.
        EXPECT_EQ (parameters->getNodeValueTree (nodeId)[notches], juce::var (6.0));
        // One call for the reset and none for the discarded text.
        EXPECT_EQ (hookCalls, callsBefore + 1);

        // Not resettable: a double click changes nothing.
        readout->resettable = false;
        parameters->getNodeValueTree (nodeId).setProperty (notches, 9, nullptr);
        readout->mouseUp (mouseEvent (slider, { 10.0f, 10.0f }, 0, 1));
        readout->mouseUp (mouseEvent (slider, { 10.0f, 10.0f }, 0, 2));
        EXPECT_EQ (parameters->getNodeValueTree (nodeId)[notches], juce::var (9));
        EXPECT_EQ (hookCalls, callsBefore + 1);
    });
    // Flushed before the readout is destroyed, so posted work finds it still alive.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    onMessageThread ([&readout] { readout.reset(); });
}

TEST_F (QVXValueReadoutSliderTest, EveryDragStepCallsTheHookAndTheReleaseOpensNoEditor)
{
    onMessageThread ([this]
    {
        int hookCalls = 0;
        parameters->getNodeValueTree (nodeId).setProperty (notches, 8, nullptr);
        auto readout = makeNotchesReadout (&services, hookCalls);

        juce::Array<juce::var> written;
        struct Recorder : public juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override { values->add (tree[id]); }
            // A local struct cannot capture the array beside it, so it is given a pointer.
            juce::Array<juce::var>* values = nullptr;
        } writtenRecorder;
        writtenRecorder.values = &written;
        auto tree = parameters->getNodeValueTree (nodeId);
        // A ValueTree listener belongs to this one handle and not to the shared data. The handle
        // must therefore stay in scope during the drag and be the one the listener is removed
        // from.
        tree.addListener (&writtenRecorder);

        // The range covers 23 units, so moves of 10, 20 and 40 px are worth about 0.9, 1.8 and 3.7
        // units. In whole steps that takes 8 to around 9, 10 and 12.
        dragSlider (*readout, { 30.0f, 20.0f, 0.0f });   // up 40 px: 250 px span the whole range
        tree.removeListener (&writtenRecorder);

        EXPECT_GT (static_cast<int> (tree[notches]), 8);
        // At least two writes show that the value follows the drag and is not stored only at the
        // release.
        EXPECT_GE (written.size(), 2);
        // One hook call for each write, neither more nor fewer.
        EXPECT_EQ (hookCalls, written.size());
        EXPECT_FALSE (readout->getLabel().isVisible());
    });
}

TEST_F (QVXValueReadoutSliderTest, PropertyMenuOffersResetWhenResettableAndTheLockThatBracketsTheText)
{
    onMessageThread ([this]
    {
        int hookCalls = 0;
        parameters->getNodeValueTree (nodeId).setProperty (notches, 8, nullptr);
        auto readout = makeNotchesReadout (&services, hookCalls);

        struct Case { bool resettable; juce::StringArray items; };
        // Lock keeps id 2 when Reset is left out, so a choice means the same in both menus.
        for (const auto& c : { Case { false, { "2 Lock" } }, Case { true, { "1 Reset", "2 Lock" } } })
        {
            readout->resettable = c.resettable;
            EXPECT_EQ (itemTexts (readout->createPropertyMenu()), c.items);
        }

        // The choice is handed over directly, without opening a popup. The lock is kept in the
        // session under the node and property together.
        readout->handlePropertyMenuChoice (QVXValueReadoutSlider::lockItem);
        EXPECT_TRUE (session->isPropertyLocked (nodeId, notches));
        // Reset is still listed because the last case of the loop left the readout resettable.
        EXPECT_EQ (itemTexts (readout->createPropertyMenu()), (juce::StringArray { "1 Reset", "2 Unlock" }));

        struct Text { const char* suffix; const char* value; const char* shownSuffix; };
        // The brackets go round the suffix when there is one, and round the number only when there
        // is none.
        for (const auto t : { Text { "", "[8]", "" }, Text { "Notches", "8", "[Notches]" } })
        {
            readout->getLook().suffix = t.suffix;
            const auto texts = readout->getLook().getTexts (8.0f);
            EXPECT_EQ (texts.value, t.value);
            EXPECT_EQ (texts.suffix, t.shownSuffix);
        }
        // The property is still locked here. Only the display stops showing it.
        readout->getLook().checkLocks = false;
        EXPECT_EQ (readout->getLook().getTexts (8.0f).suffix, "Notches");

        readout->handlePropertyMenuChoice (QVXValueReadoutSlider::lockItem);
        EXPECT_FALSE (session->isPropertyLocked (nodeId, notches));
    });
}

TEST_F (QVXValueReadoutSliderTest, AReadoutWiderThanItsPlaceIsNarrowedWholeInsideIt)
{
    onMessageThread ([this]
    {
        int hookCalls = 0;
        // The widest count the range allows, two digits, so the brackets of the lock are what
        // makes the text too wide.
        parameters->getNodeValueTree (nodeId).setProperty (notches, 24, nullptr);
        auto readout = makeNotchesReadout (&services, hookCalls);
        const juce::Font& jumbo = QVXInterfaceDefines::Fonts::INTERTEXT_JUMBO;
        readout->getLook().font = jumbo;
        readout->setBounds (0, 0, 81, 42);   // the phaser's notch count

        // Locked, the two digits in brackets are wider than the readout at 40 points.
        struct Case { bool locked; juce::String shown; bool narrowed; };
        for (const auto& c : { Case { false, "24", false }, Case { true, "[24]", true } })
        {
            SCOPED_TRACE (c.shown);
            // The menu choice is a toggle, so it is sent only when the present state differs from
            // the wanted one.
            if (session->isPropertyLocked (nodeId, notches) != c.locked)
                readout->handlePropertyMenuChoice (QVXValueReadoutSlider::lockItem);

            juce::String drawn;
            // Looks at the glyphs as they are drawn instead of at pixels, which makes position,
            // scale and height checkable one by one.
            for (const auto& glyph : QVXGlyphRecorder::paintWithoutCaches (*readout, 1.0f))
            {
                drawn += static_cast<juce::juce_wchar> (glyph.code);
                EXPECT_TRUE (readout->getLocalBounds().toFloat().contains (glyph.ink)) << glyph.ink.toString() << " " << (int) glyph.code;
                // Both directions count: the locked text must be squeezed, and the text that fits
                // must keep its full width.
                EXPECT_EQ (glyph.font.getHorizontalScale() < 1.0f, c.narrowed);
                EXPECT_GE (glyph.font.getHorizontalScale(), QVXGraphicHelpers::minimumFittedHorizontalScale - 1.0e-3f);
                // Only the width may shrink. A smaller font would also fit but would change the
                // height.
                EXPECT_FLOAT_EQ (glyph.font.getHeight(), jumbo.getHeight());
            }
            // Joining the glyphs shows that no digit or bracket was dropped or replaced to save
            // room. It also fails if nothing was drawn, when the checks in the loop would not have
            // run.
            EXPECT_EQ (drawn, c.shown);
        }
    });
}

TEST_F (QVXValueReadoutSliderTest, RightClickShowsTheMenuOfItsBindingAnchoredAtTheClick)
{
    std::unique_ptr<QVXValueReadoutSlider> byProperty, byParameter;
    int hookCalls = 0;
    onMessageThread ([this, &byProperty, &byParameter, &hookCalls]
    {
        byProperty = makeNotchesReadout (&services, hookCalls);
        byParameter = std::make_unique<QVXValueReadoutSlider> (&services);
        byParameter->setBounds (0, 0, 60, 80);
        byParameter->setParameterID (feedback);
        for (auto* readout : { byProperty.get(), byParameter.get() })
        {
            readout->addToDesktop (0);
            readout->setVisible (true);
        }
    });

    struct Case { bool property; int flags; int anchors; };
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // Ctrl with the left button counts as a right click for the property binding but not for the
    // parameter binding. A plain left press opens no menu.
    for (const auto c : { Case { true, juce::ModifierKeys::rightButtonModifier, 1 }, Case { true, left | ctrl, 1 }, Case { true, left, 0 },
                          Case { false, juce::ModifierKeys::rightButtonModifier, 1 }, Case { false, left | ctrl, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "property " << c.property << " flags " << c.flags);
        onMessageThread ([&byProperty, &byParameter, c]
        {
            auto& readout = c.property ? *byProperty : *byParameter;
            // The readout has children of its own, so the anchor is found as the difference in
            // their number.
            const auto before = readout.getNumChildComponents();
            readout.mouseDown (mouseEvent (readout.getSlider(), { 12.0f, 14.0f }, c.flags));
            EXPECT_EQ (readout.getNumChildComponents() - before, c.anchors);
            if (c.anchors > 0)
            {
                // The newest child is the anchor, an empty component at the point of the click.
                EXPECT_EQ (readout.getChildComponent (readout.getNumChildComponents() - 1)->getBounds(), juce::Rectangle<int> (12, 14, 0, 0));
            }
            // Done for the cases without a menu as well. Together with the flush it clears the old
            // anchor before the next case counts the children.
            juce::PopupMenu::dismissAllActiveMenus();
        });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
    }
    // Components have to be destroyed on the message thread, and the hook counter is still alive
    // here.
    onMessageThread ([&byProperty, &byParameter] { byProperty.reset(); byParameter.reset(); });
}

TEST_F (QVXValueReadoutSliderTest, ParameterBindingDragsInsideOneGestureAndDoubleClickRestoresTheDefault)
{
    struct HostListener : public juce::AudioProcessorParameter::Listener
    {
        // Only the kind of event is kept, since this test is about order and number.
        void parameterValueChanged (int, float) override { events.add ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::StringArray events;
    };

    onMessageThread ([this]
    {
        auto* parameter = parameters->getParameterForID (feedback);
        parameter->setValue (0.5f);
        int hookCalls = 0;
        QVXValueReadoutSlider readout (&services);
        readout.setBounds (0, 0, 60, 80);
        readout.getSlider().onValueChange = [&hookCalls] { ++hookCalls; };
        readout.setParameterID (feedback);
        readout.addToDesktop (0);
        readout.setVisible (true);

        // Every parameter of the product is modulatable: the container lies over the readout, bound.
        EXPECT_EQ (readout.getModulationContainer().getParameter(), parameter);
        EXPECT_EQ (readout.getModulationContainer().getParentComponent(), &readout);
        EXPECT_EQ (readout.getName(), parameter->getName (256));
        // The slider works in mapped units, whereas setValue and getValue of the parameter use 0
        // to 1.
        EXPECT_FLOAT_EQ (static_cast<float> (readout.getSlider().getValue()), parameter->mappedValue.load());

        HostListener host;
        parameter->addListener (&host);
        dragSlider (readout, { 30.0f, 20.0f });
        EXPECT_GT (parameter->getValue(), 0.5f);
        // Stops here when there are fewer than a begin, one value and an end, because the lines
        // below index into the list.
        ASSERT_GE (host.events.size(), 3);
        EXPECT_EQ (host.events[0], "begin");
        EXPECT_EQ (host.events[host.events.size() - 1], "end");
        // The only "begin" stands at position 0, so a search from position 1 must come back with
        // -1.
        EXPECT_EQ (host.events.joinIntoString (" ").indexOf (1, "begin"), -1);   // exactly one gesture
        // All entries but the first and the last are values. A list of begin, value, value, end
        // would go with two hook calls.
        EXPECT_EQ (hookCalls, host.events.size() - 2);
        EXPECT_FALSE (readout.getLabel().isVisible());

        // A value from the parameter and a reset by double click leave the hook alone.
        const auto callsAfterDrag = hookCalls;
        parameter->setValue (0.2f);
        EXPECT_FLOAT_EQ (static_cast<float> (readout.getSlider().getValue()), parameter->mappedValue.load());
        // The first release opens the editor and the second closes it and resets, as with a
        // property. Here the reset goes through the parameter and must not reach the hook.
        readout.mouseUp (mouseEvent (readout.getSlider(), { 10.0f, 10.0f }, 0, 1));
        readout.mouseUp (mouseEvent (readout.getSlider(), { 10.0f, 10.0f }, 0, 2));
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
        EXPECT_EQ (hookCalls, callsAfterDrag);
        parameter->removeListener (&host);
    });
}

TEST_F (QVXValueReadoutSliderTest, TypedNotANumberKeepsTheBoundValue)
{
    // Every converter reads "nan" as not-a-number: neither the property nor the parameter may take it,
    // nor the range's end. Then a number is typed, to show the text reaches the binding.
    constexpr int modDepth = 3;
    // A parameter id of -1 selects the property binding. The number is typed after "nan" and must
    // lead to a value other than the starting one.
    struct Case { const char* what; int parameterId; const char* number; };
    const Case cases[] = {
        { "notches (default converter)", -1, "5" },
        { "Mod Depth (percent)", modDepth, "-40" },
        { "Feedback (percent of the range)", feedback, "20" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int hookCalls = 0;
        std::unique_ptr<QVXValueReadoutSlider> readout;
        // Reads the binding itself and not the slider, so a value that changed only on screen is
        // not mistaken for a stored one.
        const auto boundValue = [this, &c]
        {
            return c.parameterId < 0 ? static_cast<float> (parameters->getNodeValueTree (nodeId)[notches])
                                     : parameters->getParameterForID (c.parameterId)->getValue();
        };
        // Must be called on the message thread. It returns nothing, which is what allows an ASSERT
        // inside it.
        const auto type = [&readout] (const juce::String& text)
        {
            auto& label = readout->getLabel();
            readout->mouseUp (mouseEvent (readout->getSlider(), { 10.0f, 10.0f }, 0, 1));   // a single click opens the editor
            ASSERT_NE (label.getCurrentTextEditor(), nullptr);
            label.getCurrentTextEditor()->setText (text);
            label.hideEditor (false);
        };

        float before = 0.0f;
        onMessageThread ([&]
        {
            if (c.parameterId < 0)
            {
                parameters->getNodeValueTree (nodeId).setProperty (notches, 8, nullptr);
                readout = makeNotchesReadout (&services, hookCalls);
            }
            else
            {
                // Starts away from the ends of the range, so a "nan" taken as the minimum or
                // maximum would show up as a change.
                parameters->getParameterForID (c.parameterId)->setValue (0.7f);
                readout = std::make_unique<QVXValueReadoutSlider> (&services);
                readout->setBounds (0, 0, 60, 80);
                readout->getSlider().onValueChange = [&hookCalls] { ++hookCalls; };
                readout->setParameterID (c.parameterId);
            }
            readout->addToDesktop (0);   // the inline editor takes the keyboard focus
            readout->setVisible (true);
            before = boundValue();
            type ("nan");
        });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        onMessageThread ([&]
        {
            // Compared exactly, because the bound value must not be touched at all, not even by a
            // round trip through the slider.
            EXPECT_EQ (boundValue(), before);
            // Checked separately because not-a-number is unequal to everything, itself included,
            // and would hide in a comparison.
            EXPECT_FALSE (std::isnan (readout->getSlider().getValue()));
            EXPECT_EQ (hookCalls, 0);
            type (c.number);
        });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        onMessageThread ([&]
        {
            EXPECT_NE (boundValue(), before);
            // The counter was never reset, so this one call belongs to the number, and "nan" has
            // added none.
            EXPECT_EQ (hookCalls, 1);
            readout.reset();
        });
    }
}

TEST_F (QVXValueReadoutSliderTest, ATypedDecimalCommaSetsWhatThePointSets)
{
    constexpr int input = 0, center = 11;
    // The last text is what would be left if reading stopped at the comma: "37,9" would become
    // "37".
    struct Case { int parameterId; const char* withComma; const char* withPoint; const char* whole; };
    const Case cases[] = {
        { feedback, "0,5", "0.5", "0" }, { feedback, "37,9", "37.9", "37" },
        { center, "1,5 kHz", "1.5 kHz", "1 kHz" }, { input, "-3,5 dB", "-3.5 dB", "-3 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.withComma);
        std::unique_ptr<QVXValueReadoutSlider> readout;
        onMessageThread ([&]
        {
            readout = std::make_unique<QVXValueReadoutSlider> (&services);
            readout->setBounds (0, 0, 60, 80);
            readout->setParameterID (c.parameterId);
            readout->addToDesktop (0);   // the inline editor takes the keyboard focus
            readout->setVisible (true);
        });

        const auto typed = [&] (const char* text)
        {
            onMessageThread ([&]
            {
                // Each entry starts from 0.7. If typing had no effect, all three results would be
                // 0.7, and the check against the whole number would fail.
                parameters->getParameterForID (c.parameterId)->setValue (0.7f);
                auto& label = readout->getLabel();
                readout->mouseUp (mouseEvent (readout->getSlider(), { 10.0f, 10.0f }, 0, 1));   // a single click opens the editor
                ASSERT_NE (label.getCurrentTextEditor(), nullptr);
                label.getCurrentTextEditor()->setText (text);
                label.hideEditor (false);
            });
            // EXPECT, because this lambda returns a float and ASSERT could not leave it.
            EXPECT_TRUE (QVXTestMessageThread::get().flush());
            float value = 0.0f;
            // Read in a later turn than the typing, after the flush, so the entry has reached the
            // parameter.
            onMessageThread ([&] { value = parameters->getParameterForID (c.parameterId)->getValue(); });
            return value;
        };

        const auto withPoint = typed (c.withPoint);
        // Equality is exact: both spellings must be read as the same number, not as two close
        // ones.
        EXPECT_EQ (typed (c.withComma), withPoint);
        EXPECT_NE (typed (c.whole), withPoint);   // the fraction counts
        onMessageThread ([&] { readout.reset(); });
    }
}
