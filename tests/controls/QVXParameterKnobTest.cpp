/*
 * Drives a parameter knob inside its container with made-up pointer events and checks what reaches
 * the parameter, the host gestures and the layout. Values travel both ways: a drag, reset or wheel
 * step writes to the bound parameter within a gesture, and a parameter change moves the knob
 * unless a button is held. The knob works in mapped units such as hertz, while the parameter's
 * getValue is normalised to 0 to 1, so the tests compare each side in its own scale. The later
 * tests step one container through the knob styles and check that each builds its own layer group
 * and keeps the binding.
 */
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXRotaryKnobLooks.h"
#include "framework/ui/controls/QVXSliderLooks.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/controls/QVXKnobTestSupport.h"

using namespace QVXKnobTestSupport;

namespace
{
    constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
    constexpr int inputGain = 0, modRate = 4, centreFrequency = 11;
} // namespace

using QVXParameterKnobTest = QVXControlsFixture;

// Ten steps of 18.5 pixels make 185 pixels, the full range, so each step must add 0.1 to the
// normalised value. The whole drag must reach the host as a single begin and end.
TEST_F (QVXParameterKnobTest, AFullSensitivityDragSweepsTheNormalisedRangeEvenlyInOneGesture)
{
    // Linear decibels, and the two custom frequency curves: the normalised value follows the fraction
    // dragged, whatever the mapping's shape. Vertical styles drag upwards, horizontal ones rightwards.
    struct Case { int parameter; QVXParameterKnobStyle style; bool horizontal; };
    for (auto c : { Case { inputGain, RotaryGear, false }, Case { centreFrequency, RotaryMacroSmall, false },
                    Case { modRate, SliderHorizontalLarge, true }, Case { inputGain, SliderVerticalSmall, false } })
    {
        // Packs parameter and style into one number for the failure message: parameter 4 with
        // style s gives 400 + s.
        SCOPED_TRACE (c.parameter * 100 + (int) c.style);
        onMessageThread ([&]
        {
            auto& parameter = *parameters->getParameterForID (c.parameter);
            parameter.setCurrentMappingSkipModel (0);   // the rate in hertz, not its tempo divisions
            // Starts at the bottom of the range before the knob is bound, so that step n can be
            // compared directly with n x 0.1.
            parameter.setValueIgnoringListener (0.0f, nullptr);
            QVXKnobContainer container (&services);
            container.setKnobStyle (c.style);
            container.setParameterID (c.parameter);
            auto& knob = container.getKnob();
            // No real button is down in a test, so the knob is told that it is held; the pointer
            // events alone do not change the state of the mouse.
            knob.isHeldByPointer = [] (const QVXParameterKnob&) { return true; };
            GestureCounter gestures (parameter);

            const juce::Point<float> start (20.0f, 20.0f);
            knob.mouseDown (pointerEvent (knob, start, leftButton, start));
            for (int step = 1; step <= 10; ++step)
            {
                const auto pixels = 18.5f * (float) step;
                // Each position is measured from the start, not from the last step, so rounding
                // does not add up. Screen y grows downwards, which is why an upward drag
                // subtracts.
                const auto at = c.horizontal ? start.translated (pixels, 0.0f) : start.translated (0.0f, -pixels);
                knob.mouseDrag (pointerEvent (knob, at, leftButton, start));
                EXPECT_NEAR (parameter.getValue(), 0.1f * (float) step, 1.0e-3f) << "step " << step;
            }
            // The hold ends before mouseUp is delivered, so the knob handles the release as a
            // release.
            knob.isHeldByPointer = nullptr;
            knob.mouseUp (pointerEvent (knob, start, 0, start));

            EXPECT_EQ (gestures.begins, 1);
            EXPECT_EQ (gestures.ends, 1);
            EXPECT_FALSE (gestures.heard.empty());   // the host heard the values
            EXPECT_NEAR (parameter.getValue(), 1.0f, 1.0e-6f);
        });
    }
}

// The parameter may change under a held knob, but the knob must not jump away from the pointer. It
// catches up on release and follows at once afterwards.
TEST_F (QVXParameterKnobTest, AutomationWaitsWhileAButtonIsHeldAndShowsAfterRelease)
{
    onMessageThread ([this]
    {
        auto& parameter = *parameters->getParameterForID (inputGain);
        QVXKnobContainer container (&services);
        container.setParameterID (inputGain);
        auto& knob = container.getKnob();
        auto held = true;
        // Captures the flag by reference, so changing it below is enough to release the knob.
        knob.isHeldByPointer = [&held] (const QVXParameterKnob&) { return held; };

        const juce::Point<float> start (20.0f, 20.0f);
        knob.mouseDown (pointerEvent (knob, start, leftButton, start));
        // Read after the press, so the comparison covers the automation and not whatever the press
        // itself did.
        const auto valueWhileHeld = knob.getValue();
        parameter.setValueIgnoringListener (0.9f, nullptr);   // host automation
        EXPECT_EQ (knob.getValue(), valueWhileHeld);

        // Has to change before mouseUp, since the knob may take up the waiting value only once it
        // no longer counts as held.
        held = false;
        knob.mouseUp (pointerEvent (knob, start, 0, start));
        // Compared with mappedValue, because the knob shows the parameter's mapped units and not
        // the normalised 0.9.
        EXPECT_NEAR (knob.getValue(), parameter.mappedValue.load(), 1.0e-4);

        parameter.setValueIgnoringListener (0.25f, nullptr);
        EXPECT_NEAR (knob.getValue(), parameter.mappedValue.load(), 1.0e-4);
    });
}

// One bound knob is switched from hertz to tempo divisions, then reset by double-click, by
// Alt-click and moved by the wheel. The gesture counts build up through the test: 1, 2, then 3.
TEST_F (QVXParameterKnobTest, AMappingSwitchChangesRangeAndDefaultAtOnceAndResetsFormOneGestureEach)
{
    onMessageThread ([this]
    {
        auto& parameter = *parameters->getParameterForID (modRate);
        parameter.setCurrentMappingSkipModel (0);
        QVXKnobContainer container (&services);
        container.setParameterID (modRate);
        auto& knob = container.getKnob();
        EXPECT_NEAR (knob.getMinimum(), 0.01, 1.0e-6);
        EXPECT_NEAR (knob.getMaximum(), 20.0, 1.0e-6);

        // Switched while the knob is bound, so its range, 0.01 to 20 before and 0 to 27 after, and
        // its default must follow without binding it again.
        parameter.setCurrentMappingSkipModel (1);   // hertz to a tempo division
        EXPECT_NEAR (knob.getMinimum(), 0.0, 1.0e-6);
        EXPECT_NEAR (knob.getMaximum(), 27.0, 1.0e-6);
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), 7.0, 1.0e-6);

        GestureCounter gestures (parameter);
        // Moves the knob off the default so that the reset has something to do. The count of one
        // below shows that this call opens no gesture of its own.
        knob.setValue (20.0, juce::sendNotificationSync);
        knob.mouseDoubleClick (pointerEvent (knob, { 10.0f, 10.0f }, leftButton, { 10.0f, 10.0f }, 2));
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        // The knob's 7 is a division number, so it goes through the current mapping's range before
        // being compared with the normalised value.
        EXPECT_NEAR (parameter.getValue(), parameter.getCurrentMapping().range.convertTo0to1 (7.0), 1.0e-5);

        // Alt-click returns to the default as well, and a wheel step is a gesture of its own.
        knob.setValue (1.0, juce::sendNotificationSync);
        knob.mouseDown (pointerEvent (knob, { 10.0f, 10.0f }, leftButton | juce::ModifierKeys::altModifier, { 10.0f, 10.0f }));
        knob.mouseUp (pointerEvent (knob, { 10.0f, 10.0f }, juce::ModifierKeys::altModifier, { 10.0f, 10.0f }));
        EXPECT_NEAR (knob.getValue(), 7.0, 1.0e-6);
        EXPECT_EQ (gestures.begins, 2);

        // A vertical movement of 0.1, neither reversed, smooth nor inertial.
        juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
        knob.mouseWheelMove (pointerEvent (knob, { 10.0f, 10.0f }, 0), wheel);
        EXPECT_EQ (gestures.begins, 3);
        EXPECT_EQ (gestures.ends, 3);
        // Divisions are whole steps, so even a small wheel movement must travel at least one, or
        // the knob would snap back to 7. The direction is left open by taking the absolute
        // difference.
        EXPECT_GE (std::abs (knob.getValue() - 7.0), 1.0);
    });
}

// Without a parameter id the knob is still a working slider: 40 pixels upwards raise it above its
// minimum, while the parameter's value and gesture count stay as they were.
TEST_F (QVXParameterKnobTest, AnUnboundKnobMovesWithoutWritingOrOpeningAGesture)
{
    onMessageThread ([this]
    {
        auto& parameter = *parameters->getParameterForID (inputGain);
        GestureCounter gestures (parameter);
        QVXKnobContainer container (&services);
        auto& knob = container.getKnob();
        const auto before = parameter.getValue();
        knob.mouseDown (pointerEvent (knob, { 20.0f, 40.0f }, leftButton, { 20.0f, 40.0f }));
        knob.mouseDrag (pointerEvent (knob, { 20.0f, 0.0f }, leftButton, { 20.0f, 40.0f }));
        knob.mouseUp (pointerEvent (knob, { 20.0f, 0.0f }, 0, { 20.0f, 40.0f }));
        EXPECT_GT (knob.getValue(), knob.getMinimum());
        EXPECT_EQ (parameter.getValue(), before);
        EXPECT_EQ (gestures.begins, 0);
    });
}

TEST_F (QVXParameterKnobTest, TheContainerSetsUpItsKnobWithoutATextBoxYetWithEditableText)
{
    onMessageThread ([this]
    {
        QVXKnobContainer container (&services);
        const auto& knob = container.getKnob();
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // Text entry stays enabled although no box is shown, because JUCE keeps the editable flag
        // apart from the box position and size.
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxWidth(), 0);
        EXPECT_EQ (knob.getTextBoxHeight(), 0);
        // A press must not move the value to the pointer; drags are relative to where they begin.
        EXPECT_FALSE (knob.getSliderSnapsToMousePosition());
        EXPECT_FALSE (knob.getVelocityBasedMode());
        EXPECT_TRUE (knob.getVelocityModeIsSwappable());
        const auto rotary = knob.getRotaryParameters();
        // These are 1.25 pi and 2.75 pi, a sweep of 1.5 pi or 270 degrees, the same angles the
        // modulation rings are tested with.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269908f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.6393795f);
        EXPECT_TRUE (rotary.stopAtEnd);
    });
}

//==============================================================================
TEST_F (QVXParameterKnobTest, EveryStyleBuildsItsGroupWithItsDragTypeGeometryAndLabelAnswers)
{
    using Group = QVXKnobLayerGroupBase;
    const auto h = juce::Slider::LinearHorizontal, v = juce::Slider::LinearVertical;
    // One style's expected setup. The size belongs to the container, and the knob rectangle is
    // placed within it.
    struct Row
    {
        QVXParameterKnobStyle style;
        std::function<bool (Group*)> isExpectedGroup;
        juce::Slider::SliderStyle drag;
        bool buffer;
        juce::Rectangle<int> size, knob;
        float labelWidth;
        int labelY, justification, layout;
        size_t layers;
    };
    // Builds a type check from a null pointer that is used only for its type. The inner lambda
    // needs no capture, because decltype does not evaluate the argument.
    const auto is = [] (auto* typed) { return [] (Group* g) { return dynamic_cast<decltype (typed)> (g) != nullptr; }; };
    // Rotary styles drag vertically and have two layers; sliders have three, except the two meter
    // styles, which have four and are also the ones not buffered to an image. Justification holds
    // JUCE's flag sums: 20 is centred (4) at the bottom (16), 36 is centred both ways (4 + 32),
    // and 33 is left (1) and vertically centred (32).
    const std::vector<Row> rows {
        { RotaryMacroSmall, is ((QVXRotaryMacroSmallKnobLayerGroup*) nullptr), v, true, { 144, 108 }, { 20, 0, 104, 90 }, 0.8f, 0, 20, 0, 2 },
        { RotaryMacroLarge, is ((QVXRotaryMacroLargeKnobLayerGroup*) nullptr), v, true, { 218, 152 }, { 30, 0, 158, 134 }, 0.8f, 0, 20, 0, 2 },
        { RotaryMacroMini, is ((QVXRotaryMacroMiniKnobLayerGroup*) nullptr), v, true, { 80, 85 }, { 17, 26, 46, 46 }, 0.85f, 0, 20, 0, 2 },
        { RotaryGear, is ((QVXRotaryGearKnobLayerGroup*) nullptr), v, true, { 110, 89 }, { 0, 0, 110, 72 }, 0.8f, 0, 20, 0, 2 },
        { RotaryLightSteelMini, is ((QVXRotaryLightSteelMiniKnobLayerGroup*) nullptr), v, true, { 88, 66 }, { 21, 7, 46, 46 }, 0.85f, 0, 20, 0, 2 },
        { RotaryDarkSteelMini, is ((QVXRotaryDarkSteelMiniKnobLayerGroup*) nullptr), v, true, { 88, 66 }, { 21, 7, 46, 46 }, 0.85f, 0, 20, 0, 2 },
        { SliderHorizontalSmall, is ((QVXSliderHorizontalSmallLayerGroup*) nullptr), h, true, { 115, 46 }, { 0, 4, 115, 20 }, 0.7f, 20, 20, 0, 3 },
        { SliderVerticalSmall, is ((QVXSliderVerticalSmallLayerGroup*) nullptr), v, true, { 34, 92 }, { 0, 6, 34, 72 }, 0.9f, 0, 20, 0, 3 },
        { SliderVerticalMini, is ((QVXSliderVerticalMiniLayerGroup*) nullptr), v, true, { 40, 64 }, { 0, 0, 40, 44 }, 1.0f, 0, 20, 0, 3 },
        { SliderHorizontalLarge, is ((QVXSliderHorizontalLargeLayerGroup*) nullptr), h, true, { 189, 48 }, { 0, 4, 189, 26 }, 0.5f, 31, 20, 0, 3 },
        { SliderHorizontalMeterLarge, is ((QVXSliderHorizontalMeterLargeLayerGroup*) nullptr), h, false, { 180, 30 }, { 19, 0, 156, 30 }, 1.0f, 224, 20, 0, 4 },
        { SliderVerticalMeterLarge, is ((QVXSliderVerticalMeterLargeLayerGroup*) nullptr), v, false, { 40, 176 }, { 5, 0, 30, 156 }, 1.0f, 224, 20, 0, 4 },
        { SliderHorizontalTiny, is ((QVXSliderHorizontalTinyLayerGroup*) nullptr), h, true, { 130, 22 }, { 37, 0, 93, 10 }, 0.7f, 10, 36, 1, 3 },
        { SliderHorizontalDryWet, is ((QVXSliderHorizontalDryWetLayerGroup*) nullptr), h, true, { 317, 20 }, { 38, 0, 239, 20 }, 0.8f, 0, 33, 0, 3 },
    };

    onMessageThread ([&]
    {
        // One container goes through all the rows, so a bound or layer left over from the previous
        // style would show up as a mismatch.
        QVXKnobContainer container (&services);
        for (const auto& row : rows)
        {
            SCOPED_TRACE ((int) row.style);
            container.setKnobStyle (row.style);
            auto& knob = container.getKnob();
            auto* group = knob.getLayerGroup();
            // Stops the lambda on a missing group, since the lines below dereference it.
            ASSERT_NE (group, nullptr);
            EXPECT_TRUE (row.isExpectedGroup (group));
            EXPECT_EQ (knob.getSliderStyle(), row.drag);
            EXPECT_EQ (group->shouldBufferToImage(), row.buffer);
            EXPECT_EQ (container.getWidth(), row.size.getWidth());
            EXPECT_EQ (container.getHeight(), row.size.getHeight());
            EXPECT_EQ (knob.getBounds(), row.knob);
            // The group must cover the knob exactly, in the knob's own coordinates, or its drawing
            // would be shifted or cut.
            EXPECT_EQ (group->getBounds(), knob.getLocalBounds());
            EXPECT_FLOAT_EQ (group->getLabelWidth(), row.labelWidth);
            EXPECT_EQ (group->getLabelY(), row.labelY);
            EXPECT_EQ (group->getLabelJustification().getFlags(), row.justification);
            EXPECT_EQ (group->getLabelLayout(), row.layout);
            EXPECT_EQ (group->getLayers().size(), row.layers);
            EXPECT_TRUE (group->hasLabel());

            // No layer takes a click: every point of the knob belongs to the knob itself.
            for (auto point : { knob.getLocalBounds().getCentre(), juce::Point<int> (1, 1),
                                knob.getLocalBounds().getBottomRight() - juce::Point<int> (2, 2) })
                EXPECT_EQ (knob.getComponentAt (point), &knob);
        }
    });
}

// Changing the style replaces the look around a bound knob. The parameter must keep its 0.3, so
// restyling may not write a default or rounded value back.
TEST_F (QVXParameterKnobTest, RestylingABoundKnobKeepsItsBindingAndValue)
{
    onMessageThread ([this]
    {
        auto& parameter = *parameters->getParameterForID (centreFrequency);
        parameter.setValueIgnoringListener (0.3f, nullptr);
        QVXKnobContainer container (&services);
        container.setParameterID (centreFrequency);
        // Goes from a horizontal slider to a rotary knob, a vertical meter and another rotary
        // knob, so the drag direction and group type change at each step.
        for (auto style : { SliderHorizontalLarge, RotaryDarkSteelMini, SliderVerticalMeterLarge, RotaryGear })
        {
            container.setKnobStyle (style);
            auto& knob = container.getKnob();
            EXPECT_TRUE (knob.isConnected());
            EXPECT_EQ (knob.getParameterIndex(), centreFrequency);
            // The knob is compared in mapped units with a wider tolerance, the parameter in its
            // normalised range with a tight one.
            EXPECT_NEAR (knob.getValue(), parameter.mappedValue.load(), 1.0e-3);
            EXPECT_NEAR (parameter.getValue(), 0.3f, 1.0e-6f);
            EXPECT_EQ (container.getNameLabel().getText(), "Center");
        }
    });
}
