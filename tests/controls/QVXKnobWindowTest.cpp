/*
 * Puts one bound container of each knob style into a real desktop window and drives every one with
 * synthetic pointer events: a drag, a double-click and a right click. The handlers are called
 * directly, so nothing depends on the real mouse. The window is created, used and destroyed on the
 * message thread, and the queue is flushed in between while the window still exists. If an
 * environment variable names a folder, the window is also saved there as a picture at two scales.
 */
#include "framework/ui/controls/QVXKnobContainer.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/controls/QVXKnobTestSupport.h"

using namespace QVXKnobTestSupport;

namespace
{
    constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;

    /** A window holding one bound container of each style, on a dark backplate. */
    struct KnobWindow : public juce::Component
    {
        explicit KnobWindow (QVXProcessorInterface* services)
        {
            int x = 10, y = 10, rowHeight = 0;
            for (int style = 0; style < NumKnobStyles; ++style)
            {
                auto container = std::make_unique<QVXKnobContainer> (services);
                container->setKnobStyle ((QVXParameterKnobStyle) style);
                // The ids run from 0 to 13 and then repeat, so style 15 shares parameter 1 with
                // style 1. The test therefore sets the parameter afresh for each container.
                container->setParameterID (style % 14);
                // Starts a new row when the container would end beyond 900. At x 850 a width of 60
                // would reach 910, so it moves to x 10, below the tallest container of the
                // finished row.
                if (x + container->getWidth() > 900)
                    x = 10, y += rowHeight + 30, rowHeight = 0;
                container->setTopLeftPosition (x, y);
                x += container->getWidth() + 20;
                rowHeight = juce::jmax (rowHeight, container->getHeight());
                addAndMakeVisible (*container);
                containers.push_back (std::move (container));
            }
            setSize (920, y + rowHeight + 40);
        }

        void paint (juce::Graphics& g) override { g.fillAll (QVXInterfaceDefines::Colors::MONO_900); }

        // Owns the containers; adding them as children above does not. Members are destroyed
        // before the Component base, so each child leaves its parent while that parent's base is
        // still intact.
        std::vector<std::unique_ptr<QVXKnobContainer>> containers;
    };
} // namespace

using QVXKnobWindowTest = QVXControlsFixture;

TEST_F (QVXKnobWindowTest, EveryStyleInAWindowTakesDragsDoubleClicksAndRightClicks)
{
    std::unique_ptr<KnobWindow> window;
    onMessageThread ([this, &window]
    {
        window = std::make_unique<KnobWindow> (&services);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);

        for (auto& container : window->containers)
        {
            SCOPED_TRACE ((int) container->getKnobStyle());
            auto& knob = container->getKnob();
            auto& parameter = *container->getParameter();
            // A fixed mapping and a start at 0 make the results below independent of the style
            // handled before.
            parameter.setCurrentMappingSkipModel (0);
            parameter.setValueIgnoringListener (0.0f, nullptr);
            // The events are synthetic, so the knob is told through this hook that a pointer holds
            // it. The hook is removed before the release.
            knob.isHeldByPointer = [] (const QVXParameterKnob&) { return true; };

            // A drag of half the sensitivity moves the value half-way.
            const auto horizontal = knob.getSliderStyle() == juce::Slider::LinearHorizontal;
            const juce::Point<float> start (5.0f, 5.0f);
            knob.mouseDown (pointerEvent (knob, start, leftButton, start));
            // Horizontal sliders are dragged to the right, the others upwards, which is negative
            // y. 92.5 pixels is half of 185.
            knob.mouseDrag (pointerEvent (knob, horizontal ? start.translated (92.5f, 0.0f) : start.translated (0.0f, -92.5f), leftButton, start));
            knob.isHeldByPointer = nullptr;
            knob.mouseUp (pointerEvent (knob, start, 0, start));
            EXPECT_NEAR (parameter.getValue(), 0.5f, 0.02f);

            // A double-click on the knob resets the parameter to its mapping's default.
            knob.mouseDoubleClick (pointerEvent (knob, start, leftButton, start, 2));
            // A direct call to the knob's handler reaches no mouse listeners, so the container's
            // handler is called as well.
            container->mouseDoubleClick (pointerEvent (knob, start, leftButton, start, 2, &knob));
            // The default is in the parameter's own units while getValue is normalised, hence the
            // conversion.
            EXPECT_NEAR (parameter.getValue(), parameter.getCurrentMapping().range.convertTo0to1 (parameter.getCurrentMapping().defaultValue), 1.0e-4);

            // A right click opens the parameter menu (anchored on a new child at the click).
            const auto childrenBefore = container->getNumChildComponents();
            container->mouseDown (pointerEvent (knob, start, juce::ModifierKeys::rightButtonModifier, start, 1, &knob));
            EXPECT_EQ (container->getNumChildComponents(), childrenBefore + 1);
            // Closes the menu so that the next style starts without one open.
            juce::PopupMenu::dismissAllActiveMenus();
        }
    });
    EXPECT_TRUE (QVXTestMessageThread::get().flush());

    const auto folder = juce::SystemStats::getEnvironmentVariable ("TOVREN_KNOB_PNG_DIR", {});
    onMessageThread ([&window, folder]
    {
        if (folder.isNotEmpty())
            for (auto scale : { 1.0f, 2.0f })
            {
                juce::File file (folder + "/knob-styles-" + juce::String ((int) scale) + "x.png");
                // FileOutputStream appends to an existing file, so an old picture has to go first.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (render (*window, scale), out);
            }
        window.reset();
    });
}
