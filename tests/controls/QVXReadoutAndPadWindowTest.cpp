#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/controls/QVXValueReadoutSlider.h"
#include "framework/ui/controls/QVXXYPad.h"
#include "framework/ui/toolkit/QVXLabel.h"
#include "tests/controls/QVXModulationTestFixture.h"

namespace
{
const juce::Identifier notches { "NumberOfNotches" };
constexpr int dryWet = 2;
constexpr int randomize = 5;

/** A dark window with the notch readout (left) and a pad on two parameters (right). */
struct Window : public juce::Component
{
    explicit Window (QVXProcessorInterface* services) : readout (services), pad (services)
    {
        readout.getSlider().setRange (1.0, 24.0, 1.0);
        readout.getLook().font = QVXInterfaceDefines::Fonts::INTERTEXT_JUMBO;
        readout.getLabel().setFont (QVXInterfaceDefines::Fonts::INTERTEXT_JUMBO);
        readout.drawBackground = true;
        readout.setBounds (20, 60, 100, 80);
        pad.setBounds (150, 20, 220, 160);
        addAndMakeVisible (readout);
        addAndMakeVisible (pad);
        setBounds (100, 100, 390, 200);
    }
    void paint (juce::Graphics& g) override { g.fillAll (QVXInterfaceDefines::Colors::MONO_1000); }

    QVXValueReadoutSlider readout;
    QVXXYPad pad;
};
} // namespace

using QVXReadoutAndPadWindowTest = QVXModulationTestFixture;

TEST_F (QVXReadoutAndPadWindowTest, SyntheticDragsTypingAndWheelReachTheBindings)
{
    std::unique_ptr<Window> window;
    juce::int64 time = juce::Time::currentTimeMillis();
    const auto send = [&window, &time] (juce::Point<float> at, int buttons)
    {
        time += 40;
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                             1.0f, 0.0f, time);
    };
    constexpr auto left = juce::ModifierKeys::leftButtonModifier;

    onMessageThread ([this, &window]
    {
        parameters->getNodeValueTree (3).setProperty (notches, 8, nullptr);
        parameters->getParameterForID (dryWet)->setValue (0.5f);
        parameters->getParameterForID (randomize)->setValue (0.5f);
        window = std::make_unique<Window> (&services);
        window->readout.setNodePropertyID (3, notches);
        window->pad.setParameters (parameters->getParameterForID (dryWet), parameters->getParameterForID (randomize));
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
    });

    // A drag upwards on the readout raises the notch count; the release opens no editor.
    onMessageThread ([this, &window, &send]
    {
        send ({ 70.0f, 100.0f }, 0);
        send ({ 70.0f, 100.0f }, left);
        for (float y = 95.0f; y >= 60.0f; y -= 5.0f)
            send ({ 70.0f, y }, left);
        send ({ 70.0f, 60.0f }, 0);
        EXPECT_GT (static_cast<int> (parameters->getNodeValueTree (3)[notches]), 8);
        EXPECT_FALSE (window->readout.getLabel().isVisible());
    });

    // A click opens the editor; typed digits and Return apply the value, clamped to 24.
    onMessageThread ([&window, &send, &time]
    {
        time += 1000;   // not a double click
        send ({ 70.0f, 100.0f }, left);
        send ({ 70.0f, 100.0f }, 0);
        ASSERT_NE (window->readout.getLabel().getCurrentTextEditor(), nullptr);
        auto* peer = window->getPeer();
        for (const auto c : juce::String ("30"))
            peer->handleKeyPress (juce::KeyPress (c, {}, c));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    onMessageThread ([this, &window]
    {
        EXPECT_EQ (parameters->getNodeValueTree (3)[notches], juce::var (24.0));
        EXPECT_FALSE (window->readout.getLabel().isVisible());
    });

    // The pad: a click beside the handle jumps there, a drag moves both values, the wheel moves Y.
    onMessageThread ([this, &window, &send, &time]
    {
        time += 1000;
        auto* x = parameters->getParameterForID (dryWet);
        auto* y = parameters->getParameterForID (randomize);
        send ({ 200.0f, 150.0f }, left);
        const auto xAfterJump = x->getValue();
        EXPECT_LT (xAfterJump, 0.5f);
        EXPECT_LT (y->getValue(), 0.5f);
        send ({ 240.0f, 120.0f }, left);
        send ({ 240.0f, 120.0f }, 0);
        EXPECT_GT (x->getValue(), xAfterJump);

        const auto yBefore = y->getValue();
        juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
        window->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 300.0f, 60.0f }, time += 40, wheel);
        EXPECT_NEAR (y->getValue(), yBefore + 0.05f, 1.0e-5f);
    });

    // Hover the readout so it shows its darker colour, the handle under the pointer, then take a picture.
    juce::Image shot;
    onMessageThread ([&window, &send, &shot]
    {
        const auto handle = window->pad.getHandleBounds().getCentre() + window->pad.getPosition().toFloat();
        // The pad reads the desktop pointer for its hover look: the virtual display's pointer goes there too.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (window->localPointToGlobal (handle));
        send (handle, 0);
        window->pad.repaint();
        shot = window->createComponentSnapshot (window->getLocalBounds());
    });
    if (const auto* folder = std::getenv ("TOVREN_SCREENSHOT_DIR"))
    {
        juce::FileOutputStream stream (juce::File (folder).getChildFile ("readout-and-pad.png"));
        if (stream.openedOk())
        {
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (shot, stream);
        }
    }
    ASSERT_TRUE (shot.isValid());
    // The readout's background pill and the pad's value tab (the pointer is on the handle).
    EXPECT_EQ (shot.getPixelAt (30, 70), QVXInterfaceDefines::Colors::MONO_800);
    EXPECT_EQ (shot.getPixelAt (150 + 218, 20 + 13), QVXInterfaceDefines::Colors::MONO_100);

    onMessageThread ([&window] { window.reset(); });
}
