/*
 * Checks the LFO column of an effect panel by building it at a fixed size and reading back its
 * children. The layout and tooltip tests compare positions and texts, while the other two follow
 * the bypass button: its toggle state decides whether the remaining controls are enabled and
 * whether a veil is painted. That state reaches the controls when verifyEnablementState runs,
 * either called directly or set off by a bus message or a notified button change. Panels are built
 * and used on the message thread through withPanel, one fresh panel per test.
 */
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSharedEffectTooltips.h"
#include "framework/core/QVXMessage.h"
#include "tests/views/QVXPhaserViewsFixture.h"

class QVXCoreEffectLfoPanelTest : public QVXPhaserViewsFixture
{
protected:
    /** Runs fn with a 177 x 356 panel on the message thread. */
    void withPanel (std::function<void (QVXCoreEffectLfoPanel&)> fn)
    {
        // fn and the panel are used by reference, so this call has to finish before withPanel
        // returns.
        onMessageThread ([&]
        {
            QVXCoreEffectLfoPanel panel (&services);
            panel.setBounds (10, 35, 177, 356);
            fn (panel);
        });
    }

    // The pointers lead into the panel and are valid while it lives. A control added to the panel
    // has to be listed here too, or the bypass test will not check it.
    static std::vector<juce::Component*> controlsButBypass (QVXCoreEffectLfoPanel& panel)
    {
        return { &panel.getDisplay(), &panel.getDepth(), &panel.getRate(), &panel.getShape(), &panel.getRandomize(),
                 &panel.getStereoOffset(), &panel.getSyncButton(), &panel.getSnapButton(), &panel.getStereoRandomButton() };
    }
};

TEST_F (QVXCoreEffectLfoPanelTest, LayoutInTheColumn)
{
    withPanel ([] (QVXCoreEffectLfoPanel& panel)
    {
        // Child bounds are relative to the panel, so the panel's own offset of (10, 35) does not
        // show up in them.
        EXPECT_EQ (panel.getBypassButton().getBounds(), juce::Rectangle<int> (1, 0, 24, 24));
        // Centred across the column: 9 + 159 + 9 = 177.
        EXPECT_EQ (panel.getDisplay().getBounds(), juce::Rectangle<int> (9, 32, 159, 57));
        EXPECT_EQ (panel.getStereoRandomButton().getBounds(), juce::Rectangle<int> (76, 263, 24, 24));

        auto& depth = panel.getDepth();
        // Integer division: 177 / 2 is 88, so an odd spare pixel falls to the right of the knob.
        EXPECT_EQ (depth.getX(), 177 / 2 - depth.getWidth() / 2);
        EXPECT_EQ (depth.getY(), 88);
        EXPECT_EQ (panel.getRate().getPosition(), juce::Point<int> (4, 198));
        EXPECT_EQ (panel.getRandomize().getPosition(), juce::Point<int> (4, 279));
        EXPECT_EQ (panel.getShape().getRight(), 177 - 4);
        EXPECT_EQ (panel.getStereoOffset().getRight(), 177 - 4);
        EXPECT_EQ (panel.getStereoOffset().getY(), 279);

        // Sync and Snap centred over their knobs.
        for (auto [button, knob] : { std::pair (&panel.getSyncButton(), &panel.getRate()), std::pair (&panel.getSnapButton(), &panel.getShape()) })
        {
            // withX (0) leaves the horizontal position out of this comparison; the next check
            // derives it from the knob, half of the 60 pixel button to either side of the knob's
            // centre.
            EXPECT_EQ (button->getBounds().withX (0), juce::Rectangle<int> (0, 181, 60, 18));
            EXPECT_EQ (button->getX(), knob->getX() + knob->getWidth() / 2 - 30);
        }
        EXPECT_EQ (panel.getSyncButton().getButtonText(), "Sync");
        EXPECT_EQ (panel.getSnapButton().getButtonText(), "Snap");
    });
}

TEST_F (QVXCoreEffectLfoPanelTest, EachControlCarriesItsTooltip)
{
    withPanel ([] (QVXCoreEffectLfoPanel& panel)
    {
        // Knobs and buttons share SettableTooltipClient as a base, which lets one table and one
        // loop cover both.
        const std::pair<juce::SettableTooltipClient*, juce::String> expected[] {
            { &panel.getDepth().getKnob(), QVXSharedEffectTooltips::getModDepthTooltip ("the effect") },
            { &panel.getRate().getKnob(), QVXMorphingLFOTooltips::Rate },
            { &panel.getShape().getKnob(), QVXMorphingLFOTooltips::Shape },
            { &panel.getRandomize().getKnob(), QVXMorphingLFOTooltips::Randomize },
            { &panel.getStereoOffset().getKnob(), QVXSharedEffectTooltips::ModStereoOffset },
            { &panel.getBypassButton(), QVXSharedEffectTooltips::ModBypass },
            { &panel.getSyncButton(), QVXMorphingLFOTooltips::RateSync },
            { &panel.getSnapButton(), QVXMorphingLFOTooltips::Snap },
            { &panel.getStereoRandomButton(), QVXSharedEffectTooltips::ModStereoRandom },
        };
        for (const auto& [client, text] : expected)
        {
            // Without this check an empty constant would match a control that had no tooltip at
            // all.
            EXPECT_FALSE (text.isEmpty());
            EXPECT_EQ (client->getTooltip(), text);
        }
    });
}

TEST_F (QVXCoreEffectLfoPanelTest, BypassDisablesEverythingButItselfAndVeilsTheColumn)
{
    withPanel ([] (QVXCoreEffectLfoPanel& panel)
    {
        // dontSendNotification changes the state without telling listeners, so the explicit call
        // below is what applies it to the controls.
        panel.getBypassButton().setToggleState (true, juce::dontSendNotification);
        panel.verifyEnablementState();
        for (auto* control : controlsButBypass (panel))
            EXPECT_FALSE (control->isEnabled()) << control->getName();
        EXPECT_TRUE (panel.getBypassButton().isEnabled());

        // The veil darkens below the bypass row only.
        juce::Image veiled (juce::Image::ARGB, 177, 356, true);
        {
            // The Graphics object ends with its block, before the pixels are read.
            juce::Graphics g (veiled);
            panel.paintOverChildren (g);
        }
        EXPECT_EQ (veiled.getPixelAt (100, 10).getAlpha(), 0);
        // 0x40 is 64 of 255, about a quarter opaque. The pixel at x = 0 on the same row stays
        // clear, so the veil does not reach the left edge.
        EXPECT_EQ (veiled.getPixelAt (100, 200).getAlpha(), 0x40);
        EXPECT_EQ (veiled.getPixelAt (0, 200).getAlpha(), 0);

        // The same call must also undo the disabling, not just apply it.
        panel.getBypassButton().setToggleState (false, juce::dontSendNotification);
        panel.verifyEnablementState();
        for (auto* control : controlsButBypass (panel))
            EXPECT_TRUE (control->isEnabled());

        juce::Image clear (juce::Image::ARGB, 177, 356, true);
        {
            juce::Graphics g (clear);
            panel.paintOverChildren (g);
        }
        EXPECT_EQ (countOpaque (clear), 0);
    });
}

TEST_F (QVXCoreEffectLfoPanelTest, PresetLoadsAndBypassClicksRecheckTheColumn)
{
    withPanel ([this] (QVXCoreEffectLfoPanel& panel)
    {
        struct Case { juce::String id; bool rechecks; };
        const Case cases[] { { QVXMessageIDs::PRESET_LOAD_FINISHED, true }, { QVXMessageIDs::SUB_PRESET_LOAD_FINISHED, true },
                             { "SOMETHING_ELSE", false } };
        for (const auto& c : cases)
        {
            // Each case starts from an enabled column. Otherwise the controls disabled by the
            // first message would make the second case pass without any re-check.
            panel.getBypassButton().setToggleState (false, juce::dontSendNotification);
            panel.verifyEnablementState();
            // A preset turned the bypass on behind the panel's back.
            panel.getBypassButton().setToggleState (true, juce::dontSendNotification);
            bus.postMessage (c.id);   // on the message thread: delivered at once
            // With the bypass on, a re-check disables the rate knob. After an unrelated message
            // the knob must still hold its old, enabled state.
            EXPECT_EQ (panel.getRate().isEnabled(), ! c.rechecks) << c.id;
        }

        // A click on the (unbound) bypass toggles it and re-checks at once.
        panel.getBypassButton().setToggleState (false, juce::dontSendNotification);
        panel.verifyEnablementState();
        // sendNotificationSync calls the listeners before returning, so the result can be tested
        // on the next line.
        panel.getBypassButton().setToggleState (true, juce::sendNotificationSync);
        EXPECT_FALSE (panel.getShape().isEnabled());
    });
}
