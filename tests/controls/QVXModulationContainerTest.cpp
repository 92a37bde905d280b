/*
 * Exercises a modulation container from the outside: when it accepts the mouse, which drag
 * descriptions it takes, what a drop or a ctrl-click does, and when its renderer is visible.
 * Results are read from the shared modulation state, the graph and a recorder of sent messages.
 * Modifier keys are simulated by an object that lives around the call under test, while one test
 * runs a real drag through a desktop window and waits for it to end. Component work happens on the
 * message thread.
 */
#include "framework/ui/controls/QVXModulationContainer.h"
#include "framework/ui/controls/QVXModulationRenderer.h"
#include "framework/ui/controls/QVXModulationSlider.h"
#include "tests/controls/QVXModulationTestFixture.h"

namespace
{
constexpr int feedback = 9;
constexpr int dryWet = 2;

// Wraps a description as a drop at (5, 5) with no source component, so the container has just the
// description to judge by.
juce::DragAndDropTarget::SourceDetails details (const juce::var& description)
{
    return { description, nullptr, { 5, 5 } };
}

/** An editor-like window that can start a drag: a press on its source starts dragging a description. */
struct DragWindow : public juce::Component, public juce::DragAndDropContainer
{
    struct Source : public juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override
        {
            // The press starts the drag at once, without any movement. A small blank image is
            // passed in, so the look of the source plays no part.
            if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
                container->startDragging (description, this, juce::ScaledImage (juce::Image (juce::Image::ARGB, 4, 4, true)));
        }
        juce::var description;
    };

    DragWindow()
    {
        setBounds (0, 0, 200, 100);
        source.setBounds (0, 0, 50, 50);
        addAndMakeVisible (source);
    }
    Source source;
};
} // namespace

using QVXModulationContainerTest = QVXModulationTestFixture;

TEST_F (QVXModulationContainerTest, HitOnlyWithCtrlOrDuringADragElseOnlyItsChildren)
{
    onMessageThread ([this]
    {
        QVXModulationContainer container (&services);
        container.setBounds (0, 0, 40, 40);
        juce::Component child;
        child.setBounds (0, 0, 10, 10);
        container.addAndMakeVisible (child);

        // x serves as both coordinates: 5 lies on the 10 by 10 child, 20 lies on the bare
        // container. Without ctrl just the child is hit, and shift or alt alone changes nothing.
        struct Case { int keys; int x; bool hit; };
        for (const auto c : { Case { 0, 20, false }, Case { 0, 5, true }, Case { juce::ModifierKeys::ctrlModifier, 20, true },
                              Case { juce::ModifierKeys::shiftModifier, 20, false }, Case { juce::ModifierKeys::altModifier, 20, false } })
        {
            SCOPED_TRACE (testing::Message() << "keys " << c.keys << " x " << c.x);
            // Must stay alive across the hitTest call, which is the moment the keys are looked at.
            QVXHeldKeys keys (c.keys);
            EXPECT_EQ (container.hitTest (c.x, c.x), c.hit);
        }
    });
}

TEST_F (QVXModulationContainerTest, ADragInProgressInTheEnclosingContainerMakesItHit)
{
    std::unique_ptr<DragWindow> window;
    QVXModulationContainer* container = nullptr;
    onMessageThread ([this, &window, &container]
    {
        window = std::make_unique<DragWindow>();
        window->source.description = "a file";   // any drag counts, not only modulation sources
        auto owned = std::make_unique<QVXModulationContainer> (&services);
        // Ownership passes to the raw pointer, since adding a child by pointer does not make the
        // window its owner. The container is deleted by hand at the end of the test.
        container = owned.release();
        container->setBounds (100, 0, 50, 50);
        window->addAndMakeVisible (container);
        window->addToDesktop (0);
        window->setVisible (true);
        // The baseline: no key and no drag, so the same point must miss. The same check after the
        // press can then succeed only because of the drag.
        EXPECT_FALSE (container->hitTest (10, 10));

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto t = juce::Time::currentTimeMillis();
        // (10, 10) falls on the source, which covers 0 to 50, and not on the container, which
        // starts at x 100. Going through the peer gives the drag a real mouse source to follow.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f },
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, t);
        EXPECT_TRUE (window->isDragAndDropActive());
        EXPECT_TRUE (container->hitTest (10, 10));

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f }, juce::ModifierKeys(), 1.0f, 0.0f, t + 10);
    });
    // The drag ends with the release, once the drag image has seen it.
    bool active = true;
    // Ten seconds is an upper limit for a slow machine; the loop leaves as soon as the drag is
    // over.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (active && juce::Time::getMillisecondCounter() < deadline)
    {
        ASSERT_TRUE (QVXTestMessageThread::get().flush (1));
        // The drag state belongs to the message thread, so it is read there, and this thread
        // sleeps between rounds to let timers run.
        onMessageThread ([&window, &active] { active = window->isDragAndDropActive(); });
        if (active)
            juce::Thread::sleep (5);   // the drag image notices the release on its own timer
    }
    onMessageThread ([&window, &container]
    {
        EXPECT_FALSE (window->isDragAndDropActive());
        EXPECT_FALSE (container->hitTest (10, 10));
        // The child goes before its parent, and both go on the message thread.
        delete container;
        window.reset();
    });
}

TEST_F (QVXModulationContainerTest, RefusesOtherDescriptionsAndAnUnboundParameter)
{
    onMessageThread ([this]
    {
        QVXModulationContainer container (&services);
        // The description is a valid one, so the refusal can come only from the lack of a
        // parameter. The same description is accepted once the parameter is set.
        EXPECT_FALSE (container.isInterestedInDragSource (details (qvxModulationSourceDescription (1))));

        container.setParameter (parameters->getParameterForID (feedback));
        struct Case { juce::var description; bool interested; };
        // Each refused case breaks one part of the form: a bare string in place of an array, a
        // wrong tag, a tag without an index, and an empty value.
        const Case cases[] = {
            { qvxModulationSourceDescription (1), true },
            { "modulation source", false },
            { juce::Array<juce::var> { juce::var ("preset"), juce::var (1) }, false },
            { juce::Array<juce::var> { juce::var ("modulation source") }, false },
            { juce::var(), false },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::JSON::toString (c.description, true).toStdString());
            EXPECT_EQ (container.isInterestedInDragSource (details (c.description)), c.interested);
        }

        // An existing connection is not offered twice.
        modulation->createModulationConnection (feedback, 1);
        EXPECT_FALSE (container.isInterestedInDragSource (details (qvxModulationSourceDescription (1))));
    });
}

TEST_F (QVXModulationContainerTest, ADropConnectsBipolarOnlyWithExactlyShiftAndAltAndOpensTheMatrixOnlyWhenFlagged)
{
    struct Case { int keys; bool openOnDrop; bool bipolar; int matrixMessages; };
    constexpr auto shift = juce::ModifierKeys::shiftModifier, alt = juce::ModifierKeys::altModifier;
    // Bipolar needs shift and alt together. Adding ctrl or the right button spoils the match,
    // while the left button does not count. The number of messages follows openOnDrop alone,
    // whatever the keys are.
    const Case cases[] = {
        { 0, false, false, 0 },
        { shift | alt, false, true, 0 },
        { shift, true, false, 1 },
        { shift | alt | juce::ModifierKeys::ctrlModifier, true, false, 1 },
        { shift | alt | juce::ModifierKeys::rightButtonModifier, false, false, 0 },
        { shift | alt | juce::ModifierKeys::leftButtonModifier, true, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "keys " << c.keys << " open " << c.openOnDrop);
        onMessageThread ([this, c]
        {
            // The recorder outlives each case, so it is emptied to let the count below refer to
            // this drop only.
            recorder->received.clear();
            QVXModulationContainer container (&services);
            container.setParameter (parameters->getParameterForID (dryWet));
            container.openMatrixOnDrop = c.openOnDrop;
            {
                // The inner block limits the simulated keys to the drop itself, so the checks run
                // with them released.
                QVXHeldKeys keys (c.keys);
                container.itemDropped (details (qvxModulationSourceDescription (2)));
            }
            EXPECT_TRUE (connected (dryWet, 2));
            EXPECT_EQ (modulation->isModulationBiPolar (dryWet, 2), c.bipolar);
            EXPECT_EQ (recorder->received.size(), c.matrixMessages);
            if (c.matrixMessages > 0)
            {
                // Opening the matrix must also select the parameter that was dropped on, so that
                // the matrix shows the right one.
                EXPECT_EQ (modulation->getMatrixState().getSelectedParameter(), dryWet);
            }
            // The modulation state is shared by the cases. Without this the next drop would find
            // the connection already there.
            modulation->removeModulationConnection (dryWet, 2);
        });
    }
}

TEST_F (QVXModulationContainerTest, CtrlClickSelectsTheParameterAndOpensTheMatrixOnlyWhenBound)
{
    onMessageThread ([this]
    {
        QVXModulationContainer container (&services);
        // One event serves both clicks, so the binding is the only difference between the silent
        // click and the one that opens the matrix.
        const auto click = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f },
                                             juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier),
                                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &container, &container, juce::Time::getCurrentTime(),
                                             { 2.0f, 2.0f }, juce::Time::getCurrentTime(), 1, false);
        container.mouseDown (click);
        EXPECT_TRUE (recorder->received.isEmpty());

        container.setParameter (parameters->getParameterForID (feedback));
        container.mouseDown (click);
        // Compares the whole list, so a second message would fail as well as a missing one.
        EXPECT_EQ (recorder->received, juce::StringArray { QVXMessageIDs::OPEN_MOD_MATRIX });
        EXPECT_EQ (modulation->getMatrixState().getSelectedParameter(), feedback);
    });
}

TEST_F (QVXModulationContainerTest, RendererFollowsTheShownConnectionOfItsOwnParameterOnly)
{
    onMessageThread ([this]
    {
        QVXModulationContainer container (&services);
        container.setBounds (0, 0, 60, 40);
        container.setRenderer (std::make_unique<QVXModulationRenderer> (&services));
        auto& renderer = *container.getRenderer();
        // The renderer is installed before a parameter is set and reports -1 until then. Setting
        // the parameter later must pass the index on to the renderer, its depth slider and its
        // dropdown.
        EXPECT_EQ (renderer.getParameterIndex(), -1);
        container.setParameter (parameters->getParameterForID (feedback));
        EXPECT_EQ (renderer.getParameterIndex(), feedback);
        EXPECT_EQ (renderer.getDepthSlider().parameterIndex, feedback);
        EXPECT_EQ (renderer.getDropdown().parameterIndex, feedback);
        EXPECT_EQ (renderer.getBounds(), container.getLocalBounds());
        auto& highlight = modulation->getHighlightState();
        const auto& info = parameters->getParameterForID (feedback)->description;

        // Every parameter of this product shares the node's modulation channels, so the connection is
        // put into the graph unannounced and only the notifications decide.
        highlight.setSelectedModulator (3);
        EXPECT_FALSE (renderer.isVisible());
        // The channel is the parameter's base plus 3, which is the one for modulator 3. The
        // connection now exists, yet the renderer stays hidden because nothing has told it.
        graph->createAndAddConnection (-1, 0, info.nodeId, info.modulationChannelBase + 3, false);
        // The message comes from another parameter. Although the graph already holds the
        // connection, a renderer bound to feedback must ignore it.
        parameters->getParameterForID (dryWet)->sendModulatorConnectionChangedMessage (3);
        EXPECT_FALSE (renderer.isVisible());
        EXPECT_EQ (renderer.getDepthSlider().modulatorIndex, -1);
        // The same message from its own parameter makes the renderer look again: it appears, and
        // the depth slider takes modulator 3 and the identifier of that amount.
        parameters->getParameterForID (feedback)->sendModulatorConnectionChangedMessage (3);
        EXPECT_TRUE (renderer.isVisible());
        EXPECT_EQ (renderer.getDepthSlider().modulatorIndex, 3);
        EXPECT_EQ (renderer.getDepthSlider().getPropertyID(), info.getModIdentifier (QVXParamInfo::Amount, 3));
        EXPECT_FALSE (renderer.getDropdown().isVisible());

        // The shown modulator is the selected one.
        highlight.setSelectedModulator (1);
        EXPECT_FALSE (renderer.isVisible());
        EXPECT_EQ (renderer.getDepthSlider().modulatorIndex, -1);
        EXPECT_TRUE (renderer.getDepthSlider().getPropertyID().isNull());
        // Selecting 3 again is enough to bring the renderer back, without another connection
        // message.
        highlight.setSelectedModulator (3);
        EXPECT_TRUE (renderer.isVisible());

        // Removal through the modulation object must reach the renderer by itself; no message is
        // sent by hand this time.
        modulation->removeModulationConnection (feedback, 3);
        EXPECT_FALSE (renderer.isVisible());
    });
}
