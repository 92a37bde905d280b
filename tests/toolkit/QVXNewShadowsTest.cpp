/*
 * Tests a shadow renderer that blurs layers into a cached image, and a component that keeps such a
 * shadow behind its target. A mode picks preset layers, renderForPath fills the cache when it is
 * stale and then draws it, and a scaled context gets a resampled copy instead. Reuse is proved by
 * the rebuild and render counters, because a needless rebuild would leave the pixels the same. The
 * renderer tests draw straight into images, while the component tests run on the message thread
 * and take their services from the fixture.
 */
#include "framework/ui/toolkit/QVXComponentShadow.h"
#include "framework/ui/toolkit/QVXNewShadows.h"
#include "framework/ui/toolkit/QVXStackBlur.h"

#include "tests/support/QVXToolkitFixture.h"

namespace
{
using Mode = QVXNewShadows::QVXNewShadowsMode;

juce::Path roundedRectangle (juce::Rectangle<float> area)
{
    juce::Path path;
    path.addRoundedRectangle (area, 6.0f);
    return path;
}

/** Renders into a fresh transparent image of the given size. */
juce::Image render (QVXNewShadows& shadows, juce::Path outline, int width = 80, int height = 60)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // The area is the whole image, so a cache built by this call matches the target's size and is
    // drawn unscaled. A later call with another width or height reuses that cache, which the
    // scaling test relies on.
    shadows.renderForPath (g, image.getBounds(), std::move (outline));
    return image;
}

bool isClear (const juce::Image& image)
{
    return opaqueBounds (image).isEmpty();
}
} // namespace

TEST (QVXNewShadowsTest, PresetsHoldTheirLayers)
{
    struct Case { int mode; int numLayers; juce::uint32 argb; int x, y, radius; bool inner; };
    // Each row gives the mode, the layer count and then the fields of the first layer. The second
    // layer of mode 10 is checked separately after the loop.
    const Case cases[] = {
        { 0, 2, 0x40606170, 3, 3, 6, false },  { 2, 1, 0x52606170, 0, 1, 4, true },
        { 10, 2, 0xCC434B55, -4, -4, 11, false }, { 16, 1, 0x52000000, 0, 1, 4, true },
        { 17, 1, 0x52000000, 0, 1, 1, true },  { 25, 1, 0x33000000, 1, 0, 4, false },
        { 26, 2, 0x52000000, 0, -2, 2, true }, { 31, 1, 0xA1000000, 0, 1, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto layers = QVXNewShadows::getPresetLayers (c.mode);
        // Stops on a wrong count, since the checks below read layer 0.
        ASSERT_EQ (layers.size(), c.numLayers);
        EXPECT_EQ (layers[0].colour.getARGB(), c.argb);
        EXPECT_EQ (juce::Point<int> (layers[0].xOffset, layers[0].yOffset), juce::Point<int> (c.x, c.y));
        EXPECT_EQ (layers[0].radius, c.radius);
        EXPECT_EQ (layers[0].inner, c.inner);
    }

    const auto ten = QVXNewShadows::getPresetLayers (10);
    EXPECT_EQ (ten[1].colour.getARGB(), 0x40060809u);
    EXPECT_EQ (juce::Point<int> (ten[1].xOffset, ten[1].yOffset), juce::Point<int> (4, 5));

    // Only 2, 16, 17 and 26 are inner; no preset has a spread; 32 and above have nothing.
    for (int mode = 0; mode < 32; ++mode)
        for (const auto& layer : QVXNewShadows::getPresetLayers (mode))
        {
            EXPECT_EQ (layer.inner, mode == 2 || mode == 16 || mode == 17 || mode == 26) << mode;
            EXPECT_EQ (layer.spread, 0) << mode;
        }
    EXPECT_TRUE (QVXNewShadows::getPresetLayers (32).isEmpty());
    EXPECT_TRUE (QVXNewShadows::getPresetLayers (400).isEmpty());
}

// Follows one renderer through a sequence of calls, so the counter values add up and the order of
// the steps matters.
TEST (QVXNewShadowsTest, CacheIsRebuiltOnlyAfterAModeChangeOrAStaleMark)
{
    QVXNewShadows shadows;
    const auto outline = roundedRectangle ({ 20.0f, 15.0f, 40.0f, 30.0f });

    shadows.setShadowMode (static_cast<Mode> (7));
    const auto first = render (shadows, outline);
    shadows.setShadowMode (static_cast<Mode> (7));
    const auto second = render (shadows, outline);
    // Two renders but one rebuild: setting mode 7 again is no change and must leave the cache
    // valid.
    EXPECT_EQ (shadows.getNumCacheRebuilds(), 1);
    EXPECT_EQ (opaqueBounds (first), opaqueBounds (second));

    shadows.setShadowMode (static_cast<Mode> (8));
    render (shadows, outline);
    EXPECT_EQ (shadows.getNumCacheRebuilds(), 2);

    // Another outline alone does not rebuild: the owner marks the cache stale.
    render (shadows, roundedRectangle ({ 0.0f, 0.0f, 10.0f, 10.0f }));
    EXPECT_EQ (shadows.getNumCacheRebuilds(), 2);
    shadows.invalidateCache();
    render (shadows, outline);
    // The outline is the one the cache was built from, yet the mark alone forces a rebuild; paths
    // are not compared here.
    EXPECT_EQ (shadows.getNumCacheRebuilds(), 3);
}

TEST (QVXNewShadowsTest, ModesWithoutLayersDrawTheClearedCache)
{
    QVXNewShadows shadows;
    // A mode with visible layers goes first so the cache holds old shadow pixels. The clear images
    // below then prove that those were wiped, not merely that nothing had ever been drawn.
    shadows.setShadowMode (static_cast<Mode> (21));
    ASSERT_FALSE (isClear (render (shadows, roundedRectangle ({ 20.0f, 15.0f, 40.0f, 30.0f }))));

    for (const int mode : { 32, 99 })
    {
        shadows.setShadowMode (static_cast<Mode> (mode));
        EXPECT_TRUE (isClear (render (shadows, roundedRectangle ({ 20.0f, 15.0f, 40.0f, 30.0f })))) << mode;
        // The cache image must still exist: a mode without layers leaves a blank image, not a null
        // one.
        EXPECT_TRUE (shadows.getCachedImage().isValid());
    }
}

TEST (QVXNewShadowsTest, DropLayersMatchJuceAlphaFillWithinOneStep)
{
    // One layer, drawn the way JUCE would: the mask blurred, then filled through as alpha in the colour.
    const auto outline = roundedRectangle ({ 25.0f, 18.0f, 50.0f, 28.0f });
    const QVXStackShadow layer { juce::Colour (0xCC434B55), -4, 5, 11, 0, false };

    QVXNewShadows shadows;
    // NoShadow first, then the layer, so that the hand-made layer is the sole one rendered.
    shadows.setShadowMode (QVXNewShadows::NoShadow);
    shadows.addShadowLayer (layer);

    juce::Image expected (juce::Image::ARGB, 100, 80, true);
    {
        juce::Graphics g (expected);
        // A translucent backdrop, the same in both images, makes blending with existing pixels
        // part of the comparison.
        g.fillAll (juce::Colour (0x80305070));
        // The outline box (25, 18, 50, 28) moves by the layer offset to (21, 23) and grows by 12
        // on each side, giving (9, 11, 74, 52). Without the margin the blur would be cut off at
        // the mask's border.
        const auto area = (outline.getBounds().getSmallestIntegerContainer() + juce::Point<int> (layer.xOffset, layer.yOffset))
                              .expanded (layer.radius + 1);
        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics maskContext (mask);
            maskContext.setColour (juce::Colours::white);
            // Turns image coordinates into mask coordinates while applying the layer offset: x 25
            // + (-4 - 9) = 12 and y 18 + (5 - 11) = 12, which is the margin of radius + 1 on both
            // axes.
            maskContext.fillPath (outline, juce::AffineTransform::translation (static_cast<float> (layer.xOffset - area.getX()),
                                                                               static_cast<float> (layer.yOffset - area.getY())));
        }
        QVXStackBlur::applyStackBlurBW (mask, static_cast<unsigned int> (layer.radius));
        g.setColour (layer.colour);
        // The final true makes JUCE use the mask as alpha for the current colour, so the colour
        // has to be set before this call.
        g.drawImageAt (mask, area.getX(), area.getY(), true);
    }

    // Rendered over the same background: the cache is composited with JUCE's image drawing.
    juce::Image actual (juce::Image::ARGB, 100, 80, true);
    {
        juce::Graphics g (actual);
        g.fillAll (juce::Colour (0x80305070));
        shadows.renderForPath (g, actual.getBounds(), outline);
    }

    // Compared as stored (premultiplied): unpremultiplying would magnify rounding on translucent pixels.
    const juce::Image::BitmapData actualPixels (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto a = reinterpret_cast<const juce::PixelARGB*> (actualPixels.getPixelPointer (x, y))[0];
            const auto e = reinterpret_cast<const juce::PixelARGB*> (expectedPixels.getPixelPointer (x, y))[0];
            // The channel getters return bytes, which widen to int before the subtraction, so a
            // negative difference survives until std::abs.
            worst = std::max ({ worst, std::abs (a.getAlpha() - e.getAlpha()), std::abs (a.getRed() - e.getRed()),
                                std::abs (a.getGreen() - e.getGreen()), std::abs (a.getBlue() - e.getBlue()) });
        }
    EXPECT_LE (worst, 1);
}

TEST (QVXNewShadowsTest, InnerLayersShowOnlyInsideTheOutline)
{
    const juce::Rectangle<float> inside (20.0f, 15.0f, 40.0f, 30.0f);

    for (const int mode : { 2, 16, 17, 26 })
    {
        SCOPED_TRACE (mode);
        QVXNewShadows shadows;
        shadows.setShadowMode (static_cast<Mode> (mode));
        juce::Path outline;
        // A plain rectangle on whole pixels has no antialiased edge, so the drawn box can be
        // compared for equality.
        outline.addRectangle (inside);
        const auto image = render (shadows, outline);

        EXPECT_EQ (opaqueBounds (image), inside.toNearestInt());
        // The shade lies along the edge; the middle stays clear.
        EXPECT_EQ (image.getPixelAt (40, 30).getAlpha(), 0);
    }
}

// Three ways for a layer to have nothing to draw: its own offset takes it past the cache, the path
// offset takes the outline away, or the outline is empty. Each uses a new renderer, so no earlier
// cache can hide a failure.
TEST (QVXNewShadowsTest, LayersOutsideTheCacheOrUnderThreePixelsAreSkipped)
{
    const auto outline = roundedRectangle ({ 20.0f, 15.0f, 40.0f, 30.0f });

    QVXNewShadows farAway;
    farAway.setShadowMode (QVXNewShadows::NoShadow);
    // An x offset of 500 on an image 80 wide is far beyond what a radius of 4 could bring back.
    farAway.addShadowLayer ({ juce::Colours::black, 500, 0, 4, 0, false });
    EXPECT_TRUE (isClear (render (farAway, outline)));

    // The path offset moves the outline before rendering, here off the image entirely.
    QVXNewShadows offset;
    offset.setShadowMode (static_cast<Mode> (20));
    offset.setPathOffset ({ -200, 0 });
    EXPECT_TRUE (isClear (render (offset, outline)));

    QVXNewShadows empty;
    empty.setShadowMode (static_cast<Mode> (20));
    EXPECT_TRUE (isClear (render (empty, juce::Path())));
}

// The first render fixes the cache at 40 x 40; the second asks for 80 x 80 without a mode change
// or stale mark, so the same cache is stretched to twice its size.
TEST (QVXNewShadowsTest, CacheOfAnotherSizeIsDrawnScaled)
{
    QVXNewShadows shadows;
    shadows.setShadowMode (static_cast<Mode> (19));
    juce::Path outline;
    outline.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);
    const auto small = render (shadows, outline, 40, 40);
    const auto large = render (shadows, outline, 80, 80);
    EXPECT_EQ (shadows.getNumCacheRebuilds(), 1);
    // Interpolation softens the shadow's edges when stretched, hence a tolerance of 2 instead of
    // an exact doubling.
    EXPECT_NEAR (opaqueBounds (large, 8).getWidth(), 2 * opaqueBounds (small, 8).getWidth(), 2);
}

class QVXComponentShadowTest : public QVXToolkitFixture {};

// Attaches before the target has a parent, then adds, moves and hides the target, checking after
// each step that the shadow has followed without being called itself.
TEST_F (QVXComponentShadowTest, SitsBehindItsTargetWithAMarginAndFollowsIt)
{
    onMessageThread ([this]
    {
        juce::Component parent, other, target;
        parent.setBounds (0, 0, 200, 200);
        parent.addAndMakeVisible (other);
        // Declared after the components, so it is destroyed first, while its target and parent
        // still exist.
        QVXComponentShadow shadow (&services);
        target.setBounds (50, 40, 20, 20);
        shadow.attachToComponent (&target);
        EXPECT_EQ (shadow.getParentComponent(), nullptr);

        parent.addAndMakeVisible (target);
        EXPECT_EQ (shadow.getParentComponent(), &parent);
        // The margin is 20 on each side: 50 - 20 = 30, 40 - 20 = 20, and 20 + 2 * 20 = 60 both
        // ways.
        EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (30, 20, 60, 60));
        // A higher child index is drawn later, thus in front. The shadow must sit directly below
        // its target yet above siblings that were already behind it.
        EXPECT_EQ (parent.getIndexOfChildComponent (&shadow) + 1, parent.getIndexOfChildComponent (&target));
        EXPECT_GT (parent.getIndexOfChildComponent (&shadow), parent.getIndexOfChildComponent (&other));
        EXPECT_TRUE (shadow.isVisible());
        EXPECT_FALSE (takesClicks (shadow));

        target.setBounds (10, 10, 5, 8);
        // The margin is not clipped to the parent: 10 - 20 gives -10, and the size becomes 5 + 40
        // by 8 + 40.
        EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (-10, -10, 45, 48));
        target.setVisible (false);
        EXPECT_FALSE (shadow.isVisible());

        shadow.attachToComponent (&target);  // the present target: nothing moves
        EXPECT_EQ (parent.getIndexOfChildComponent (&shadow) + 1, parent.getIndexOfChildComponent (&target));
    });
}

TEST_F (QVXComponentShadowTest, PaintsOnlyWhenShownAndHidesWhileDisabledWhenAsked)
{
    onMessageThread ([this]
    {
        juce::Component parent, target;
        parent.setBounds (0, 0, 100, 100);
        target.setBounds (20, 20, 20, 20);
        parent.addAndMakeVisible (target);
        QVXComponentShadow shadow (&services);
        shadow.attachToComponent (&target);
        shadow.setShadowMode (static_cast<Mode> (20));

        const auto paintShadow = [&shadow]
        {
            juce::Image image (juce::Image::ARGB, shadow.getWidth(), shadow.getHeight(), true);
            juce::Graphics g (image);
            // Calls paint directly on an image of the shadow's size, so the result depends on the
            // shadow's own conditions and not on whether JUCE would have painted it.
            shadow.paint (g);
            return ! isClear (image);
        };

        // A mode with layers is already set, yet nothing appears until setDrawShadow turns drawing
        // on.
        EXPECT_FALSE (paintShadow());
        shadow.setDrawShadow (true);
        EXPECT_TRUE (paintShadow());

        // Disabling the parent is enough, because a JUCE component counts as enabled only while
        // its parents are.
        parent.setEnabled (false);
        EXPECT_TRUE (paintShadow());  // not asked to hide
        // The second argument asks for hiding while disabled; enabling the parent again must bring
        // the shadow back without another call.
        shadow.setDrawShadow (true, true);
        EXPECT_FALSE (paintShadow());
        parent.setEnabled (true);
        EXPECT_TRUE (paintShadow());
    });
}

TEST_F (QVXComponentShadowTest, ADifferentCustomPathMarksTheCacheStale)
{
    onMessageThread ([this]
    {
        juce::Component target;
        target.setBounds (0, 0, 40, 20);
        QVXComponentShadow shadow (&services);
        shadow.attachToComponent (&target);
        shadow.setDrawShadow (true);

        // The image is thrown away: painting serves to trigger a possible rebuild, and the counter
        // is what gets read.
        const auto paint = [&shadow]
        {
            juce::Image image (juce::Image::ARGB, shadow.getWidth(), shadow.getHeight(), true);
            juce::Graphics g (image);
            shadow.paint (g);
        };

        juce::Path pill;
        pill.addRoundedRectangle (0.0f, 0.0f, 40.0f, 20.0f, 10.0f);
        shadow.setCustomPath (pill);
        paint();
        // An equal path set again must not mark the cache stale, so the second paint reuses it.
        shadow.setCustomPath (pill);
        paint();
        EXPECT_EQ (shadow.getRenderer().getNumCacheRebuilds(), 1);

        juce::Path wider;
        // Differs from the first path by 4 in width alone, which must be enough to count as
        // another path.
        wider.addRoundedRectangle (0.0f, 0.0f, 44.0f, 20.0f, 10.0f);
        shadow.setCustomPath (wider);
        paint();
        EXPECT_EQ (shadow.getRenderer().getNumCacheRebuilds(), 2);
    });
}

// Compares the renderer under a scale transform with a reference that resamples its cache
// directly, then counts how often the copy was made.
TEST (QVXNewShadowsTest, ScaledContextsDrawAResampledCopyMadeOncePerScale)
{
    // What a scaled paint showed before the copy existed: the cache resampled at every paint.
    const auto resampledEveryTime = [] (const QVXNewShadows& shadows, float scale, juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (100 * scale), juce::roundToInt (70 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImage (shadows.getCachedImage(), area.toFloat());
        return image;
    };
    const auto renderScaled = [] (QVXNewShadows& shadows, float scale, juce::Rectangle<int> area)
    {
        // The image grows with the scale, 200 x 140 at 2 and 150 x 105 at 1.5, so the scaled
        // drawing is not cropped.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (100 * scale), juce::roundToInt (70 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        shadows.renderForPath (g, area, roundedRectangle ({ 20.0f, 15.0f, 40.0f, 30.0f }));
        return image;
    };
    // Premultiplied, as drawn: a transparent pixel's colour channels mean nothing.
    const auto largestDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
                const auto q = *reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
                for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                    largest = std::max (largest, std::abs (d));
            }
        return largest;
    };

    QVXNewShadows shadows;
    shadows.setShadowMode ((Mode) 10);
    const juce::Rectangle<int> area (4, 2, 80, 60);
    int renders = 0;
    for (const float scale : { 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        // Has to come before the reference, which reads the cache this first call builds.
        const auto first = renderScaled (shadows, scale, area);
        // At 1.5 the resampling positions round differently by a 256th of a pixel now and then.
        EXPECT_LE (largestDifference (first, resampledEveryTime (shadows, scale, area)), scale == 2.0f ? 0 : 1);
        EXPECT_EQ (largestDifference (renderScaled (shadows, scale, area), first), 0);
        // Each pass has drawn twice through the renderer by now, yet the count may rise by one:
        // the second draw at the same scale must reuse the copy.
        EXPECT_EQ (shadows.getScaledCopy().getNumRenders(), ++renders);
    }

    // A new mode blurs again and resamples the new cache.
    shadows.setShadowMode ((Mode) 21);
    const auto changed = renderScaled (shadows, 1.5f, area);
    // Two blurs in total: one for mode 10, shared by both scales, and one for mode 21. A change of
    // scale does not blur again.
    EXPECT_EQ (shadows.getNumCacheRebuilds(), 2);
    EXPECT_EQ (shadows.getScaledCopy().getNumRenders(), renders + 1);
    EXPECT_LE (largestDifference (changed, resampledEveryTime (shadows, 1.5f, area)), 1);
}
