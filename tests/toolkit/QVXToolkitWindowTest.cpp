/*
 * Puts shadows, icons, fonts, gradients and two running animations on one desktop component, lets
 * the display drive it, and saves a picture. The message thread builds, paints and destroys the
 * showcase, while the test thread waits on atomic frame counters. Once ten frames have been
 * counted on both animations, their phases are checked against those counters. The frame rate has
 * to be set before the showcase is built, since the expected phases are worked out from it.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXSpecialCharacters.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/toolkit/QVXLoadingAnimation.h"
#include "framework/ui/toolkit/QVXNewShadows.h"
#include "framework/ui/toolkit/QVXSvg.h"
#include "tests/support/QVXToolkitFixture.h"

#include <BinaryData.h>

#include <array>
#include <atomic>
#include <cmath>

namespace Colors = QVXInterfaceDefines::Colors;
namespace Fonts = QVXInterfaceDefines::Fonts;

namespace
{
/** A loading animation that tells the test thread how many frames it has drawn. */
class CountingAnimation : public QVXLoadingAnimation
{
public:
    using QVXLoadingAnimation::QVXLoadingAnimation;
    // The base class goes first, so a frame is counted after its phase has advanced. The final
    // check relies on count and phase agreeing.
    void onVBlankCallback() override
    {
        QVXLoadingAnimation::onVBlankCallback();
        frames.fetch_add (1);
    }
    // Atomic because the message thread adds to it while the test thread polls it.
    std::atomic<int> frames { 0 };
};

/** Every shadow preset, every icon recoloured, every font and the running animations. */
class Showcase : public juce::Component
{
public:
    explicit Showcase (QVXProcessorInterface* services) : dots (services), bar (services)
    {
        // The mode number is also the array index, which paint uses again to find the preset and
        // label its cell.
        for (int mode = 0; mode < QVXNewShadows::NumShadowModes; ++mode)
            shadows[static_cast<size_t> (mode)].setShadowMode (static_cast<QVXNewShadows::QVXNewShadowsMode> (mode));

        // The two tab shapes have to stay last: paint gives the last two icons a wide area and the
        // others a square one.
        const std::pair<const char*, int> resources[] = {
            { BinaryData::Small_Knob_Gear_svg, BinaryData::Small_Knob_Gear_svgSize },
            { BinaryData::Output_Clip_Small_svg, BinaryData::Output_Clip_Small_svgSize },
            { BinaryData::Arrow_Icon_Left_svg, BinaryData::Arrow_Icon_Left_svgSize },
            { BinaryData::Arrow_Icon_Right_svg, BinaryData::Arrow_Icon_Right_svgSize },
            { BinaryData::Arrow_Down_svg, BinaryData::Arrow_Down_svgSize },
            { BinaryData::Checkbox_Check_svg, BinaryData::Checkbox_Check_svgSize },
            { BinaryData::Offline_Button_Icon_svg, BinaryData::Offline_Button_Icon_svgSize },
            { BinaryData::Online_Button_Icon_svg, BinaryData::Online_Button_Icon_svgSize },
            { BinaryData::actionable_issue_panel_urgent_icon_svg, BinaryData::actionable_issue_panel_urgent_icon_svgSize },
            { BinaryData::actionable_issue_panel_urgent_icon_small_svg, BinaryData::actionable_issue_panel_urgent_icon_small_svgSize },
            { BinaryData::actionable_issue_panel_bell_icon_svg, BinaryData::actionable_issue_panel_bell_icon_svgSize },
            { BinaryData::actionable_issue_panel_bell_icon_small_svg, BinaryData::actionable_issue_panel_bell_icon_small_svgSize },
            { BinaryData::actionable_issue_panel_logo_icon_svg, BinaryData::actionable_issue_panel_logo_icon_svgSize },
            { BinaryData::Offline_Button_Tab_svg, BinaryData::Offline_Button_Tab_svgSize },
            { BinaryData::Online_Button_Tab_svg, BinaryData::Online_Button_Tab_svgSize },
        };
        const juce::Colour tints[] = { Colors::PURPS_200, Colors::TEAL_200, Colors::ORANGE_100, Colors::PINK_100, Colors::BLUE_100 };

        // The five tints repeat along the list: icon 7 takes tint 7 % 5 = 2, ORANGE_100. The check
        // mark is recognised by the address of its data, and skipping it does not shift the tints
        // of the icons after it.
        for (size_t i = 0; i < std::size (resources); ++i)
        {
            auto& icon = icons.emplace_back (std::make_unique<QVXSvg>());
            icon->setData (resources[i].first, static_cast<size_t> (resources[i].second));
            if (resources[i].first != BinaryData::Checkbox_Check_svg)   // the check mark keeps its own colours
                icon->setColour (tints[i % std::size (tints)]);
        }

        dots.setDotSize (8.0f);
        bar.setStyle (QVXLoadingAnimation::Bar);
        for (auto* animation : { &dots, &bar })
        {
            addAndMakeVisible (animation);
            // The starting phase is set before the callback is switched on, so no frame is counted
            // from another phase. The bar's first frame takes it from 980 to 1013.33, which wraps
            // to 13.33.
            animation->setPhase (animation == &bar ? barStartPhase : 0.0f);
            animation->setCallVBlankCallback (true);
        }
        dots.setBounds (760, 470, 60, 60);
        bar.setBounds (700, 560, 180, 20);
        setSize (900, 620);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Colors::MONO_800);

        for (int mode = 0; mode < QVXNewShadows::NumShadowModes; ++mode)
        {
            // Eight cells to a row, each 110 x 72: mode 9 is column 1, row 1, with its corner at
            // (120, 82).
            const auto cell = juce::Rectangle<int> (10 + (mode % 8) * 110, 10 + (mode / 8) * 72, 110, 72);
            const auto body = cell.toFloat().withSizeKeepingCentre (60.0f, 30.0f);
            juce::Path outline;
            // The body is drawn in component coordinates, but the outline is given relative to the
            // cell's corner. For mode 0 the body is at (35, 31) and the cell at (10, 10), so the
            // outline starts at (25, 21).
            outline.addRoundedRectangle (body.translated (static_cast<float> (-cell.getX()), static_cast<float> (-cell.getY())), 6.0f);
            // Drop shadows lie under the body, inner ones over it.
            auto& shadow = shadows[static_cast<size_t> (mode)];
            // The first layer decides for the whole preset whether it is drawn before or after the
            // body.
            const auto isInner = shadow.getShadowLayers().getFirst().inner;
            if (! isInner)
                shadow.renderForPath (g, cell, outline);
            g.setColour (Colors::MONO_600);
            g.fillRoundedRectangle (body, 6.0f);
            if (isInner)
                shadow.renderForPath (g, cell, outline);
            g.setColour (Colors::MONO_100);
            g.setFont (Fonts::INTERTEXT_SM);
            g.drawText (juce::String (mode), body, juce::Justification::centred);
        }

        for (size_t i = 0; i < icons.size(); ++i)
        {
            // With 15 icons the tabs are 13 and 14, placed at x = 10 and 130. The 13 in the next
            // line is the index of the first tab, so it has to change together with the length of
            // the list.
            const auto isTab = i >= icons.size() - 2;
            const auto area = isTab ? juce::Rectangle<float> (10.0f + static_cast<float> (i - 13) * 120.0f, 360.0f, 107.0f, 22.0f)
                                    : juce::Rectangle<float> (10.0f + static_cast<float> (i) * 46.0f, 310.0f, 32.0f, 32.0f);
            icons[i]->paintSVG (g, area);
        }

        const std::pair<const char*, const juce::Font*> styles[] = {
            { "INTERTEXT_XSM", &Fonts::INTERTEXT_XSM.get() }, { "INTERTEXT_SM", &Fonts::INTERTEXT_SM.get() },
            { "INTERTEXT_BASE", &Fonts::INTERTEXT_BASE.get() }, { "INTERTEXT_LG", &Fonts::INTERTEXT_LG.get() },
            { "DISPLAYTEXT_SM", &Fonts::DISPLAYTEXT_SM.get() }, { "DISPLAYTEXT_BASE", &Fonts::DISPLAYTEXT_BASE.get() },
            { "A2RGMono12pt", &QVXInterfaceDefines::Brisel::A2RGMono12pt.get() }, { "INTERTEXT_JUMBO", &Fonts::INTERTEXT_JUMBO.get() },
        };
        float y = 395.0f;
        g.setColour (Colors::MONO_100);
        for (const auto& [name, font] : styles)
        {
            g.setFont (*font);
            // Rows follow the real height of each font, rounded up, plus a gap of 4: a font 14.2
            // high moves the next row down by 19.
            const auto height = std::ceil (font->getHeight()) + 4.0f;
            g.drawText (juce::String (name) + " Phaser 1.3 Hz", juce::Rectangle<float> (10.0f, y, 660.0f, height), juce::Justification::centredLeft);
            y += height;
        }

        const auto notes = QVXGraphicHelpers::escapeMusicalNotes ("Key: C" + QVXSpecialCharacters::SharpSymbol + " / D"
                                                                      + QVXSpecialCharacters::FlatSymbol + " minor",
                                                                  Fonts::INTERTEXT_LG, Colors::TEAL_100);
        notes.draw (g, { 700.0f, 400.0f, 190.0f, 24.0f });

        QVXGraphicHelpers::paintPopupPanelBackplate (g, { 700, 300, 190, 90 }, 8.0f, false);
        QVXGraphicHelpers::drawHorizontalDividerLine (g, 345.5f, 710.0f, 880.0f, Colors::MONO_400.withAlpha (0.0f), Colors::MONO_100, 1.0f);
        // Two light bands lie at a quarter and three quarters of the way, and both ends are
        // MONO_700, so the colours match where the gradient closes on itself.
        juce::ColourGradient brushed (Colors::MONO_700, 715.0f, 0.0f, Colors::MONO_700, 755.0f, 0.0f, false);
        brushed.addColour (0.25, Colors::MONO_400);
        brushed.addColour (0.5, Colors::MONO_700);
        brushed.addColour (0.75, Colors::MONO_400);
        {
            // Restores the clip region at the end of the block. The crescent below is centred at
            // (840, 455), outside this 40 x 40 square, and would otherwise be cut away.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (juce::Rectangle<int> (715, 435, 40, 40));
            QVXGraphicHelpers::fillAngleGradient (g, brushed, { 715, 435, 40, 40 }, 0.1f);
        }
        g.setColour (Colors::PURPS_200);
        g.fillPath (QVXGraphicHelpers::createCrescent (840.0f, 455.0f, 22.0f, 18.0f, juce::MathConstants<float>::pi / 4.0f));
    }

    CountingAnimation dots, bar;
    static constexpr float barStartPhase = 980.0f;   // wraps past 1000 at its first frame

private:
    std::array<QVXNewShadows, QVXNewShadows::NumShadowModes> shadows;
    std::vector<std::unique_ptr<QVXSvg>> icons;
};
} // namespace

class QVXToolkitWindowTest : public QVXToolkitFixture {};

TEST_F (QVXToolkitWindowTest, ShowcaseAnimatesOnTheDisplayAndIsSavedAsPng)
{
    // The display is looked up on the message thread, but the skip stands in the test body:
    // GTEST_SKIP returns from the function it is in, so inside the lambda it would not end the
    // test.
    bool hasDisplay = false;
    onMessageThread ([&hasDisplay] { hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; });
    if (! hasDisplay)
        GTEST_SKIP() << "no display: run under xvfb-run";

    globalInfo.frameRateHz = 30.0;
    std::unique_ptr<Showcase> showcase;
    onMessageThread ([&]
    {
        showcase = std::make_unique<Showcase> (&services);
        showcase->setTopLeftPosition (40, 40);
        showcase->addToDesktop (0);
        showcase->setVisible (true);
    });

    // The real per-frame callback drives both animations; ten frames at 30 Hz take a third of a second.
    EXPECT_TRUE (qvxWaitUntil ([&] { return showcase->dots.frames.load() >= 10 && showcase->bar.frames.load() >= 10; }, 20000));

    onMessageThread ([&]
    {
        EXPECT_GT (showcase->dots.getPhase(), 0.0f);
        const auto snapshot = showcase->createComponentSnapshot (showcase->getLocalBounds());
        EXPECT_EQ (snapshot.getWidth(), 900);

        // A picture to look at, kept in the system's temporary folder: where it cannot be written is
        // no verdict on the toolkit.
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("toolkit_showcase.png");
        // An older picture is removed first, because the stream would otherwise append to it.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (snapshot, stream))
            std::cout << "[ showcase ] " << file.getFullPathName() << std::endl;

        // Each shown frame advances the phase by the nominal interval (33.33 ms at 30 Hz), wrapping at 1000.
        showcase->dots.setCallVBlankCallback (false);
        showcase->bar.setCallVBlankCallback (false);
        const auto interval = 1000.0 / 30.0;
        // After 40 frames the dots have advanced 1333.33 and stand at 333.33. After 10 frames the
        // bar has gone from 980 to 1313.33 and stands at 313.33. The tolerance of 0.05 absorbs the
        // rounding that builds up when a float phase is advanced frame by frame.
        EXPECT_NEAR (showcase->dots.getPhase(), std::fmod (showcase->dots.frames.load() * interval, 1000.0), 0.05);
        EXPECT_NEAR (showcase->bar.getPhase(), std::fmod (Showcase::barStartPhase + showcase->bar.frames.load() * interval, 1000.0), 0.05);
        // Destroyed here because the component was created on the message thread and is still on
        // the desktop; the pointer itself belongs to the test thread's stack.
        showcase.reset();
    });
}
