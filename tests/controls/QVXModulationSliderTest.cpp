/*
 * Checks how one modulation connection is edited and drawn through the parts of a knob container:
 * the depth slider and its menu, the rings, the slider lines, the name label and the assignment
 * dropdown. The fixture joins a test graph, a real modulation manager and the container through
 * the shared services, in that order, because each step uses the one before. Tests act on the
 * slider, the menu results or the manager inside onMessageThread, then read the outcome back from
 * the manager, the graph, a rendered image or a label text. The manager and the parameter tree are
 * the shared state, so loops that reuse them set their starting values again in each pass.
 */
#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXRotaryKnobLooks.h"
#include "framework/ui/controls/QVXSliderModulationLines.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/controls/QVXKnobTestSupport.h"
#include "tests/support/QVXTestConnectionGraph.h"

using namespace QVXKnobTestSupport;

namespace
{
    // Both indices count from zero, while the menu texts count from one: modulator 0 appears there
    // as "Modulator 1".
    constexpr int inputGain = 0;
    constexpr int modulator = 0;
    constexpr float pi = juce::MathConstants<float>::pi;

    // Counts bypass notifications from the manager. The inherited constructor takes the services,
    // and the two indices passed to the callback are ignored, so a test must cause changes on a
    // single connection for the count to mean anything.
    struct BypassCounter : public QVXModulationManager::Listener
    {
        using QVXModulationManager::Listener::Listener;
        void connectionBypassStateChanged (int, int) override { ++calls; }
        int calls = 0;
    };
} // namespace

/** The landed modulation manager over a graph holding connections, and a container whose depth slider
    shows the connection of modulator 0 to the input gain. */
class QVXModulationSliderTest : public QVXControlsFixture
{
protected:
    void SetUp() override
    {
        QVXControlsFixture::SetUp();
        onMessageThread ([this]
        {
            // The graph has to be in the services before the manager is built from them and asked
            // for a connection, and the manager has to be there before the container is built.
            services.audioGraphManager = &graph;
            manager = std::make_unique<QVXModulationManager> (&services);
            services.modulationManager = manager.get();
            manager->createModulationConnection (inputGain, modulator);
            container = std::make_unique<QVXKnobContainer> (&services);
            container->setParameterID (inputGain);
            auto& slider = container->getModulationSlider();
            // The slider is told directly which connection it edits. Without both indices, its
            // drags and menu would have no defined target in these tests.
            slider.parameterIndex = inputGain;
            slider.modulatorIndex = modulator;
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            // Undone in reverse: the container goes while the manager still exists, and the
            // services pointer is cleared before the manager is deleted, so it never dangles. The
            // graph is a member and outlives this step, so only its pointer is cleared.
            container.reset();
            services.modulationManager = nullptr;
            manager.reset();
            services.audioGraphManager = nullptr;
        });
        QVXControlsFixture::TearDown();
    }

    QVXModulationSlider& slider() { return container->getModulationSlider(); }
    const QVXParamInfo& info() { return parameters->getParameterForID (inputGain)->description; }
    // Marks the connection's input in the test graph as having a depth modulation, or clears the
    // mark. The key is the node id with the modulation channel, which is the parameter's base
    // channel plus the modulator index. The casts to void give both branches of the conditional
    // the same type, since insert and erase return different ones.
    void setDepthModulated (bool on)
    {
        const std::pair<int, int> input { info().nodeId, info().modulationChannelBase + modulator };
        on ? (void) graph.depthModulated.insert (input) : (void) graph.depthModulated.erase (input);
    }
    /** One drag: start, move the slider's offset to each value, stop. */
    void drag (std::initializer_list<double> offsets)
    {
        // The start call lets the slider take the stored amount as its base, so it must come
        // before the first value. Synchronous notification makes each value take effect before the
        // next is set.
        slider().startedDragging();
        for (auto offset : offsets)
            slider().setValue (offset, juce::sendNotificationSync);
        slider().stoppedDragging();
    }

    // Declared before the manager and the container, so it is destroyed after them even if
    // TearDown has not reset them.
    QVXTestConnectionGraph graph;
    std::unique_ptr<QVXModulationManager> manager;
    std::unique_ptr<QVXKnobContainer> container;
};

// Traces the amount through three drags. From 0.5, the offset 2.0 would pass the top and stops at
// 1.0; then 1.0 - 0.25 gives 0.75; then 0.75 - 2.0 = -1.25 stops at -1.0.
TEST_F (QVXModulationSliderTest, DragsAreRelativeToTheStoredAmountAndClampedToPlusMinusOne)
{
    onMessageThread ([this]
    {
        manager->setModulationAmount (inputGain, modulator, 0.5f);
        drag ({ 0.2, 2.0 });
        EXPECT_FLOAT_EQ (manager->getModulationAmount (inputGain, modulator), 1.0f);
        // The slider holds an offset, not the amount, so it must be back at zero after a drag, or
        // the next one would start displaced.
        EXPECT_EQ (slider().getValue(), 0.0);

        drag ({ -0.25 });   // starts again from the stored 1.0
        EXPECT_FLOAT_EQ (manager->getModulationAmount (inputGain, modulator), 0.75f);
        drag ({ -2.0 });
        EXPECT_FLOAT_EQ (manager->getModulationAmount (inputGain, modulator), -1.0f);
    });
}

TEST_F (QVXModulationSliderTest, StoredTextIsReadAsTheModulationManagerReadsIt)
{
    // A preset or state brings the connection's properties as text: each reads as the manager reads it,
    // a damaged amount as 0 and a damaged flag as off, and none overflows on the way.
    struct Case { const char* amount; const char* bypass; float dragged; const char* bypassItem; };
    // The dragged column is the amount after adding 0.25 to what the text reads as: "0.5" gives
    // 0.75, while "abc" and the overflowing exponent read as 0 and give 0.25. The long negative
    // number is finite and ends at -1.0, so the limit applies after the offset is added; limiting
    // first would give -0.75. Item 4 means the flag was read as bypassed, item 3 as active.
    const Case cases[] = {
        { "0.5", "1", 0.75f, "4:Set active" },
        { "1e99999999999", "99999999999999999999", 0.25f, "4:Set active" },
        { "-99999999999999999999", "yes", -1.0f, "4:Set active" },
        { "abc", "maybe", 0.25f, "3:Set bypassed" },
        { "0.25", "0.5", 0.5f, "4:Set active" },   // a flag JUCE's conversion reads as its whole part, 0
    };

    onMessageThread ([this, &cases]
    {
        auto tree = parameters->getNodeValueTree (info().nodeId);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.amount);
            // Written straight into the node's tree, past the manager's setters, so that the
            // properties really hold text when the slider and the manager read them.
            tree.setProperty (QVXModulationManager::getModulationPropertyIdentifier (info(), QVXParamInfo::Amount, modulator),
                              c.amount, nullptr);
            tree.setProperty (QVXModulationManager::getModulationPropertyIdentifier (info(), QVXParamInfo::Bypass, modulator),
                              c.bypass, nullptr);

            // The menu is built anew for each case, because its bypass entry is chosen from the
            // property at the time of the call.
            const auto menu = slider().createContextMenu();
            juce::StringArray items;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
            EXPECT_TRUE (items.contains (c.bypassItem)) << items.joinIntoString (", ").toStdString();

            drag ({ 0.25 });
            EXPECT_FLOAT_EQ (manager->getModulationAmount (inputGain, modulator), c.dragged);
        }
    });
}

// While the connection has a depth modulation, a plain drag edits the range and leaves the amount
// at 0.25. With Shift the same drag edits the amount, 0.25 + 0.5 = 0.75, and leaves the range at
// 0.5.
TEST_F (QVXModulationSliderTest, WithADepthModulationShiftChoosesTheAmountOverTheRange)
{
    onMessageThread ([this]
    {
        setDepthModulated (true);
        manager->setModulationAmount (inputGain, modulator, 0.25f);
        drag ({ 0.5 });
        EXPECT_FLOAT_EQ (manager->getDepthModulationRange (inputGain, modulator), 0.5f);
        EXPECT_FLOAT_EQ (manager->getModulationAmount (inputGain, modulator), 0.25f);

        // The drag helper passes no mouse event, so Shift has to be set in JUCE's global modifier
        // state. It is put back before the expectations, since later tests in the same process
        // would otherwise see Shift held.
        const auto saved = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        drag ({ 0.5 });
        juce::ModifierKeys::currentModifiers = saved;
        EXPECT_FLOAT_EQ (manager->getModulationAmount (inputGain, modulator), 0.75f);
        EXPECT_FLOAT_EQ (manager->getDepthModulationRange (inputGain, modulator), 0.5f);
    });
}

// A plain double-click sets the amount to zero and keeps the connection, Alt also removes the
// connection, and Shift changes neither.
TEST_F (QVXModulationSliderTest, DoubleClicksZeroTheConnectionRemoveItWithAltAndIgnoreOtherKeys)
{
    struct Case { int flags; bool zeroed; bool removed; };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (auto c : { Case { left, true, false }, Case { left | juce::ModifierKeys::shiftModifier, false, false },
                    Case { left | juce::ModifierKeys::altModifier, true, true } })
    {
        SCOPED_TRACE (c.flags);
        onMessageThread ([this, c]
        {
            // Each pass asks for the connection, the amount 0.4 and no depth modulation again, so
            // that no case depends on what the previous one left behind.
            manager->createModulationConnection (inputGain, modulator);
            manager->setModulationAmount (inputGain, modulator, 0.4f);
            setDepthModulated (false);
            slider().mouseDoubleClick (pointerEvent (slider(), { 2.0f, 2.0f }, c.flags, { 2.0f, 2.0f }, 2));
            // Comparing with exactly zero turns the result into a yes or no. With Shift the 0.4
            // must survive, and a removed connection must also read as zero.
            EXPECT_EQ (manager->getModulationAmount (inputGain, modulator) == 0.0f, c.zeroed);
            EXPECT_EQ (graph.connections.empty(), c.removed);
        });
    }
}

TEST_F (QVXModulationSliderTest, TheMenuOffersTheConnectionsStateAndActsOnIt)
{
    // Flattens a menu to "id:text" strings in order, leaving out separators, so that one
    // comparison covers ids, wording and sequence.
    const auto items = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                result.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
        return result;
    };
    onMessageThread ([this, items]
    {
        // A new connection is unipolar and active, so the menu offers the opposite of each. The
        // depth entry has id 0, which JUCE also returns for a menu closed without a choice, so it
        // cannot act as a result itself.
        EXPECT_EQ (items (slider().createContextMenu()),
                   juce::StringArray ({ "1:Set bipolar", "3:Set bypassed", "6:Remove: Modulator 1", "0:Add depth mod" }));

        // Created before the two results are handled, so it hears both changes. The count of one
        // shows that the polarity change is not reported as a bypass change.
        BypassCounter bypassListener (&services);
        slider().handleMenuResult (QVXModulationSlider::setBypassedId);
        slider().handleMenuResult (QVXModulationSlider::setBipolarId);
        EXPECT_TRUE (manager->isModulationBypassed (inputGain, modulator));
        EXPECT_TRUE (manager->isModulationBiPolar (inputGain, modulator));
        EXPECT_EQ (bypassListener.calls, 1);

        // With both flags set and a depth modulation present, each entry switches to its
        // counterpart: 1 to 2, 3 to 4, and adding a depth modulation to removing it.
        setDepthModulated (true);
        EXPECT_EQ (items (slider().createContextMenu()),
                   juce::StringArray ({ "2:Set unipolar", "4:Set active", "6:Remove: Modulator 1", "7:Remove Depth Mod: Modulator 1" }));

        slider().handleMenuResult (999);   // an unknown result does nothing
        slider().handleMenuResult (QVXModulationSlider::removeId);
        EXPECT_TRUE (graph.connections.empty());
    });
}

// A drag is accepted when its description is an array of the tag "modulation source" and a
// modulator other than the slider's own, and the connection has no depth modulation yet. The cases
// break one condition at a time: no index, own index 0, another tag, and a depth modulation
// already present.
TEST_F (QVXModulationSliderTest, OnlyAnotherModulationSourceIsAcceptedAsADepthModulator)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    struct Case { juce::var description; bool depthModulated; bool accepted; };
    const auto array = [] (juce::var a, juce::var b) { return juce::var (juce::Array<juce::var> { a, b }); };
    onMessageThread ([&]
    {
        for (const auto& c : { Case { "modulation source", false, false }, Case { array ("modulation source", modulator), false, false },
                               Case { array ("modulation source", 2), false, true }, Case { array ("preset", 2), false, false },
                               Case { array ("modulation source", 2), true, false } })
        {
            SCOPED_TRACE (juce::JSON::toString (c.description, true) + (c.depthModulated ? " depth" : ""));
            setDepthModulated (c.depthModulated);
            EXPECT_EQ (slider().isInterestedInDragSource (Details (c.description, nullptr, {})), c.accepted);
        }
    });
}

TEST_F (QVXModulationSliderTest, TheRingsDrawTheAmountArcFromTheValueOrCentredOnIt)
{
    // At value 0.5, a unipolar 0.25 runs to 0.75; bipolar, it spans 0.25 to 0.75.
    struct Case { bool bipolar; float insideArc, outsideArc; };
    onMessageThread ([this]
    {
        auto& knob = container->getKnob();
        auto* rings = dynamic_cast<QVXRotaryKnobLayerGroup*> (knob.getLayerGroup())->getRings();
        // The midpoint is converted through the slider's own scale, so the knob stands at half its
        // travel whatever its range or skew. No notification is sent, so this sets up the drawing
        // without an edit.
        knob.setValue (knob.proportionOfLengthToValue (0.5), juce::dontSendNotification);
        manager->setModulationAmount (inputGain, modulator, 0.25f);
        manager->getHighlightState().setSelectedModulator (modulator);
        // The point 0.3 serves both cases: it lies outside the unipolar arc of 0.5 to 0.75 and
        // inside the bipolar one of 0.25 to 0.75.
        for (auto c : { Case { false, 0.7f, 0.3f }, Case { true, 0.3f, 0.2f } })
        {
            SCOPED_TRACE (c.bipolar);
            manager->setModulationBipolar (inputGain, modulator, c.bipolar);
            const auto image = render (*rings);
            const auto pixelAt = [&] (float q)
            {
                // Maps a proportion to a point on the amount ring: 0 lies at 1.25 pi, 1 at 2.75
                // pi, and 0.7 at 2.3 pi.
                const auto point = rings->centre + QVXRotaryAngles::directionFor (1.25f * pi + q * 1.5f * pi) * rings->amountRadius;
                return image.getPixelAt (juce::roundToInt (point.x), juce::roundToInt (point.y));
            };
            const auto arc = QVXInterfaceDefines::Colors::YELLOW_100;   // the selected modulator's colour
            // The limits are loose because antialiasing softens the pixel on the ring.
            EXPECT_GT (pixelAt (c.insideArc).getAlpha(), 200);
            EXPECT_NEAR (pixelAt (c.insideArc).getRed(), arc.getRed(), 40);
            EXPECT_NEAR (pixelAt (c.insideArc).getBlue(), arc.getBlue(), 40);
            EXPECT_LT (pixelAt (c.outsideArc).getAlpha(), 60);
        }
    });
}

TEST_F (QVXModulationSliderTest, SliderLinesDrawTheAmountBarUnlessBypassed)
{
    // Tiny slider, track (0, 5, 93, 5), bars 3 high above it (y 0 to 3): at value 0.5 a unipolar 0.25
    // covers 0.5 to 0.75.
    struct Case { bool bypassed; bool barShown; };
    onMessageThread ([this]
    {
        // The style comes first because it decides the layer group, and the knob and its layers
        // are fetched from the result.
        container->setKnobStyle (SliderHorizontalTiny);
        auto& knob = container->getKnob();
        auto* lines = dynamic_cast<QVXSliderModulationLines*> (knob.getLayerGroup()->getLayers()[1].get());
        // A failed assertion leaves the lambda here, before the pointer is dereferenced by the
        // rendering below.
        ASSERT_NE (lines, nullptr);
        parameters->getParameterForID (inputGain)->setValueIgnoringListener (0.5f, nullptr);
        manager->setModulationAmount (inputGain, modulator, 0.25f);
        manager->getHighlightState().setSelectedModulator (modulator);
        for (auto c : { Case { false, true }, Case { true, false } })
        {
            SCOPED_TRACE (c.bypassed);
            manager->setModulationAmount (inputGain, modulator, 0.25f);
            parameters->getNodeValueTree (info().nodeId)
                .setProperty (QVXModulationManager::getModulationPropertyIdentifier (info(), QVXParamInfo::Bypass, modulator), c.bypassed, nullptr);
            const auto image = render (*lines);
            // Row 1 is the middle of the bar. Column 93 x 0.65 rounds to 60, within the bar's 46.5
            // to 69.75, and 93 x 0.35 rounds to 33, left of it.
            const auto inBar = image.getPixelAt (juce::roundToInt (93.0f * 0.65f), 1);
            const auto beforeBar = image.getPixelAt (juce::roundToInt (93.0f * 0.35f), 1);
            EXPECT_EQ (inBar.getRed() > 200 && inBar.getBlue() < 100, c.barShown);   // the selected colour, yellow
            EXPECT_EQ (beforeBar.getAlpha(), 0);
        }
    });
}

TEST_F (QVXModulationSliderTest, TheLabelShowsTheModulatedValueClampedAndWithoutBrackets)
{
    struct Case { float value, amount; QVXParameterLabel::DisplayValueType display; float factor; float shown; };
    onMessageThread ([this]
    {
        auto& parameter = *parameters->getParameterForID (inputGain);
        auto& label = container->getNameLabel();
        // Locking the parameter puts brackets round its name, as the last expectation shows. The
        // value texts must come out without them.
        session->tree.setProperty (QVXSessionInfo::getParameterLockKey (parameter.getParameterID()), true, nullptr);
        // The sums are 0.9 + 0.25 = 1.15, held at 1; 0.1 - 0.25 = -0.15, held at 0; and 0.4 + 0.25
        // x factor, which is 0.4 for factor 0 and 0.525 for 0.5.
        for (auto c : { Case { 0.9f, 0.25f, QVXParameterLabel::ModulatedValue, 1.0f, 1.0f },
                        Case { 0.1f, -0.25f, QVXParameterLabel::ModulatedValue, 1.0f, 0.0f },
                        Case { 0.4f, 0.25f, QVXParameterLabel::ScaledModulatedValue, 0.0f, 0.4f },
                        Case { 0.4f, 0.25f, QVXParameterLabel::ScaledModulatedValue, 0.5f, 0.525f } })
        {
            parameter.setValueIgnoringListener (c.value, nullptr);
            manager->setModulationAmount (inputGain, modulator, c.amount);
            label.update (c.display, modulator, c.factor);
            // The expected text comes from the parameter itself, so this checks the value shown
            // and not the formatting of its unit.
            EXPECT_EQ (label.getText(), parameter.getText (c.shown, 1));
        }
        label.update (QVXParameterLabel::ModulatedValue, -1, 1.0f);   // no connection: the name
        EXPECT_EQ (label.getText(), "[Input]");
    });
}

TEST_F (QVXModulationSliderTest, TheAssignmentDropdownOffersTheMatrixOnlyWhenTheEditorHasOne)
{
    onMessageThread ([this]
    {
        auto& dropdown = container->getModulationDropdown();
        EXPECT_EQ (dropdown.getTooltip(), QVXSharedModTooltips::ModConnectionDropdown);
        EXPECT_EQ (dropdown.createMenu().getNumItems(), 0);

        // The flag is read whenever a menu is created, so the same dropdown changes its offer
        // without being rebuilt.
        manager->modulationMatrixEnabled = true;
        juce::StringArray items;
        const auto menu = dropdown.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
        EXPECT_EQ (items, juce::StringArray ({ "-1:View in Mod Matrix" }));

        int matrixCalls = 0;
        dropdown.openMatrixCallback = [&matrixCalls] { ++matrixCalls; };
        // The result -1 opens the matrix, and 0, JUCE's result for a dismissed menu, must do
        // nothing, hence one call in total.
        dropdown.handleMenuResult (-1);
        dropdown.handleMenuResult (0);
        EXPECT_EQ (matrixCalls, 1);
        // Positive results are the modulator index plus one, which keeps 0 free for a dismissed
        // menu.
        dropdown.handleMenuResult (3);   // modulator 2 becomes the selected one
        EXPECT_EQ (manager->getHighlightState().getSelectedModulator(), 2);

        // The triangle's corners: inset by a sixth of the width, pointing down.
        dropdown.setSize (15, 15);
        // A sixth of 15 is 2.5, so the corners are expected near 2.5 and 15 - 2.5 = 12.5.
        const auto bounds = dropdown.getTriangle().getBounds();
        EXPECT_NEAR (bounds.getX(), 2.5f, 0.5f);
        EXPECT_NEAR (bounds.getRight(), 12.5f, 0.5f);
        EXPECT_LT (bounds.getBottom(), 11.0f);
    });
}
