/*
 * Paints a backplate component straight into software images at several pixel scales and checks
 * the pixels against its stored image, against the source picture, or against another paint. Most
 * tests go through one helper that sizes its target from the component's bounds, so the bounds
 * have to be set before painting. Painting is also what fills the stored scaled image, so a test
 * paints first and inspects that image afterwards. The component work runs inside onMessageThread,
 * while the check of the embedded picture needs no component and decodes it directly.
 */
#include "framework/ui/views/QVXEffectPanelBackplate.h"

#include "tests/views/QVXPhaserViewsFixture.h"

#include <BinaryData.h>

class QVXEffectPanelBackplateTest : public QVXPhaserViewsFixture
{
protected:
    /** Paints the backplate itself (not its cached buffer) at the scale. */
    static juce::Image paintAt (QVXEffectPanelBackplate& backplate, float scale)
    {
        // The bounds are in logical units and the image in device pixels, rounded to the nearest:
        // 745 x 431 at 1.25 is 931.25 x 538.75 and gives 931 x 539. The image starts cleared, so a
        // pixel that paint() leaves alone reads back with alpha 0. The software image type keeps
        // the pixels in memory, where getPixelAt can read them.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) backplate.getWidth() * scale),
                           juce::roundToInt ((float) backplate.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The scale reaches paint() through this transform alone, because the component's own
        // bounds stay unscaled. It has to be added before the paint call.
        g.addTransform (juce::AffineTransform::scale (scale));
        backplate.paint (g);
        return image;
    }
};

TEST_F (QVXEffectPanelBackplateTest, ProductImageIsTheProjectsOwnAtTwiceTheBaseSize)
{
    const auto image = juce::ImageFileFormat::loadFrom (BinaryData::Tovren_Backplate_png, (size_t) BinaryData::Tovren_Backplate_pngSize);
    // Stops here if decoding failed, since the sizes of an invalid image would say nothing.
    ASSERT_TRUE (image.isValid());
    // Twice the base size is 1492 x 862, so a panel drawn at scale 2 has one source pixel for each
    // device pixel.
    EXPECT_EQ (image.getWidth(), 2 * 746);
    EXPECT_EQ (image.getHeight(), 2 * 431);
}

TEST_F (QVXEffectPanelBackplateTest, RendersOnlyWhenThePixelScaleChanges)
{
    onMessageThread ([&]
    {
        QVXEffectPanelBackplate backplate (&services, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize);
        backplate.setBounds (0, 0, 746, 431);
        backplate.setVisible (true);

        // The returned image is dropped: this paint is here to make the component render its
        // stored image.
        paintAt (backplate, 1.0f);
        // Held by reference, so each check below sees the state left by the latest paint.
        const auto& scaled = backplate.getScaledImage();
        ASSERT_TRUE (scaled.getImage().isValid());
        EXPECT_EQ (scaled.getImage().getWidth(), 746);
        // A juce::Image copy shares its pixel data, and == compares that data's identity, not its
        // colours. Holding the copy also keeps the old data alive, so a new render cannot reuse
        // its address and pass for the same image.
        const auto first = scaled.getImage();

        const auto again = paintAt (backplate, 1.0f);
        EXPECT_EQ (scaled.getImage(), first);                     // same pixel data: not re-rendered
        EXPECT_EQ (again.getPixelAt (0, 0).getAlpha(), 0);        // outside the rounded corner
        EXPECT_EQ (again.getPixelAt (373, 200).getAlpha(), 255);

        paintAt (backplate, 2.0f);
        EXPECT_EQ (scaled.getImage().getWidth(), 1492);
        EXPECT_EQ (scaled.getImage().getHeight(), 862);
        EXPECT_NE (scaled.getImage(), first);

        // Going down from 2 to 1.5 renders again too: 746 x 1.5 = 1119. A larger stored image is
        // not kept and shrunk while drawing.
        paintAt (backplate, 1.5f);
        EXPECT_EQ (scaled.getImage().getWidth(), 1119);
    });
}

TEST_F (QVXEffectPanelBackplateTest, EmptyPanelDrawsNoImage)
{
    onMessageThread ([&]
    {
        QVXEffectPanelBackplate backplate (&services, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize);
        // With a height of 0 there is nothing to render at any scale. The target below is a fixed
        // 10 x 10 image, because paintAt would derive a height of 0 for its own.
        backplate.setBounds (0, 0, 746, 0);
        backplate.setVisible (true);
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        backplate.paint (g);
        EXPECT_FALSE (backplate.getScaledImage().getImage().isValid());
        EXPECT_EQ (countOpaque (image), 0);
    });
}

// The stored image has no alpha channel, so the see-through corners have to come from the rounded
// clip. The test builds the same picture from the transparent source under the same clip and
// compares the two pixel by pixel.
TEST_F (QVXEffectPanelBackplateTest, TheOpaqueCopyLooksLikeTheImageInsideTheRoundedClip)
{
    onMessageThread ([&]
    {
        QVXEffectPanelBackplate backplate (&services, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize);
        backplate.setBounds (0, 0, 746, 431);
        backplate.setVisible (true);
        // Decoded apart from the component, so the expected picture does not depend on the
        // component's own rendering.
        const auto source = juce::ImageFileFormat::loadFrom (BinaryData::Tovren_Backplate_png, (size_t) BinaryData::Tovren_Backplate_pngSize);

        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            const auto drawn = paintAt (backplate, scale);
            EXPECT_EQ (backplate.getScaledImage().getImage().getFormat(), juce::Image::RGB);

            // The image with its own transparency, under the same clip, over the same nothing.
            juce::Image expected (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true, juce::SoftwareImageType());
            {
                // The inner scope destroys the Graphics object before the pixels are compared.
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                juce::Path clip;
                // Logical units: the transform above turns the radius of 8 into 16 device pixels
                // at scale 2.
                clip.addRoundedRectangle (0.0f, 0.0f, 746.0f, 431.0f, 8.0f);
                g.reduceClipRegion (clip);
                // Resampled to the device size first, so the scaled drawing puts one image pixel
                // on each device pixel and adds no second resampling.
                g.drawImage (source.rescaled (drawn.getWidth(), drawn.getHeight(), juce::Graphics::highResamplingQuality),
                             juce::Rectangle<float> (0.0f, 0.0f, 746.0f, 431.0f));
            }

            // Only edge pixels of the four corners may differ, and only a little.
            int differing = 0;
            for (int y = 0; y < drawn.getHeight(); ++y)
                for (int x = 0; x < drawn.getWidth(); ++x)
                {
                    const auto a = drawn.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                    // The largest difference of the four channels. The channel values are unsigned
                    // bytes but are promoted to int before the subtraction, so a negative
                    // difference reaches std::abs intact.
                    const auto difference = std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                                        std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                    if (difference > 2)
                    {
                        ++differing;
                        // The reach is 12 logical pixels, a little more than the radius of 8: 12
                        // device pixels at scale 1 and 24 at scale 2. A pixel has to be within it
                        // on both axes to count as a corner pixel.
                        const auto fx = (float) x, fy = (float) y, reach = 12.0f * scale;
                        const auto nearCorner = (fx < reach || fx >= (float) drawn.getWidth() - reach)
                                             && (fy < reach || fy >= (float) drawn.getHeight() - reach);
                        EXPECT_TRUE (nearCorner) << x << ", " << y;
                    }
                }
            // The limit is 400 pixels at scale 1 and 800 at scale 2. It grows with the scale and
            // not with its square, because the pixels in question lie along the corner curves.
            EXPECT_LT (differing, 400 * scale);
        }
    });
}

TEST_F (QVXEffectPanelBackplateTest, ARepaintOfPartOfThePanelDrawsThePixelsOfTheWholePanel)
{
    onMessageThread ([&]
    {
        QVXEffectPanelBackplate backplate (&services, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize);
        backplate.setBounds (0, 0, 745, 431);   // odd width: 1.25 puts the right edge mid-pixel
        backplate.setVisible (true);

        // The notch display's place, and the widest bands clear of the corners and the outer edges.
        const juce::Rectangle<int> areas[] = { { 150, 100, 458, 158 }, { 9, 1, 727, 12 }, { 9, 418, 727, 12 },
                                               { 1, 9, 12, 413 }, { 732, 9, 12, 413 } };
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            // The reference for this scale: one paint with no clip, compared with each partial
            // paint below.
            const auto whole = paintAt (backplate, scale);

            for (const auto& area : areas)
            {
                SCOPED_TRACE (juce::String (scale) + " " + area.toString());
                juce::Image part (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true, juce::SoftwareImageType());
                {
                    juce::Graphics g (part);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    // Set after the transform, so the area is in logical units like the
                    // component's bounds.
                    g.reduceClipRegion (area);
                    backplate.paint (g);
                }

                // The device pixels the clip covers whole (a fractional scale cuts its edge pixels).
                const auto scaled = area.toFloat() * scale;
                // Rounds inwards, start up and end down. The area { 9, 1, 727, 12 } at 1.25 runs
                // from 11.25 to 920 and from 1.25 to 16.25, which leaves the device pixels 12 to
                // 919 across and 2 to 15 down.
                const auto device = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (scaled.getX()), (int) std::ceil (scaled.getY()),
                                                                              (int) std::floor (scaled.getRight()), (int) std::floor (scaled.getBottom()));
                // An empty rectangle would skip both loops, leave the largest difference at 0 and
                // pass without comparing a pixel.
                ASSERT_FALSE (device.isEmpty());
                int largest = 0;
                for (int y = device.getY(); y < device.getBottom(); ++y)
                    for (int x = device.getX(); x < device.getRight(); ++x)
                    {
                        const auto a = part.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                        largest = std::max ({ largest, std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                              std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                    }
                // Exact on whole pixels; a fractional scale resamples with rounding of its own.
                EXPECT_LE (largest, scale == std::floor (scale) ? 0 : 2);
            }
        }
    });
}
