/*
 * Drives knob containers through their mouse, drop and menu handlers and checks the modulation
 * state that results: the depth slider's binding, value previews on labels, connections made by
 * drops and the selection handed to the modulation matrix. The containers share the fixture's
 * services, so an action on one can be observed in another's label or slider, or in the recorded
 * messages. Test bodies run on the message thread and call the handlers directly with built
 * events, so no window is needed. Where areas are checked, the container must first be placed
 * inside an editor. An index of -1 stands for no modulator or no parameter.
 */
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"
#include "framework/ui/views/QVXEditorBase.h"
#include "tests/controls/QVXModulationTestFixture.h"
#include "tests/support/QVXPlainTestProcessor.h"

namespace
{
constexpr int dryWet = 2;
constexpr int feedback = 9;

// Builds an event whose event component is the container and whose originator is one of its
// children, so a handler called directly can tell the knob, name label and depth slider apart.
// Press and current position are the same point, with one click and no drag.
juce::MouseEvent eventFrom (juce::Component& container, juce::Component& origin, int flags = 0)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (3.0f, 3.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (flags), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &container, &origin, now, at, now, 1, false };
}

// Adds nothing but the inherited constructors, so the coordinates and scale seen by the tests come
// from the base editor.
class TestEditor : public QVXEditorBase
{
public:
    using QVXEditorBase::QVXEditorBase;
};

// These enumerators combine with | into the int that eventFrom turns into modifier keys; left |
// ctrl is a ctrl-click.
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
} // namespace

class QVXKnobContainerModulationTest : public QVXModulationTestFixture
{
protected:
    // The caller owns the container, which has no parent and no window yet. A test that wants a
    // macro knob sets the modulator index afterwards, and one that checks areas adds it to an
    // editor.
    std::unique_ptr<QVXKnobContainer> makeContainer (int parameterIndex)
    {
        auto container = std::make_unique<QVXKnobContainer> (&services);
        container->setParameterID (parameterIndex);
        return container;
    }
};

// Takes one container through connect, refresh, select elsewhere, select back and disconnect. The
// number of node ids on the slider tells a kept binding from a new one.
TEST_F (QVXKnobContainerModulationTest, DepthSliderIsReboundOnlyWhenTheShownConnectionChanges)
{
    onMessageThread ([this]
    {
        auto container = makeContainer (feedback);
        auto& slider = container->getModulationSlider();
        auto& highlight = modulation->getHighlightState();
        const auto& info = parameters->getParameterForID (feedback)->description;
        EXPECT_FALSE (slider.isVisible());
        EXPECT_EQ (slider.modulatorIndex, -1);

        modulation->createModulationConnection (feedback, 3);   // selects modulator 3
        EXPECT_TRUE (slider.isVisible());
        EXPECT_EQ (slider.modulatorIndex, 3);
        EXPECT_EQ (slider.parameterIndex, feedback);
        // The bound property is derived from the parameter's description and the modulator index,
        // here the amount of modulator 3, and it lives on the parameter's own node.
        EXPECT_EQ (slider.getPropertyID(), info.getModIdentifier (QVXParamInfo::Amount, 3));
        EXPECT_EQ (slider.getNodeID(), info.nodeId);
        EXPECT_FALSE (container->getModulationDropdown().isVisible());

        // A second node id marks this binding: a re-binding would drop it.
        slider.setNodePropertyID (info.nodeId, slider.getPropertyID());
        // Both calls leave modulator 3 as the shown connection. The count of two, the original id
        // plus the marker, shows that neither of them bound the slider again.
        bus->postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
        highlight.resetToDefaultHighlight();
        EXPECT_EQ (slider.getNodeIDs().size(), 2u);

        // Another modulator without a connection hides it; back to 3 binds it anew.
        highlight.setSelectedModulator (1);
        EXPECT_FALSE (slider.isVisible());
        EXPECT_EQ (slider.modulatorIndex, -1);
        // Hiding also clears the binding, so the invisible slider no longer refers to the amount
        // of modulator 3.
        EXPECT_TRUE (slider.getPropertyID().isNull());
        highlight.setSelectedModulator (3);
        EXPECT_TRUE (slider.isVisible());
        // The marker is gone: the new binding started from an empty list and holds one node.
        EXPECT_EQ (slider.getNodeIDs().size(), 1u);

        // The selection stays on modulator 3 here; losing the connection is enough to hide the
        // slider.
        modulation->removeModulationConnection (feedback, 3);
        EXPECT_FALSE (slider.isVisible());
    });
}

// Uses three containers: a macro knob that stands for modulator 3, a neighbour connected to that
// modulator, and an unrelated knob. Hovering over the first must change the label of the second
// and leave the third alone.
TEST_F (QVXKnobContainerModulationTest, MacroKnobPreviewsItsValueOnTheLabelsOfTheKnobsItModulates)
{
    onMessageThread ([this]
    {
        auto macro = makeContainer (dryWet);
        macro->setMacroModulatorIndex (3);
        auto neighbour = makeContainer (feedback);
        auto unrelated = makeContainer (5);
        modulation->createModulationConnection (feedback, 3);
        auto& label = neighbour->getNameLabel();
        EXPECT_TRUE (neighbour->getModulationSlider().isVisible());
        // Every parameter of this product shares the node's modulation channels, so the same connection
        // shows on the unrelated knob as well; it is hidden there to stand for a knob without one.
        unrelated->getModulationSlider().setVisible (false);

        macro->mouseEnter (eventFrom (*macro, macro->getKnob()));
        EXPECT_TRUE (neighbour->isShowingModulationPreview());
        // The display mode is compared instead of the text, so the check does not depend on how a
        // value is formatted.
        EXPECT_EQ (label.getLastDisplay(), QVXParameterLabel::ScaledModulatedValue);
        EXPECT_FALSE (unrelated->isShowingModulationPreview());
        EXPECT_EQ (unrelated->getNameLabel().getLastDisplay(), QVXParameterLabel::ParameterName);

        // The macro's parameter moves: still previewing.
        parameters->getParameterForID (dryWet)->setValue (0.3f);
        EXPECT_TRUE (neighbour->isShowingModulationPreview());

        // Aimed at another parameter: ignored.
        neighbour->getNameLabel().update (QVXParameterLabel::ParameterName, -1, 1.0f);
        // The last argument names dryWet, while the neighbour is bound to feedback, so the shared
        // modulator 3 alone must not trigger an update.
        bus->postMessage (QVXMessageIDs::CUSTOM_MOD_CHANGED, 3, 0.5, 3, dryWet);
        EXPECT_EQ (label.getLastDisplay(), QVXParameterLabel::ParameterName);

        // Selecting modulator 3 before the pointer leaves lets the checks below separate the two
        // indices: the highlight goes back to -1 and the selection stays at 3.
        modulation->getHighlightState().setSelectedModulator (3);
        // The pointer entered over the knob and leaves from the name label, so the preview must
        // end even though the two events have different origins.
        macro->mouseExit (eventFrom (*macro, macro->getNameLabel()));
        EXPECT_FALSE (neighbour->isShowingModulationPreview());
        EXPECT_EQ (label.getLastDisplay(), QVXParameterLabel::ParameterName);
        EXPECT_EQ (modulation->getHighlightState().getHighlightedModulator(), -1);
        EXPECT_EQ (modulation->getHighlightState().getSelectedModulator(), 3);   // kept, as the landed state does

        // Hovering the depth slider shows the connection's amount, leaving it the name.
        neighbour->mouseEnter (eventFrom (*neighbour, neighbour->getModulationSlider()));
        EXPECT_EQ (label.getLastDisplay(), QVXParameterLabel::ModulatedValue);
        neighbour->mouseExit (eventFrom (*neighbour, neighbour->getModulationSlider()));
        EXPECT_EQ (label.getLastDisplay(), QVXParameterLabel::ParameterName);
    });
}

// Follows presses on a macro knob and then on a plain one, from a mere selection to opening and
// closing the matrix. The recorder keeps messages in order, so its list grows from check to check
// until it is cleared.
TEST_F (QVXKnobContainerModulationTest, MacroKnobSelectsItselfAndCtrlClicksOpenOrCloseTheMatrix)
{
    onMessageThread ([this]
    {
        // The editor refers to the processor, so the processor is declared first and destroyed
        // last.
        QVXPlainTestProcessor processor;
        TestEditor editor (processor, &services);
        editor.setSize (800, 600);
        // Resizing stores width over base width; the factor under test is set after it.
        globalInfo.setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 2.0);
        auto macro = makeContainer (dryWet);
        macro->setMacroModulatorIndex (4);
        macro->setTopLeftPosition (100, 50);
        // The selection areas are in editor coordinates, so the container has to be a child of the
        // editor before it is pressed.
        editor.addAndMakeVisible (*macro);
        auto& matrix = modulation->getMatrixState();

        // Without the matrix a press only selects the modulator.
        macro->mouseDown (eventFrom (*macro, macro->getKnob(), left));
        EXPECT_EQ (modulation->getHighlightState().getSelectedModulator(), 4);
        EXPECT_EQ (matrix.getSelectedModulator(), -1);
        // The matrix is not enabled yet, so the press reaches the highlight state but leaves the
        // matrix selection at -1 and posts nothing.
        EXPECT_TRUE (recorder->received.isEmpty());

        modulation->modulationMatrixEnabled = true;
        macro->mouseDown (eventFrom (*macro, macro->getKnob(), left | ctrl));
        EXPECT_EQ (recorder->received, juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX });
        EXPECT_EQ (matrix.getSelectedModulator(), 4);
        const auto knob = editor.getLocalArea (&macro->getKnob(), macro->getKnob().getLocalBounds()).toFloat();
        // Only the size is multiplied by the factor of 2; the corner stays at the unscaled (100,
        // 50) where the container was placed.
        EXPECT_EQ (matrix.getSelectionBounds(), juce::Rectangle<float> (100.0f, 50.0f, (float) macro->getWidth() * 2.0f, (float) macro->getHeight() * 2.0f));
        // The outline: the ellipse inscribed in the knob's area, scaled like the bounds.
        EXPECT_EQ (matrix.getModulatorOutline().getBounds(),
                   juce::Rectangle<float> (knob.getX(), knob.getY(), knob.getWidth() * 2.0f, knob.getHeight() * 2.0f));

        // A second ctrl-click closes the matrix, and it may come from the name label as well as
        // from the knob.
        macro->mouseDown (eventFrom (*macro, macro->getNameLabel(), left | ctrl));
        EXPECT_EQ (recorder->received, (juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX, QVXMessageIDs::CLOSE_MOD_MATRIX }));

        // The same for a plain parameter knob.
        recorder->received.clear();
        auto knobContainer = makeContainer (feedback);
        editor.addAndMakeVisible (*knobContainer);
        knobContainer->mouseDown (eventFrom (*knobContainer, knobContainer->getKnob(), left | ctrl));
        knobContainer->mouseDown (eventFrom (*knobContainer, knobContainer->getKnob(), left | ctrl));
        EXPECT_EQ (recorder->received, (juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX, QVXMessageIDs::CLOSE_MOD_MATRIX }));
        // The selection made on opening is still there after the closing click.
        EXPECT_EQ (matrix.getSelectedParameter(), feedback);

        // A plain press on a macro knob follows into an open matrix.
        matrix.setFlag (true);
        macro->mouseDown (eventFrom (*macro, macro->getKnob(), left));
        EXPECT_EQ (matrix.getSelectedModulator(), 4);
        // Selecting a modulator clears the parameter chosen before, so the index goes from
        // feedback back to -1.
        EXPECT_EQ (matrix.getSelectedParameter(), -1);
        // The containers belong to local pointers; this only detaches them from the editor and
        // deletes nothing.
        editor.removeAllChildren();
    });
}

TEST_F (QVXKnobContainerModulationTest, DropsConnectAndShiftAltMakesThemBipolar)
{
    struct Case { int keys; bool bipolar; };
    constexpr auto shift = juce::ModifierKeys::shiftModifier, alt = juce::ModifierKeys::altModifier;
    // Bipolar needs exactly shift and alt. Shift alone is not enough, and adding ctrl to the pair
    // turns it off again, so a test that the two keys are merely included would fail the last row.
    for (const auto c : { Case { 0, false }, Case { shift | alt, true }, Case { shift, false }, Case { shift | alt | ctrl, false } })
    {
        SCOPED_TRACE (c.keys);
        onMessageThread ([this, c]
        {
            auto container = makeContainer (feedback);
            const juce::DragAndDropTarget::SourceDetails drop (qvxModulationSourceDescription (2), nullptr, { 1, 1 });
            EXPECT_FALSE (container->isInterestedInDragSource ({ "modulation source", nullptr, { 1, 1 } }));
            // Has the shape of an array with an index but another tag, so the tag must be checked
            // as well as the shape. The plain string above covers the opposite case.
            EXPECT_FALSE (container->isInterestedInDragSource ({ juce::Array<juce::var> { juce::var ("preset"), juce::var (2) }, nullptr, { 1, 1 } }));
            ASSERT_TRUE (container->isInterestedInDragSource (drop));
            {
                // The keys are held just for this inner scope, which spans the drop and ends
                // before the results are read.
                QVXHeldKeys keys (c.keys);
                container->itemDropped (drop);
            }
            EXPECT_TRUE (connected (feedback, 2));
            EXPECT_EQ (modulation->isModulationBiPolar (feedback, 2), c.bipolar);
            EXPECT_TRUE (container->getModulationSlider().isVisible());   // the new connection is shown
            // The fixture's state outlives the pass, so the connection is removed to let the next
            // row start unconnected.
            modulation->removeModulationConnection (feedback, 2);
        });
    }
}

// Checks the two areas handed to the matrix for six styles, first by a direct call and then
// through the parameter menu.
TEST_F (QVXKnobContainerModulationTest, MatrixSelectionAreasFollowTheStyleAndTheEditorScale)
{
    struct Case { QVXParameterKnobStyle style; float grow; float narrow; };
    // grow is added above and below the scaled area, and narrow is cut from both ends of the
    // knob's width. For SliderHorizontalDryWet the top moves from 50 to 45, the height gains 10
    // and the row loses 44 in width.
    const Case cases[] = {
        { RotaryMacroSmall, 0.0f, 10.0f }, { RotaryGear, 0.0f, 24.0f }, { SliderHorizontalLarge, 2.0f, 6.0f },
        { SliderVerticalMeterLarge, 4.0f, 0.0f }, { SliderHorizontalDryWet, 5.0f, 22.0f }, { SliderVerticalSmall, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.style));
        onMessageThread ([this, c]
        {
            QVXPlainTestProcessor processor;
            TestEditor editor (processor, &services);
            editor.setSize (800, 600);
            globalInfo.setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 1.5);
            juce::Component panel;
            panel.setBounds (10, 20, 700, 500);
            // The extra parent makes the position depend on a real conversion to editor
            // coordinates: the container's own (40, 30) would be wrong.
            editor.addAndMakeVisible (panel);
            auto container = makeContainer (feedback);
            container->setKnobStyle (c.style);
            container->setTopLeftPosition (40, 30);
            panel.addAndMakeVisible (*container);

            auto& matrix = modulation->getMatrixState();
            matrix.setSelectedParameter (-1, {}, {});   // the state keeps the areas of a parameter selected again
            container->setSelectedModMatrixParameter();
            EXPECT_EQ (matrix.getSelectedParameter(), feedback);
            const auto w = static_cast<float> (container->getWidth()), h = static_cast<float> (container->getHeight());
            // The corner is the panel's (10, 20) plus the container's (40, 30). It is not scaled,
            // while width and height are multiplied by 1.5; grow is added after scaling.
            const juce::Rectangle<float> area (50.0f, 50.0f - c.grow, w * 1.5f, h * 1.5f + 2.0f * c.grow);
            EXPECT_EQ (matrix.getSelectionBounds(), area);
            // The knob's area, unscaled and narrowed; the state gives the row the area's vertical extent.
            const auto knob = editor.getLocalArea (&container->getKnob(), container->getKnob().getLocalBounds()).toFloat();
            EXPECT_EQ (matrix.getParameterRowBounds(),
                       juce::Rectangle<float> (knob.getX() + c.narrow, area.getY(), juce::jmax (0.0f, knob.getWidth() - 2.0f * c.narrow), area.getHeight()));
            // The parameter menu's "View in Mod Matrix" selects the same areas and opens the matrix.
            matrix.setSelectedParameter (-1, {}, {});
            recorder->received.clear();
            // The choice is handled without showing a menu. The selection and the recorder were
            // emptied first, so what follows comes from this call.
            QVXParameterOptionsPopupMenu (container.get(), true).handleChoice (QVXParameterOptionsPopupMenu::viewInModMatrixId);
            EXPECT_EQ (matrix.getSelectionBounds(), area);
            EXPECT_EQ (matrix.getParameterRowBounds().getX(), knob.getX() + c.narrow);
            EXPECT_EQ (recorder->received, juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX });

            // For a macro knob the item selects its modulator.
            container->setMacroModulatorIndex (6);
            QVXParameterOptionsPopupMenu (container.get(), true).handleChoice (QVXParameterOptionsPopupMenu::viewInModMatrixId);
            EXPECT_EQ (matrix.getSelectedModulator(), 6);
            EXPECT_EQ (matrix.getSelectedParameter(), -1);
            panel.removeAllChildren();
            editor.removeAllChildren();
        });
    }
}
