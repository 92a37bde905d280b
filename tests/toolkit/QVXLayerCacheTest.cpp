/*
 * Compares drawing through the layer cache with drawing the same content directly, and counts how
 * often the cache calls its paint function. One sample drawing serves both tests. The first checks
 * the pixels at several scales, the second which changes of key, scale or area cost a new
 * rendering.
 */
#include "framework/ui/toolkit/QVXLayerCache.h"

#include "tests/support/QVXToolkitFixture.h"

namespace
{
/** Translucent, anti-aliased drawing inside (10, 6, 40, 30): where a cached copy and direct drawing
    differ most, as the copy blends twice. */
void paintSample (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xC0E0A0FF), 12.0f, 8.0f, juce::Colour (0x4020A040), 44.0f, 30.0f, false));
    g.fillEllipse (11.5f, 6.5f, 37.0f, 28.3f);
    g.setColour (juce::Colour (0x99FFFFFF));
    g.drawLine (12.0f, 34.0f, 47.0f, 9.0f, 1.5f);
}

/** An opaque background, then either the sample itself or the cache's copy of it, at the scale. */
juce::Image drawAtScale (float scale, QVXLayerCache* cache, double key = 0.0)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (60 * scale), juce::roundToInt (40 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xFF30343C));
    if (cache != nullptr)
        cache->draw (g, { 10, 6, 40, 30 }, key, paintSample);
    else
        paintSample (g);
    return image;
}

// The second image is read at the first one's coordinates, so both must have the same size.
// Channels are subtracted as int, so a negative difference survives until abs.
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                largest = std::max (largest, std::abs (d));
        }
    return largest;
}
} // namespace

TEST (QVXLayerCacheTest, TheCopyLooksLikeTheDrawingAtEachScale)
{
    for (const float scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        QVXLayerCache cache;
        const auto direct = drawAtScale (scale, nullptr);
        // A difference of 2 in 255 leaves room for the rounding of the second blend.
        EXPECT_LE (largestChannelDifference (drawAtScale (scale, &cache), direct), 2);
        // The copy is kept in physical pixels: at scale 1.5 the area's width of 40 becomes 60.
        EXPECT_EQ (cache.getImage().getWidth(), juce::roundToInt (40 * scale));
        // Drawn again from the copy: the same pixels.
        EXPECT_LE (largestChannelDifference (drawAtScale (scale, &cache), direct), 2);
        EXPECT_EQ (cache.getNumRenders(), 1);
    }
}

TEST (QVXLayerCacheTest, RendersAgainOnlyForANewKeyScaleOrAreaOrWhenInvalidated)
{
    QVXLayerCache cache;
    int painted = 0;
    const auto draw = [&] (float scale, juce::Rectangle<int> area, double key)
    {
        // Large enough for the largest case: at scale 2 the area ends at 100 by 72 pixels.
        juce::Image image (juce::Image::ARGB, 120, 80, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        cache.draw (g, area, key, [&] (juce::Graphics& content) { ++painted; paintSample (content); });
    };

    const juce::Rectangle<int> area (10, 6, 40, 30);
    draw (1.0f, area, 0.25);
    draw (1.0f, area, 0.25);
    EXPECT_EQ (painted, 1);

    // The last member is the running total, which stands at 1 before the first row. The third row
    // repeats the second and must add nothing; each of the others changes one thing from the row
    // before.
    struct Step { float scale; juce::Rectangle<int> area; double key; int painted; };
    for (const auto& step : { Step { 1.0f, area, 0.5, 2 }, Step { 2.0f, area, 0.5, 3 }, Step { 2.0f, area, 0.5, 3 },
                              Step { 2.0f, area.withWidth (30), 0.5, 4 }, Step { 1.5f, area.withWidth (30), 0.5, 5 } })
    {
        draw (step.scale, step.area, step.key);
        EXPECT_EQ (painted, step.painted) << step.scale << " " << step.key;
    }

    cache.invalidate();
    // Scale, area and key equal those of the last row, so only the invalidation can cause this
    // rendering.
    draw (1.5f, area.withWidth (30), 0.5);
    EXPECT_EQ (painted, 6);

    // An empty area draws and keeps nothing.
    draw (1.0f, {}, 0.5);
    EXPECT_EQ (painted, 6);
    // A copy was held until now, so the empty area must also have let go of it.
    EXPECT_TRUE (cache.getImage().isNull());
}
