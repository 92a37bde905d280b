/*
 * Drives an XY pad control with synthetic mouse and wheel events and checks what reaches its
 * parameters, its geometry and its painted pixels. No window is needed: the pad's handlers are
 * called directly, with events built by the helpers here. Values are written to the parameters
 * first, then the pad is built on them, moved, and read back through the parameters or through a
 * listener that logs gesture and value calls in order. The pad code runs inside onMessageThread,
 * and many tests loop over a table of cases with the expected outcome beside each input. Pixel
 * positions assume the 200 x 200 pad and centred handle that makePad sets up.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/controls/QVXXYPad.h"
#include "framework/ui/controls/QVXXYPadHelpers.h"
#include "tests/controls/QVXControlsFixture.h"

#include <functional>

namespace
{
constexpr int dryWet = 2;      // 0..1
constexpr int randomize = 5;   // 0..1
// Normalised values of this parameter are thirds: steps 0, 1, 2 and 3 stand at 0, 1/3, 2/3 and 1,
// which is why the expectations below mix both scales.
constexpr int shape = 6;       // 0..3 in steps of 1 (its default mapping)

// Builds an event whose press position and press time equal its current ones and whose dragged
// flag is false. A drag event therefore carries no distance from the press, so a relative drag can
// only work from what the pad stored in mouseDown. The flags are raw modifier bits; a release
// passes none.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, int flags = 0, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (flags), 1.0f, 0.0f, 0.0f,
             0.0f, 0.0f, &component, &component, now, position, now, clicks, false };
}

// The reversed flag leaves deltaY as given. Turning the direction round is the pad's job, which
// the wheel test checks with the same delta in both settings.
juce::MouseWheelDetails wheel (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

/** What the host hears from one parameter. */
struct HostListener : public juce::AudioProcessorParameter::Listener
{
    // The qualified call registers with the JUCE base class, the interface a host listens on. The
    // object registers its own address, so it must not be copied or moved, and the parameter must
    // outlive it; the destructor takes it off the list again.
    explicit HostListener (QVXParameter* p) : parameter (p) { parameter->juce::AudioProcessorParameter::addListener (this); }
    ~HostListener() override { parameter->juce::AudioProcessorParameter::removeListener (this); }
    void parameterValueChanged (int, float) override { events.add ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    QVXParameter* parameter;
    // Calls in order of arrival. Tests compare the whole sequence, so an extra, missing or
    // misplaced gesture call fails even if the final value is right.
    juce::StringArray events;
};

// Both are plain enum values, so left | ctrl gives the int that mouseEvent takes as flags.
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
} // namespace

class QVXXYPadTest : public QVXControlsFixture
{
protected:
    QVXParameter* parameter (int index) { return parameters->getParameterForID (index); }

    /** A 200 x 200 pad on dry/wet (X) and randomize (Y), both at 0.5, optionally shape as Z. */
    std::unique_ptr<QVXXYPad> makePad (bool withZ = false)
    {
        // With X and Y at 0.5 the handle's centre is at (100, 100), which the presses below rely
        // on. Shape is not reset here, so a test that reads Z has to set it itself.
        parameter (dryWet)->setValue (0.5f);
        parameter (randomize)->setValue (0.5f);
        auto pad = std::make_unique<QVXXYPad> (&services);
        pad->setBounds (0, 0, 200, 200);
        pad->setParameters (parameter (dryWet), parameter (randomize), withZ ? parameter (shape) : nullptr);
        return pad;
    }
};

TEST_F (QVXXYPadTest, CircularMappingAndItsInverseRoundTripOverAGrid)
{
    onMessageThread ([this]
    {
        auto pad = makePad();
        pad->circular = true;
        // JUCE calls resized() by itself only when the size changes. The circular flag is set
        // after makePad has fixed the bounds, so the call is made by hand.
        pad->resized();
        // Half the pad's width less an 11 px inset leaves a usable radius of 89 px.
        const auto radius = 100.0f - 11.0f;

        for (int i = 0; i <= 10; ++i)
        {
            // The grid includes the corners of the value square, such as (1, 1), which must still
            // land inside the disc.
            for (int j = 0; j <= 10; ++j)
            {
                const auto a = static_cast<float> (i) / 10.0f, b = static_cast<float> (j) / 10.0f;
                const auto point = pad->getXYFromMappedValuesCircular (a, b);
                EXPECT_LE (point.getDistanceFrom ({ 100.0f, 100.0f }), radius + 1.0e-3f) << a << " " << b;
                // At the corners the inverse subtracts nearly equal floats: a few 1e-4 stay (0.05 px).
                const auto back = pad->getMappedValuesFromXYCircular (point.x, point.y);
                EXPECT_NEAR (back.first, a, 3.0e-4f) << a << " " << b;
                EXPECT_NEAR (back.second, b, 3.0e-4f) << a << " " << b;
            }
        }

        // Outside the disc a point counts as its projection onto the rim; up is the Y maximum.
        const auto right = pad->getMappedValuesFromXYCircular (100.0f + 3.0f * radius, 100.0f);
        EXPECT_NEAR (right.first, 1.0f, 1.0e-4f);
        EXPECT_NEAR (right.second, 0.5f, 1.0e-4f);
        const auto top = pad->getMappedValuesFromXYCircular (100.0f, 0.0f);
        EXPECT_NEAR (top.second, 1.0f, 1.0e-4f);

        // A radius below one pixel keeps the present values, so a click changes nothing.
        pad->setBounds (0, 0, 20, 20);
        // 0.3 differs from the centre value, so a fallback to 0.5 instead of the present value
        // would show.
        parameter (dryWet)->setValue (0.3f);
        const auto kept = pad->getMappedValuesFromXYCircular (2.0f, 2.0f);
        EXPECT_FLOAT_EQ (kept.first, parameter (dryWet)->mappedValue.load());
        EXPECT_FLOAT_EQ (kept.second, 0.5f);
        HostListener host (parameter (dryWet));
        pad->mouseDown (mouseEvent (*pad, { 1.0f, 1.0f }, left));
        EXPECT_TRUE (host.events.isEmpty());
    });
}

TEST_F (QVXXYPadTest, LinearMappingsClampToTheRangesAndSnapToTheParametersMapping)
{
    onMessageThread ([this]
    {
        auto pad = makePad();
        struct Position { float value; float x; float y; };
        // The 200 px span -0.05 to 1.05, so 0.5 lies at 0.55 / 1.1 x 200 = 100. Values beyond that
        // span, such as 7 or -3, stop at the pad's edge. Y runs downwards in pixels, so its
        // results mirror those of X.
        for (const auto c : { Position { -0.05f, 0.0f, 200.0f }, Position { 1.05f, 200.0f, 0.0f }, Position { 0.5f, 100.0f, 100.0f },
                              Position { 7.0f, 200.0f, 0.0f }, Position { -3.0f, 0.0f, 200.0f } })
        {
            EXPECT_NEAR (pad->getXFromMappedValue (c.value), c.x, 1.0e-3f) << c.value;
            EXPECT_NEAR (pad->getYFromMappedValue (c.value), c.y, 1.0e-3f) << c.value;
        }

        // The pad's margins lie outside the parameters' 0..1: they clamp to the parameter's range.
        struct Value { float pixel; float x; float y; };
        // Pixel 0 stands for -0.05 on X and 1.05 on Y, which clamp to 0 and 1. Pixel -40, outside
        // the pad, ends at the same limits.
        for (const auto c : { Value { 0.0f, 0.0f, 1.0f }, Value { 200.0f, 1.0f, 0.0f }, Value { 100.0f, 0.5f, 0.5f }, Value { -40.0f, 0.0f, 1.0f } })
        {
            EXPECT_NEAR (pad->getMappedValueFromX (c.pixel), c.x, 1.0e-5f) << c.pixel;
            EXPECT_NEAR (pad->getMappedValueFromY (c.pixel), c.y, 1.0e-5f) << c.pixel;
        }

        // A stepped mapping snaps to its steps.
        parameter (shape)->setValue (0.0f);
        pad->setParameters (parameter (shape), nullptr);
        pad->setXRange (0.0f, 3.0f);
        struct Step { float pixel; float value; };
        // Over a range of exactly 0 to 3, pixel 90 is 1.35 and rounds down to 1, while pixel 110
        // is 1.65 and rounds up to 2. The result has to be exactly the step, hence no tolerance.
        for (const auto c : { Step { 0.0f, 0.0f }, Step { 90.0f, 1.0f }, Step { 110.0f, 2.0f }, Step { 199.0f, 3.0f } })
            EXPECT_EQ (pad->getMappedValueFromX (c.pixel), c.value) << c.pixel;

        // With only X the handle rides the middle line; with neither it sits in the centre.
        EXPECT_EQ (pad->getHandleBounds().getCentreY(), 100.0f);
        pad->setParameters (nullptr, nullptr);
        EXPECT_EQ (pad->getHandleBounds().getCentre(), juce::Point<float> (100.0f, 100.0f));
    });
}

TEST_F (QVXXYPadTest, AWriteOpensOneGestureOnlyWhenTheSnappedValueChanges)
{
    onMessageThread ([this]
    {
        parameter (shape)->setValue (1.0f / 3.0f);   // shape 1
        struct Case { float mapped; bool writes; float normalised; };
        // The cases run in order on one parameter, each starting from the value the last one left.
        // 1.2 snaps to the present 1 and writes nothing, 1.6 snaps to 2, 9 clamps to 3, and the
        // final 3 is then no change. Reordering them alters which ones write.
        for (const auto c : { Case { 1.0f, false, 1.0f / 3.0f }, Case { 1.2f, false, 1.0f / 3.0f }, Case { 1.6f, true, 2.0f / 3.0f },
                              Case { 9.0f, true, 1.0f }, Case { 3.0f, false, 1.0f } })
        {
            SCOPED_TRACE (c.mapped);
            HostListener host (parameter (shape));
            QVXXYPadHelpers::setParameterMappedValue (parameter (shape), c.mapped);
            EXPECT_EQ (host.events, c.writes ? (juce::StringArray { "begin", "value", "end" }) : juce::StringArray());
            EXPECT_NEAR (parameter (shape)->getValue(), c.normalised, 1.0e-6f);
        }

        HostListener host (parameter (dryWet));
        // The listener is already attached here, yet the log must still be empty two lines on: a
        // bare setValue does not notify listeners. That is why tests can set up values with it at
        // any point.
        parameter (dryWet)->setValue (0.25f);
        QVXXYPadHelpers::setParameterNormValue (parameter (dryWet), 0.25f);
        EXPECT_TRUE (host.events.isEmpty());
        QVXXYPadHelpers::setParameterNormValue (parameter (dryWet), 1.7f);   // clamped to 1
        EXPECT_EQ (host.events, (juce::StringArray { "begin", "value", "end" }));
        EXPECT_EQ (parameter (dryWet)->getValue(), 1.0f);
        // A null parameter must be accepted, since an axis of the pad can be unassigned.
        QVXXYPadHelpers::setParameterNormValue (nullptr, 0.5f);
    });
}

TEST_F (QVXXYPadTest, PressJumpsOutsideTheHandleAndDragsRelatively)
{
    onMessageThread ([this]
    {
        auto pad = makePad();
        HostListener xHost (parameter (dryWet));

        // On the handle: no jump.
        pad->mouseDown (mouseEvent (*pad, { 103.0f, 97.0f }, left));
        EXPECT_TRUE (xHost.events.isEmpty());
        EXPECT_TRUE (pad->isDragging());
        // The handle keeps its offset to the mouse: 22 px right and up move both by 22 / 200 x 1.1.
        pad->mouseDrag (mouseEvent (*pad, { 125.0f, 75.0f }, left));
        EXPECT_NEAR (parameter (dryWet)->getValue(), 0.5f + 0.121f, 1.0e-4f);
        EXPECT_NEAR (parameter (randomize)->getValue(), 0.5f + 0.121f, 1.0e-4f);
        // The mouse is at 125, and less the 3 px offset from the press the handle's centre is at
        // 122.
        EXPECT_NEAR (pad->getHandleBounds().getCentreX(), 122.0f, 1.0e-3f);
        pad->mouseUp (mouseEvent (*pad, { 125.0f, 75.0f }));
        EXPECT_FALSE (pad->isDragging());

        // Outside: the values jump to the press position.
        pad->mouseDown (mouseEvent (*pad, { 20.0f, 180.0f }, left));
        // 20 px from the left is 20 / 200 x 1.1 - 0.05 = 0.06. For Y the same 20 px count from the
        // bottom.
        EXPECT_NEAR (parameter (dryWet)->getValue(), 0.06f, 1.0e-4f);
        EXPECT_NEAR (parameter (randomize)->getValue(), 0.06f, 1.0e-4f);
        pad->mouseUp (mouseEvent (*pad, { 20.0f, 180.0f }));

        // Without jump on click a press outside does nothing, and neither does the drag after it.
        pad->jumpOnClick = false;
        // The handle is still at (20, 180) from the jump before, so this press in the opposite
        // corner is well outside it.
        pad->mouseDown (mouseEvent (*pad, { 180.0f, 20.0f }, left));
        pad->mouseDrag (mouseEvent (*pad, { 190.0f, 10.0f }, left));
        EXPECT_FALSE (pad->isDragging());
        EXPECT_NEAR (parameter (dryWet)->getValue(), 0.06f, 1.0e-4f);
    });
}

TEST_F (QVXXYPadTest, APressAndItsDragAreOneHostGesturePerParameterTheyChange)
{
    // As a knob's drag is: a host records one touch per drag, and an LV2 host hears of one change.
    onMessageThread ([this]
    {
        auto pad = makePad();
        // Reads the handle's position when called, not when the table is built, because the cases
        // share one pad and each drag leaves the handle somewhere else.
        const auto handle = [&pad] { return pad->getHandleBounds().getCentre(); };
        // Two drag steps give two values inside one begin and end pair. An axis that does not
        // change must not open a gesture at all, so its list is empty.
        const juce::StringArray oneGesture { "begin", "value", "value", "end" };
        struct Case
        {
            const char* name;
            std::function<juce::Point<float>()> press;
            juce::Point<float> move;                 // twice, from the press
            juce::StringArray x, y;
        };
        const Case cases[] {
            { "a diagonal drag from the handle", handle, { 10.0f, -10.0f }, oneGesture, oneGesture },
            { "a level drag from the handle", handle, { 10.0f, 0.0f }, oneGesture, {} },
            { "a press beside the handle jumps, and its drag goes on", [] { return juce::Point<float> (20.0f, 180.0f); },
              { 0.0f, -10.0f }, { "begin", "value", "end" }, { "begin", "value", "value", "value", "end" } },
            { "a click on the handle", handle, {}, {}, {} },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // New listeners for each case start with empty logs, so events from an earlier case
            // cannot leak in.
            HostListener xHost (parameter (dryWet)), yHost (parameter (randomize));
            const auto at = c.press();
            pad->mouseDown (mouseEvent (*pad, at, left));
            // A zero move stands for a plain click, so no drag event is sent between press and
            // release.
            if (! c.move.isOrigin())
                for (const auto step : { 1.0f, 2.0f })
                    pad->mouseDrag (mouseEvent (*pad, at + c.move * step, left));
            // Checked before mouseUp, since a gesture closed and reopened during the drag would
            // otherwise show only as a longer sequence at the end.
            EXPECT_FALSE (xHost.events.contains ("end") || yHost.events.contains ("end")) << "a gesture ended before the release";
            pad->mouseUp (mouseEvent (*pad, at + c.move * 2.0f));
            EXPECT_EQ (xHost.events.joinIntoString (" "), c.x.joinIntoString (" "));
            EXPECT_EQ (yHost.events.joinIntoString (" "), c.y.joinIntoString (" "));
        }
    });
}

TEST_F (QVXXYPadTest, CtrlReAnchorsTheDragOnTheThirdAxisWithoutAJump)
{
    onMessageThread ([this]
    {
        auto pad = makePad (true);
        parameter (shape)->setValue (0.0f);
        pad->mouseDown (mouseEvent (*pad, { 100.0f, 100.0f }, left));
        pad->mouseDrag (mouseEvent (*pad, { 100.0f, 80.0f }, left));
        const auto y = parameter (randomize)->getValue();
        // 20 px up is 20 / 200 x 1.1 = 0.11.
        EXPECT_NEAR (y, 0.5f + 0.11f, 1.0e-4f);

        // Ctrl pressed midway: Z starts from here, Y stays where it was.
        pad->mouseDrag (mouseEvent (*pad, { 100.0f, 80.0f }, left | ctrl));
        EXPECT_TRUE (pad->isInZMode());
        EXPECT_EQ (parameter (shape)->getValue(), 0.0f);
        pad->mouseDrag (mouseEvent (*pad, { 100.0f, 13.0f }, left | ctrl));   // up by 67 px: a third of 200 px
        // 67 / 200 x 3 is 1.005, just past the first step, and snapping makes it exactly 1, a
        // third of the normalised range.
        EXPECT_NEAR (parameter (shape)->getValue(), 1.0f / 3.0f, 1.0e-6f);
        EXPECT_EQ (parameter (randomize)->getValue(), y);

        // Ctrl released: Y takes over again from this point.
        pad->mouseDrag (mouseEvent (*pad, { 100.0f, 13.0f }, left));
        EXPECT_FALSE (pad->isInZMode());
        EXPECT_EQ (parameter (randomize)->getValue(), y);
        pad->mouseUp (mouseEvent (*pad, { 100.0f, 13.0f }));

        // A circular drag is absolute.
        pad->circular = true;
        pad->resized();
        pad->mouseDown (mouseEvent (*pad, { 100.0f, 100.0f }, left));
        // The target comes from the pad's own forward mapping, so dragging to it has to give back
        // 0.8 and 0.3 wherever the press was.
        const auto target = pad->getXYFromMappedValuesCircular (0.8f, 0.3f);
        pad->mouseDrag (mouseEvent (*pad, target, left));
        EXPECT_NEAR (parameter (dryWet)->getValue(), 0.8f, 1.0e-3f);
        EXPECT_NEAR (parameter (randomize)->getValue(), 0.3f, 1.0e-3f);
    });
}

TEST_F (QVXXYPadTest, WheelMovesZOverTheHandleElseYElseX)
{
    // The field moved holds the parameter index expected to change, or -1 for none; expected is
    // its normalised value afterwards and is not read for -1.
    struct Case { bool z; bool y; bool circular; bool dragging; juce::Point<float> at; float delta; bool reversed; int moved; float expected; };
    const juce::Point<float> handle (100.0f, 100.0f), elsewhere (20.0f, 30.0f);
    // Half the wheel delta is added as a share of the range: 0.2 takes 0.5 to 0.6, or to 0.4 if
    // reversed, and -0.4 takes it to 0.3. With Z assigned, a wheel move away from the handle
    // changes nothing, so Y does not step in. A drag in progress also blocks the wheel.
    const Case cases[] = {
        { true, true, false, false, handle, 0.8f, false, shape, 1.0f / 3.0f },   // 0.4 of 0..3 snaps to 1
        { true, true, false, false, elsewhere, 0.8f, false, -1, 0.0f },
        { false, true, false, false, elsewhere, 0.2f, false, randomize, 0.6f },
        { false, true, false, false, elsewhere, 0.2f, true, randomize, 0.4f },
        { false, false, false, false, elsewhere, -0.4f, false, dryWet, 0.3f },
        { false, true, true, false, elsewhere, 0.2f, false, -1, 0.0f },
        { false, true, false, true, elsewhere, 0.2f, false, -1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "z " << c.z << " y " << c.y << " circular " << c.circular << " dragging " << c.dragging);
        onMessageThread ([this, c, handle]
        {
            auto pad = makePad();
            // The cases share the fixture's parameters, and makePad resets only X and Y, so Z has
            // to go back to 0 here.
            parameter (shape)->setValue (0.0f);
            pad->setParameters (parameter (dryWet), c.y ? parameter (randomize) : nullptr, c.z ? parameter (shape) : nullptr);
            pad->circular = c.circular;
            if (c.dragging)
                pad->mouseDown (mouseEvent (*pad, handle, left));
            // Taken after the optional press, so that only the effect of the wheel is compared.
            const float before[] = { parameter (dryWet)->getValue(), parameter (randomize)->getValue(), parameter (shape)->getValue() };

            pad->mouseWheelMove (mouseEvent (*pad, c.at), wheel (c.delta, c.reversed));
            EXPECT_EQ (pad->isWheelActive(), c.moved >= 0);
            const int indices[] = { dryWet, randomize, shape };
            for (int i = 0; i < 3; ++i)
            {
                if (indices[i] == c.moved)
                    EXPECT_NEAR (parameter (indices[i])->getValue(), c.expected, 1.0e-5f);
                else
                    EXPECT_EQ (parameter (indices[i])->getValue(), before[i]) << indices[i];
            }
        });
    }
}

TEST_F (QVXXYPadTest, HitTestFollowsTheHandleTheShapeAndTheFlags)
{
    struct Case { bool circular; bool jump; bool touched; bool wheelActive; int x; int y; bool hit; };
    const Case cases[] = {
        { false, false, false, false, 100, 100, true },    // on the handle
        { false, false, false, false, 111, 111, true },    // on its one-pixel rim
        { false, false, false, false, 20, 20, false },
        { false, true, false, false, 20, 20, true },
        { false, false, true, false, 20, 20, true },
        { false, false, false, true, 20, 20, true },
        { true, true, false, false, 20, 20, false },
        { true, false, false, false, 100, 100, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << "," << c.y << " circular " << c.circular << " jump " << c.jump);
        onMessageThread ([this, c]
        {
            auto pad = makePad();
            pad->circular = c.circular;
            pad->resized();
            pad->jumpOnClick = c.jump;
            pad->showHandleOnlyWhileTouched = c.touched;
            if (c.wheelActive)
                pad->mouseWheelMove (mouseEvent (*pad, { 20.0f, 20.0f }), wheel (0.1f));
            EXPECT_EQ (pad->hitTest (c.x, c.y), c.hit);
        });
    }
}

TEST_F (QVXXYPadTest, DoubleClickRestoresXAndYButNotZ)
{
    onMessageThread ([this]
    {
        auto pad = makePad (true);
        parameter (dryWet)->setValue (0.1f);
        parameter (randomize)->setValue (0.9f);
        // Z is set to its maximum, and the double click must leave it there, exactly.
        parameter (shape)->setValue (1.0f);
        pad->mouseDoubleClick (mouseEvent (*pad, { 100.0f, 100.0f }, left, 2));
        EXPECT_FLOAT_EQ (parameter (dryWet)->getValue(), parameter (dryWet)->getDefaultValue());
        EXPECT_FLOAT_EQ (parameter (randomize)->getValue(), parameter (randomize)->getDefaultValue());
        EXPECT_EQ (parameter (shape)->getValue(), 1.0f);
    });
}

TEST_F (QVXXYPadTest, ValueTabIsDrawnWhileActiveAtTheRightEdgeOnlyWithXAndALabelWidth)
{
    struct Case { bool x; float labelWidth; bool pressed; bool tab; };
    // The first case is the one where all conditions hold; each of the others drops a single one:
    // the press, the X parameter or the label width.
    for (const auto c : { Case { true, 58.0f, true, true }, Case { true, 58.0f, false, false }, Case { false, 58.0f, true, false },
                          Case { true, 0.0f, true, false } })
    {
        SCOPED_TRACE (testing::Message() << "x " << c.x << " width " << c.labelWidth << " pressed " << c.pressed);
        onMessageThread ([this, c]
        {
            auto pad = makePad();
            pad->setParameters (c.x ? parameter (dryWet) : nullptr, parameter (randomize));
            pad->labelWidth = c.labelWidth;
            if (c.pressed)
                pad->mouseDown (mouseEvent (*pad, { 100.0f, 100.0f }, left));

            // The image starts out fully transparent, so a pixel has the tab's colour only if the
            // pad painted it.
            juce::Image image (juce::Image::ARGB, 200, 200, true);
            {
                juce::Graphics g (image);
                pad->paintEntireComponent (g, false);
            }
            const auto tabColour = QVXInterfaceDefines::Colors::MONO_100;
            // Inside the tab's square right end, and above the text line; the left end is rounded.
            EXPECT_EQ (image.getPixelAt (198, 13) == tabColour, c.tab);
            EXPECT_NE (image.getPixelAt (200 - 58, 12), tabColour);
            EXPECT_FALSE (image.getPixelAt (198, 40) == tabColour);
        });
    }
}
