/*
 * Checks a small two-bar level meter in two ways. The first tests call its static functions for
 * bar corners, fill height and fill colour with plain numbers. The others build the component,
 * give it bounds, a node and a direction, and either write levels into its ballistics object or
 * let a vertical blank callback fetch them from rendered audio. That object is the state shared
 * between updating and painting, so a test can change it between two paints and count the coloured
 * pixels.
 */
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "tests/views/QVXPhaserViewsFixture.h"

namespace Colors = QVXInterfaceDefines::Colors;
using Target = QVXMiniMeterTarget;

TEST (QVXEffectPanelMiniMeterPure, BarOutlinesLeanRightForInputAndMirrorForOutput)
{
    constexpr float w = 29.0f, h = 20.0f;
    using P = juce::Point<float>;
    // Corners run bottom left, top left, top right, bottom right. With w = 29 the left input bar
    // goes from x 0..3 at the bottom to 21..24 at the top, and the right one from 5..8 to 26..29.
    // Each bar is 3 wide with a gap of 2 between them. The values are whole numbers, so exact
    // float comparison holds.
    const std::array<P, 4> inputLeft { P (0, h), P (w - 8, 0), P (w - 5, 0), P (3, h) };
    const std::array<P, 4> inputRight { P (5, h), P (w - 3, 0), P (w, 0), P (8, h) };
    const std::array<P, 4> outputLeft { P (w - 5, h), P (3, 0), P (0, 0), P (w - 8, h) };
    const std::array<P, 4> outputRight { P (w, h), P (8, 0), P (5, 0), P (w - 3, h) };
    EXPECT_EQ (QVXEffectPanelMiniMeter::getBarCorners (Target::input, 0, w, h), inputLeft);
    EXPECT_EQ (QVXEffectPanelMiniMeter::getBarCorners (Target::input, 1, w, h), inputRight);
    EXPECT_EQ (QVXEffectPanelMiniMeter::getBarCorners (Target::output, 0, w, h), outputLeft);
    EXPECT_EQ (QVXEffectPanelMiniMeter::getBarCorners (Target::output, 1, w, h), outputRight);

    // The output's left bar is the input's right bar mirrored, so the left channel stays on the left.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (outputLeft[i].x, w - inputRight[i].x);
}

TEST (QVXEffectPanelMiniMeterPure, FillHeightFromLevel)
{
    // The empty rows are rounded and the rest is filled. At -31.5 dB the empty share is 31.5 / 60,
    // which is 10.5 of 20 rows. Rounding halves to even gives 10 empty and 10 filled, while
    // rounding halves up would leave 9 filled.
    struct Case { float db; int expected; };
    const Case cases[] = {
        { -60.0f, 0 }, { -90.0f, 0 },       // the floor and below: nothing coloured
        { 0.0f, 20 }, { 6.0f, 20 },         // full, never more than the meter
        { -30.0f, 10 },
        { -31.5f, 10 },                     // 10.5 empty rows round to 10 (even)
        { -34.5f, 8 },                      // 11.5 round to 12 (even)
    };
    for (const auto& c : cases)
        EXPECT_EQ (QVXEffectPanelMiniMeter::getFillHeight (c.db, -60.0f, 0.0f, 20), c.expected) << c.db;

    // Floor and top are equal here, so a level's share of the range would mean dividing by zero.
    // The expected answer is an empty bar.
    EXPECT_EQ (QVXEffectPanelMiniMeter::getFillHeight (-10.0f, 0.0f, 0.0f, 20), 0);   // empty range
}

TEST (QVXEffectPanelMiniMeterPure, ClipTurnsTheBarRed)
{
    // The clip amount blends from the normal colour to red: 0.5 is an even mix, and at 0.71 the
    // bar is already fully red, so the blend ends before the amount reaches 1.
    EXPECT_EQ (QVXEffectPanelMiniMeter::getFillColour (0.0f), Colors::PURPS_200);
    EXPECT_EQ (QVXEffectPanelMiniMeter::getFillColour (0.71f), Colors::RED_100);
    EXPECT_EQ (QVXEffectPanelMiniMeter::getFillColour (1.0f), Colors::RED_100);
    EXPECT_EQ (QVXEffectPanelMiniMeter::getFillColour (0.5f), Colors::PURPS_200.interpolatedWith (Colors::RED_100, 0.5f));
}

class QVXEffectPanelMiniMeterTest : public QVXPhaserViewsFixture
{
protected:
    /** The pixels of the given colour (within a small tolerance) in the image. */
    static int countColour (const juce::Image& image, juce::Colour colour)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A pixel counts when it is fully opaque and each channel is off by at most 3.
                // Pixels on the slanted edges that are blended with their surroundings mostly fall
                // outside that.
                count += (c.getAlpha() == 255 && std::abs (c.getRed() - colour.getRed()) < 4
                          && std::abs (c.getGreen() - colour.getGreen()) < 4 && std::abs (c.getBlue() - colour.getBlue()) < 4) ? 1 : 0;
            }
        return count;
    }
};

TEST_F (QVXEffectPanelMiniMeterTest, EmptyAtTheFloorFullAtTheTop)
{
    onMessageThread ([&]
    {
        QVXEffectPanelMiniMeter meter (&services);
        meter.setBounds (0, 0, 29, 20);
        meter.setNodeAndIO (3, Target::input);

        const auto empty = paintImage (meter);
        // Each bar covers an area of 3 x 20 = 60 pixels, but the slant cuts many of them at the
        // edges, so the bound is well below the 120 of both bars together.
        EXPECT_GT (countColour (empty, Colors::MONO_400), 40);
        EXPECT_EQ (countColour (empty, Colors::PURPS_200), 0);

        auto& ballistics = meter.getBallistics();
        // 0 dB is the top of the range. The levels are written straight into the object that
        // painting reads, so no audio or callback is needed.
        ballistics.fastLevel[0] = ballistics.fastLevel[1] = 0.0f;
        const auto full = paintImage (meter);
        EXPECT_EQ (countColour (full, Colors::MONO_400), 0);
        EXPECT_NEAR (countColour (full, Colors::PURPS_200), countColour (empty, Colors::MONO_400), 8);   // edges blend differently

        // Only the left channel at full scale, clipped: red on the left, grey on the right.
        ballistics.fastLevel[1] = -60.0f;
        ballistics.clipAmount[0] = 1.0f;
        const auto clipped = paintImage (meter);
        EXPECT_GT (countColour (clipped, Colors::RED_100), 20);
        EXPECT_GT (countColour (clipped, Colors::MONO_400), 20);
        // The left bar is wholly red and the right one wholly grey, so no normal fill colour is
        // left anywhere.
        EXPECT_EQ (countColour (clipped, Colors::PURPS_200), 0);
    });
}

TEST_F (QVXEffectPanelMiniMeterTest, ClipShowsAtOnceAndHidingPutsTheMeterAtRest)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    // A block peaking at full scale on the input.
    juce::AudioBuffer<float> audio (2, blockSize);
    audio.clear();
    // A sample of 1.0 is 0 dB and counts as a clip on the left. The 0.5 on the right is about -6
    // dB: a visible level, but no clip.
    audio.setSample (0, 10, 1.0f);
    audio.setSample (1, 20, 0.5f);
    // Rendered before the meter exists, so the meter's first callback has to pick up a peak that
    // was recorded earlier.
    render (node(), audio);

    onMessageThread ([&]
    {
        QVXEffectPanelMiniMeter meter (&services);
        meter.setBounds (0, 0, 29, 20);
        meter.setNodeAndIO (3, Target::input);
        meter.addToDesktop (0);
        meter.setVisible (true);

        // Called by hand instead of waiting for the display. After this single call the level is
        // already at 0 dB and the clip amount at 1, with no gradual rise.
        meter.onVBlankCallback();
        auto& ballistics = meter.getBallistics();
        EXPECT_FLOAT_EQ (ballistics.fastLevel[0], 0.0f);
        EXPECT_FLOAT_EQ (ballistics.clipAmount[0], 1.0f);
        EXPECT_LT (ballistics.fastLevel[1], 0.0f);
        EXPECT_FLOAT_EQ (ballistics.clipAmount[1], 0.0f);
        EXPECT_FALSE (ballistics.needsRepaint);   // repainted and cleared

        meter.setVisible (false);
        // The callback on a hidden meter puts both sides back to the floor of -60 dB with no clip.
        // The repaint flag stays set, unlike after the callback on the visible meter.
        meter.onVBlankCallback();
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_FLOAT_EQ (ballistics.fastLevel[side], -60.0f);
            EXPECT_FLOAT_EQ (ballistics.clipAmount[side], 0.0f);
            EXPECT_FLOAT_EQ (ballistics.clipTimer[side], 1.0f);
        }
        EXPECT_TRUE (ballistics.needsRepaint);
    });
}

TEST_F (QVXEffectPanelMiniMeterTest, UnknownNodeStaysEmpty)
{
    onMessageThread ([&]
    {
        QVXEffectPanelMiniMeter meter (&services);
        meter.setBounds (0, 0, 29, 20);
        meter.setNodeAndIO (42, Target::output);
        EXPECT_EQ (meter.getBallistics().node, nullptr);
        // With no node behind the meter, an update has nothing to read and has to leave the level
        // at the floor.
        meter.getBallistics().updateLevels();
        EXPECT_FLOAT_EQ (meter.getBallistics().fastLevel[0], -60.0f);
        EXPECT_EQ (countColour (paintImage (meter), Colors::PURPS_200), 0);
    });
}
