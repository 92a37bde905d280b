/*
 * Builds knobs, sliders and meters off screen and checks both the pixels they draw and the
 * geometry and level fields behind them. The component tests take one path: on the message thread
 * a container gets a style, the style decides which layers exist, a value or parameter is set, and
 * a knob, a container or a single layer is rendered to an image that is sampled at known places.
 * The ballistics tests feed a chosen peak per frame through a callback and compare levels and clip
 * marker with worked-out decibel steps. The last two tests count cache rebuilds over repeated
 * paints. Layers are found by position or by type, so reordering a style's layers can break a test
 * without any change in drawing.
 */
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXRotaryKnobLooks.h"
#include "framework/ui/controls/QVXSliderLooks.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/controls/QVXKnobTestSupport.h"

#include <cmath>

using namespace QVXKnobTestSupport;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr int inputGain = 0;

    // Gives a square patch around the pixel nearest p, with sides of 2 * half + 1. With half at 1,
    // the point (10.4, 20.6) rounds to (10, 21) and yields a 3 by 3 patch whose corner is (9, 20),
    // so a pointer or ring that falls a pixel off is still caught.
    juce::Rectangle<int> around (juce::Point<float> p, int half = 1)
    {
        return { juce::roundToInt (p.x) - half, juce::roundToInt (p.y) - half, 2 * half + 1, 2 * half + 1 };
    }

    // Scans row by row and stops at the first hit. Alpha up to 8 of 255 counts as empty, so a
    // faint antialiased fringe does not fail a test.
    bool anyOpaquePixelOutside (const juce::Image& image, juce::Rectangle<int> allowed)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! allowed.contains (x, y) && data.getPixelColour (x, y).getAlpha() > 8)
                    return true;
        return false;
    }

    bool anyOpaquePixel (const juce::Image& image)
    {
        // An empty rectangle contains no point, so no pixel is excluded and the whole image is
        // searched.
        return anyOpaquePixelOutside (image, {});
    }
} // namespace

using QVXKnobLooksTest = QVXControlsFixture;

TEST_F (QVXKnobLooksTest, PointersPointAlongTheValueAngleInRenderedImages)
{
    // Proportion 0 points to the lower left, 0.5 straight up, 1 to the lower right; the pointer is the
    // brightest of four directions at its radius.
    struct Case { QVXParameterKnobStyle style; float radius; };
    onMessageThread ([this]
    {
        // The light steel mini's bright texture rivals its pointer, so it is left out here.
        for (auto c : { Case { RotaryGear, 8.0f }, Case { RotaryMacroSmall, 15.0f }, Case { RotaryMacroLarge, 24.0f },
                        Case { RotaryDarkSteelMini, 7.0f }, Case { RotaryMacroMini, 7.0f } })
        {
            QVXKnobContainer container (&services);
            container.setKnobStyle (c.style);
            auto& knob = container.getKnob();
            auto* group = dynamic_cast<QVXRotaryKnobLayerGroup*> (knob.getLayerGroup());
            // Inside a lambda a failed ASSERT returns from the lambda alone, which also skips the
            // styles still to come.
            ASSERT_NE (group, nullptr);
            const auto centre = group->getLook()->centre;
            for (auto proportion : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String ((int) c.style) + " at " + juce::String (proportion));
                knob.setValue (knob.proportionOfLengthToValue (proportion), juce::dontSendNotification);
                const auto image = render (knob);
                // The sweep covers 1.5 pi from a start at 1.25 pi: proportion 0 gives 225 degrees,
                // 0.5 gives 2 pi, and 1 gives 2.75 pi, which is the direction of 135 degrees. The
                // angle is left unwrapped because the look's own angle is compared with it as a
                // plain number.
                const auto angle = 1.25f * pi + proportion * 1.5f * pi;
                EXPECT_NEAR (group->getLook()->angle, angle, 1.0e-4f);
                // The image is rendered at scale 1, so a point in component coordinates addresses
                // its pixel directly. The result is a sum over nine pixels, not an average.
                const auto at = [&] (float a) { return brightness (image, around (centre + QVXRotaryAngles::directionFor (a) * c.radius)); };
                const auto pointer = at (angle);
                // The three rivals lie a quarter, a half and three quarters of a turn away. The
                // margin of 1.0 is on the nine-pixel sum, so the pointer must win by more than
                // texture noise.
                for (auto other : { angle + 0.5f * pi, angle + pi, angle + 1.5f * pi })
                    EXPECT_GT (pointer, at (other) + 1.0);
            }
        }
    });
}

// Checks the ring geometry twice: as numbers in the rings layer, and as light and dark patches in
// the rendered knob at those radii.
TEST_F (QVXKnobLooksTest, RingsSitAtTheirRadiiAndTheTrackIsLitUpToTheValue)
{
    struct Case { QVXParameterKnobStyle style; float amountRadius, rangeRadius, tickInner, tickOuter; };
    onMessageThread ([this]
    {
        for (auto c : { Case { RotaryMacroSmall, 32.5f, 36.0f, 30.0f, 37.0f }, Case { RotaryMacroLarge, 49.5f, 54.5f, 46.0f, 56.0f },
                        Case { RotaryDarkSteelMini, 17.25f, 20.0f, 16.0f, 20.75f }, Case { RotaryGear, 23.5f, 27.0f, 21.0f, 28.0f } })
        {
            SCOPED_TRACE ((int) c.style);
            QVXKnobContainer container (&services);
            container.setKnobStyle (c.style);
            auto& knob = container.getKnob();
            auto* rings = dynamic_cast<QVXRotaryKnobLayerGroup*> (knob.getLayerGroup())->getRings();
            knob.setValue (knob.proportionOfLengthToValue (0.5), juce::dontSendNotification);
            const auto image = render (knob);
            EXPECT_FLOAT_EQ (rings->amountRadius, c.amountRadius);
            EXPECT_FLOAT_EQ (rings->rangeRadius, c.rangeRadius);
            EXPECT_FLOAT_EQ (rings->knobDiameter * 0.5f, c.tickInner);
            // The outer tick radius is the outer edge of the range ring. For RotaryMacroLarge 54.5
            // and 56 imply a thickness of 3, for RotaryDarkSteelMini 20 and 20.75 imply 1.5.
            EXPECT_FLOAT_EQ (rings->rangeRadius + rings->rangeThickness * 0.5f, c.tickOuter);

            // At the half-way value the track is lit on the left of twelve o'clock and dim on the right.
            const auto c0 = rings->centre;
            // The value 0.5 ends the lit part at 2 pi. 1.75 pi lies 45 degrees before that and
            // 2.25 pi lies 45 degrees after it, so the two samples straddle the end of the value
            // at equal distance. The peak is used, not the sum, because a thin ring fills just
            // part of the patch.
            const auto lit = peakBrightness (image, around (c0 + QVXRotaryAngles::directionFor (1.75f * pi) * c.rangeRadius));
            const auto dim = peakBrightness (image, around (c0 + QVXRotaryAngles::directionFor (2.25f * pi) * c.rangeRadius));
            // Five pixels further out the patch clears the ring, whose half thickness is at most
            // 1.5 in these cases. This shows that the lit sample came from the ring and not from a
            // bright background.
            const auto outside = peakBrightness (image, around (c0 + QVXRotaryAngles::directionFor (1.75f * pi) * (c.rangeRadius + 5.0f)));
            EXPECT_GT (lit, 0.7);   // MONO_200
            EXPECT_LT (dim, 0.65);  // MONO_400
            EXPECT_LT (outside, 0.3);
        }
    });
}

TEST_F (QVXKnobLooksTest, BandThumbsStayInsideTheirTracksAtBothEnds)
{
    onMessageThread ([this]
    {
        for (auto style : { SliderVerticalSmall, SliderVerticalMini, SliderHorizontalTiny })
        {
            QVXKnobContainer container (&services);
            container.setKnobStyle (style);
            auto& knob = container.getKnob();
            // The thumb is expected to be the last layer. It is rendered alone below, so pixels of
            // the track or the fill cannot be taken for it.
            auto* thumb = dynamic_cast<QVXSliderLayerBase*> (knob.getLayerGroup()->getLayers().back().get());
            ASSERT_NE (thumb, nullptr);
            for (auto proportion : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (juce::String ((int) style) + " at " + juce::String (proportion));
                knob.setValue (knob.proportionOfLengthToValue (proportion), juce::dontSendNotification);
                const auto image = render (*thumb);
                // This must hold before the next check means anything: a thumb that drew nothing
                // would also have no pixel outside the track. The bounds are rounded outwards
                // there, so a partly covered edge pixel counts as inside.
                EXPECT_TRUE (anyOpaquePixel (image));
                EXPECT_FALSE (anyOpaquePixelOutside (image, thumb->trackBounds.getSmallestIntegerContainer()));
            }
        }
    });
}

TEST_F (QVXKnobLooksTest, ValueFillsFollowTheParameterAndAnUnboundKnobDrawsNoValue)
{
    // Horizontal fills grow from the left, side-bar fills from the bottom.
    struct Case { QVXParameterKnobStyle style; juce::Point<int> filled, empty; };
    onMessageThread ([this]
    {
        // The value is set before any container is bound, so the fill checked below has to come
        // from binding alone, with no later change to trigger it.
        parameters->getParameterForID (inputGain)->setValueIgnoringListener (0.5f, nullptr);
        for (auto c : { Case { SliderHorizontalTiny, { 20, 7 }, { 70, 7 } }, Case { SliderVerticalSmall, { 17, 55 }, { 17, 15 } },
                        Case { SliderHorizontalDryWet, { 60, 9 }, { 180, 9 } } })
        {
            SCOPED_TRACE ((int) c.style);
            QVXKnobContainer container (&services);
            container.setKnobStyle (c.style);
            // Layer 1 is the one that draws the value in these three styles. The same layer is
            // rendered before and after binding, so the parameter is the one thing that differs.
            auto* lines = dynamic_cast<QVXSliderModulationLines*> (container.getKnob().getLayerGroup()->getLayers()[1].get());
            ASSERT_NE (lines, nullptr);
            EXPECT_FALSE (anyOpaquePixel (render (*lines)));

            container.setParameterID (inputGain);
            const auto image = render (*lines);
            // The two points lie on either side of the half-way mark. In SliderVerticalSmall y
            // grows downwards, so y 55 is in the filled lower half and y 15 in the empty upper
            // half. The empty side must be exactly 0, without any tint.
            EXPECT_GT (image.getPixelAt (c.filled.x, c.filled.y).getAlpha(), 200);
            EXPECT_EQ (image.getPixelAt (c.empty.x, c.empty.y).getAlpha(), 0);
        }
    });
}

TEST_F (QVXKnobLooksTest, AMeterStyleKnobPaintedBeforeBindingDrawsAnEmptyMeter)
{
    // Sends one showing frame through a meter that has no parameter yet, then renders the meter by
    // itself. It must survive the frame and leave every pixel blank, within the alpha tolerance of
    // the helper.
    onMessageThread ([this]
    {
        for (auto style : { SliderHorizontalMeterLarge, SliderVerticalMeterLarge })
        {
            QVXKnobContainer container (&services);
            container.setKnobStyle (style);
            auto* track = dynamic_cast<QVXSliderMeterTrack*> (container.getKnob().getLayerGroup()->getLayers()[2].get());
            ASSERT_NE (track, nullptr);
            track->getMeter().advanceFrame (true);   // unbound: nothing to read
            EXPECT_FALSE (anyOpaquePixel (render (track->getMeter())));
        }
    });
}

//==============================================================================
class QVXMeterBallisticsTest : public QVXControlsFixture
{
protected:
    /** Runs the frames, one peak per frame on both sides, and returns the ballistics. */
    QVXMeterBallistics run (const std::vector<float>& peaks, double hz, std::function<void (const QVXMeterBallistics&, int)> afterFrame = {})
    {
        globalInfo.frameRateHz = hz;
        QVXMeterBallistics ballistics (&services);
        float peak = 0.0f;
        // The callback reads the local peak by reference, so changing that variable sets the next
        // frame's input. The side index is ignored, which gives both sides the same signal.
        ballistics.readPeak = [&peak] (int) { return peak; };
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            peak = peaks[i];
            ballistics.updateLevels();
            // Called after the update, so the observer sees the state that frame i produced, with
            // i counted from 0.
            if (afterFrame)
                afterFrame (ballistics, (int) i);
        }
        // The callback refers to a local that ends with this call. It is cleared so the returned
        // object holds no dangling reference; a caller that wants more frames must install its own
        // readPeak first.
        ballistics.readPeak = nullptr;
        return ballistics;
    }
};

TEST_F (QVXMeterBallisticsTest, LevelsRiseHalfWayAndFallAtTheirRates)
{
    struct Case { const char* name; std::vector<float> peaks; float fast, slow; float clip; };
    // For a peak of 0.5 the expected target is 20 * log10 (0.25), about -12.04 dB, and half the
    // way up from -60 is about -36.02. At 60 frames per second the falls are 1.5 and 0.75 dB a
    // frame, so from 0 dB the floor is 40 and 80 frames away and 120 silent frames reach it on
    // both. The marker is expected to lose two sixtieths by the first silent frame.
    const std::vector<Case> cases {
        { "full scale holds the top with the clip marker", std::vector<float> (10, 1.0f), 0.0f, 0.0f, 1.0f },
        { "one frame of half scale from the floor rises half-way", { 0.5f }, (20.0f * std::log10 (0.25f) - 60.0f) * 0.5f,
          (20.0f * std::log10 (0.25f) - 60.0f) * 0.5f, 0.0f },
        // After a clip both levels sit at 0 dB; one silent frame: fast -1.5 dB (90 dB/s), slow -0.75 dB.
        { "silence after a clip falls 90 and 45 dB per second", { 1.0f, 0.0f }, -1.5f, -0.75f, 1.0f - 2.0f / 60.0f },
        { "silence for two seconds reaches the floor", [] { std::vector<float> p (120, 0.0f); p.insert (p.begin(), 1.0f); return p; }(),
          -60.0f, -60.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto b = run (c.peaks, 60.0);
        // Both sides get the same peaks, so reading the fast level from side 0 and the slow one
        // from side 1 covers both sides with few checks.
        EXPECT_NEAR (b.fastLevel[0], c.fast, 1.0e-3f);
        EXPECT_NEAR (b.slowLevel[1], c.slow, 1.0e-3f);
        EXPECT_NEAR (b.clipAmount[0], c.clip, 1.0e-4f);
    }
}

TEST_F (QVXMeterBallisticsTest, TheClipMarkerFadesToNothingWithinOneSecondAtEveryFrameRate)
{
    for (auto hz : { 15.0, 30.0, 60.0 })
    {
        SCOPED_TRACE (hz);
        std::vector<float> peaks (1, 1.0f);
        // One clipped frame is followed by silence, up to hz + 5 frames in all: 20 frames at 15
        // Hz. That leaves a few frames beyond the one second in which the marker must vanish.
        peaks.resize ((size_t) hz + 5, 0.0f);
        int firstZeroFrame = -1;
        float previous = 1.0f;
        run (peaks, hz, [&] (const QVXMeterBallistics& b, int frame)
        {
            if (frame == 0)
                return;
            EXPECT_LE (b.clipAmount[0], previous);
            // Frame 1 is left out because the marker drops by two steps there. From frame 2 on
            // each step is 1 / hz, or whatever is left when that is less, which is what the jmin
            // allows for.
            if (previous > 0.0f && frame > 1)
            {
                EXPECT_NEAR (previous - b.clipAmount[0], juce::jmin (previous, (float) (1.0 / hz)), 1.0e-4f);
            }
            if (b.clipAmount[0] == 0.0f && firstZeroFrame < 0)
                firstZeroFrame = frame;
            previous = b.clipAmount[0];
        });
        // The value -1 means the marker never reached zero, which would make the time limits below
        // meaningless.
        ASSERT_GT (firstZeroFrame, 0);
        EXPECT_LE ((double) firstZeroFrame / hz, 1.0 + 1.0e-9);
        // The lower limit keeps the fade from ending early. At 30 Hz a first zero at frame 29 is
        // 0.967 s, inside the range from 0.933 to 1.
        EXPECT_GE ((double) firstZeroFrame / hz, 1.0 - 2.0 / hz);
    }
}

TEST_F (QVXMeterBallisticsTest, ASettledSilentMeterAsksForNoRepaint)
{
    auto b = run (std::vector<float> (30, 0.0f), 60.0);
    // Cleared by hand, so a flag found set afterwards can come only from the single update below.
    // That update needs a new readPeak, since run removes its own.
    b.needsRepaint = false;
    float silence = 0.0f;
    b.readPeak = [&silence] (int) { return silence; };
    b.updateLevels();
    EXPECT_FALSE (b.needsRepaint);
}

TEST_F (QVXMeterBallisticsTest, TheSliderMeterTakesItsRangeFromTheParameter)
{
    onMessageThread ([this]
    {
        QVXKnobContainer container (&services);
        container.setKnobStyle (SliderHorizontalMeterLarge);
        auto* track = dynamic_cast<QVXSliderMeterTrack*> (container.getKnob().getLayerGroup()->getLayers()[2].get());
        ASSERT_NE (track, nullptr);
        auto& meter = track->getMeter();
        meter.setLevelRangeFromParameter (*parameters->getParameterForID (inputGain));   // -60 .. +12 dB
        // The range keeps its width of 72 dB but is shifted so that its top is 0: -60 to +12
        // becomes -72 to 0. Setting it also moves the level to the new floor.
        EXPECT_FLOAT_EQ (meter.ballistics.minimumLevel, -72.0f);
        EXPECT_FLOAT_EQ (meter.ballistics.maximumLevel, 0.0f);
        EXPECT_FLOAT_EQ (meter.ballistics.fastLevel[0], -72.0f);
        EXPECT_FLOAT_EQ (meter.ballistics.clipTimer[1], 1.0f);

        // Not showing puts it at rest.
        meter.ballistics.fastLevel[0] = -3.0f;
        meter.advanceFrame (false);
        EXPECT_FLOAT_EQ (meter.ballistics.fastLevel[0], -72.0f);
    });
}

TEST_F (QVXKnobLooksTest, RotaryFacesComeFromAnImageKeptForTheValueAndScale)
{
    // The face over an opaque backdrop: through the look's image, or drawn directly.
    const auto paintAt = [] (QVXRotaryKnobLook& look, float scale, bool direct)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) look.getWidth() * scale),
                           juce::roundToInt ((float) look.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // With an opaque backdrop both routes end in opaque pixels, so comparing red, green and
        // blue is enough.
        g.fillAll (QVXInterfaceDefines::Colors::MONO_700);
        if (direct)
            look.paintFace (g);
        else
            look.paint (g);
        return image;
    };
    const auto largestDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        // Keeps the worst single channel difference, not an average, so one wrong pixel is enough
        // to show. Both images must have the same size, because b is read at the coordinates of a.
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                    largest = std::max (largest, std::abs (d));
            }
        return largest;
    };

    onMessageThread ([&]
    {
        for (const auto style : { RotaryGear, RotaryMacroSmall, RotaryMacroLarge, RotaryLightSteelMini })
        {
            QVXKnobContainer container (&services);
            container.setKnobStyle (style);
            auto& knob = container.getKnob();
            auto* look = dynamic_cast<QVXRotaryKnobLayerGroup*> (knob.getLayerGroup())->getLook();
            ASSERT_NE (look, nullptr);

            // Counts the renders expected so far for this look. Two scales times two values give
            // four distinct faces, so it ends at 4.
            int renders = 0;
            for (const auto scale : { 1.0f, 2.0f })
                for (const auto proportion : { 0.3f, 0.8f })
                {
                    SCOPED_TRACE (testing::Message() << "style " << (int) style << " at scale " << scale << ", value " << proportion);
                    knob.setValue (knob.proportionOfLengthToValue (proportion), juce::dontSendNotification);
                    const auto cached = paintAt (*look, scale, false);
                    // A new pair of value and scale must cost exactly one render. The difference
                    // of 3 out of 255 allowed below leaves room for rounding between the two
                    // routes.
                    EXPECT_EQ (look->getFaceCache().getNumRenders(), ++renders);
                    // A stale face (the previous value's or scale's) would differ by far more.
                    EXPECT_LE (largestDifference (cached, paintAt (*look, scale, true)), 3);
                    paintAt (*look, scale, false);
                    // The count is unchanged after both the direct paint and the repeated one, so
                    // drawing directly bypasses the cache and an unchanged face is reused.
                    EXPECT_EQ (look->getFaceCache().getNumRenders(), renders);
                }
        }
    });
}

TEST_F (QVXKnobLooksTest, TheLargeTrackBlursItsShadowOnlyWhenItsOutlineChanges)
{
    onMessageThread ([this]
    {
        QVXKnobContainer container (&services);
        container.setKnobStyle (SliderHorizontalLarge);
        // Searched by type, so this test does not depend on where the track sits among the layers.
        QVXSliderHorizontalLargeTrack* track = nullptr;
        for (auto& layer : container.getKnob().getLayerGroup()->getLayers())
            if (auto* found = dynamic_cast<QVXSliderHorizontalLargeTrack*> (layer.get()))
                track = found;
        ASSERT_NE (track, nullptr);

        const auto first = render (container);
        for (int frame = 0; frame < 3; ++frame)
            render (container);
        // Four renders with an unchanged outline must cost one blur, the one made by the first.
        EXPECT_EQ (track->getShadows().getNumCacheRebuilds(), 1);
        EXPECT_GT (brightness (first, container.getLocalBounds()), 0.0);
    });
}
