/*
 * Renders blurred shadow layers of an outline into an image and paints from that image until it is
 * marked stale. A rebuild draws each layer as a single-channel mask, blurs it, then tints it and
 * blends it onto the cache in list order. The setters only change the layers or the offset and
 * clear the valid flag, so the work waits for the next render. Painting copies just the part the
 * layers reached, through a second copy in device pixels where the context scales.
 */
#include "framework/ui/toolkit/QVXNewShadows.h"

#include "framework/ui/toolkit/QVXStackBlur.h"

#include <algorithm>

namespace
{
struct PresetLayer
{
    juce::uint32 argb;
    int x, y, radius;
    bool inner;
};

struct Preset
{
    // Entries of layers from this index on are zero-filled padding and are not read.
    int numLayers;
    PresetLayer layers[2];
};

constexpr bool drop = false, inner = true;

// Colours #AARRGGBB; offsets (x, y) and radius in pixels; every preset has spread 0.
constexpr Preset presets[QVXNewShadows::NumShadowModes] = {
    { 2, { { 0x40606170, 3, 3, 6, drop }, { 0xFFFFFFFF, -3, -3, 4, drop } } },     // 0
    { 2, { { 0x40606170, 2, 2, 4, drop }, { 0xFFFFFFFF, -2, -2, 4, drop } } },     // 1
    { 1, { { 0x52606170, 0, 1, 4, inner }, {} } },                                  // 2
    { 2, { { 0x29606170, 0, 1, 2, drop }, { 0x1428293D, 0, 0, 1, drop } } },       // 3
    { 2, { { 0x29606170, 0, 2, 4, drop }, { 0x0A28293D, 0, 0, 1, drop } } },       // 4
    { 2, { { 0x29606170, 0, 4, 8, drop }, { 0x0A28293D, 0, 0, 2, drop } } },       // 5
    { 2, { { 0x29606170, 0, 8, 16, drop }, { 0x0A28293D, 0, 2, 4, drop } } },      // 6
    { 2, { { 0x29606170, 0, 16, 24, drop }, { 0x0A28293D, 0, 2, 8, drop } } },     // 7
    { 2, { { 0x29606170, 0, 20, 32, drop }, { 0x0A28293D, 0, 2, 8, drop } } },     // 8
    { 2, { { 0xBF434B55, -2, -2, 10, drop }, { 0x45060809, 3, 3, 10, drop } } },   // 9
    { 2, { { 0xCC434B55, -4, -4, 11, drop }, { 0x40060809, 4, 5, 11, drop } } },   // 10
    { 2, { { 0x75060809, 5, 8, 20, drop }, { 0x0AFFFFFF, -8, -6, 24, drop } } },   // 11
    { 2, { { 0xFF535B69, -2, -2, 10, drop }, { 0x4C060809, 3, 3, 10, drop } } },   // 12
    { 2, { { 0xCC535B69, -5, -5, 11, drop }, { 0x42060809, 5, 6, 11, drop } } },   // 13
    { 2, { { 0xFF535B69, -8, -6, 24, drop }, { 0x7A060809, 5, 8, 20, drop } } },   // 14
    { 2, { { 0x876C788C, -2, -2, 4, drop }, { 0x59272C33, 2, 2, 4, drop } } },     // 15
    { 1, { { 0x52000000, 0, 1, 4, inner }, {} } },                                 // 16
    { 1, { { 0x52000000, 0, 1, 1, inner }, {} } },                                 // 17
    { 2, { { 0x52000000, 0, 1, 2, drop }, { 0x1428293D, 0, 0, 1, drop } } },       // 18
    { 2, { { 0x52000000, 0, 2, 4, drop }, { 0x0A000000, 0, 0, 1, drop } } },       // 19
    { 2, { { 0x52000000, 0, 4, 8, drop }, { 0x0A000000, 0, 0, 2, drop } } },       // 20
    { 2, { { 0x52000000, 0, 8, 16, drop }, { 0x0A000000, 0, 2, 4, drop } } },      // 21
    { 2, { { 0x52000000, 0, 16, 24, drop }, { 0x0A000000, 0, 2, 8, drop } } },     // 22
    { 2, { { 0x52000000, 0, 20, 32, drop }, { 0x0A000000, 0, 2, 8, drop } } },     // 23
    { 2, { { 0x29000000, 0, 2, 4, drop }, { 0x29000000, 0, -2, 4, drop } } },      // 24
    { 1, { { 0x33000000, 1, 0, 4, drop }, {} } },                                  // 25
    { 2, { { 0x52000000, 0, -2, 2, inner }, { 0x52000000, 0, 2, 2, inner } } },    // 26
    { 2, { { 0xBF535B69, -1, -1, 4, drop }, { 0x540A0B0D, 2, 2, 4, drop } } },     // 27
    { 2, { { 0xBF535B69, -1, -1, 4, drop }, { 0x540A0B0D, 1, 1, 5, drop } } },     // 28
    { 2, { { 0x66535B69, -2, -2, 3, drop }, { 0x5C090A0C, 3, 3, 4, drop } } },     // 29
    { 2, { { 0x66535B69, -1, -1, 4, drop }, { 0x5C090A0C, 2, 2, 5, drop } } },     // 30
    { 1, { { 0xA1000000, 0, 1, 2, drop }, {} } },                                  // 31
};

/** Source-over of one colour through a mask (and an optional clip mask of the same size) onto an
    ARGB image at a position; both masks are single-channel images. Written directly, with the blend
    arithmetic of JUCE's own alpha fill: going through juce::Graphics costs several times the blur. */
void compositeMask (juce::Image& target, juce::Point<int> position, const juce::Image& mask,
                    const juce::Image* clipMask, juce::Colour colour)
{
    // Only the overlap of mask and target is touched, so masks may reach past the target's edges.
    const auto area = target.getBounds().getIntersection (mask.getBounds() + position);
    if (area.isEmpty())
        return;

    juce::Image::BitmapData dest (target, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    std::unique_ptr<juce::Image::BitmapData> clip;
    if (clipMask != nullptr)
        clip = std::make_unique<juce::Image::BitmapData> (*clipMask, juce::Image::BitmapData::readOnly);

    // PixelARGB blends premultiplied colours, so the conversion is done once here and not per
    // pixel.
    const auto premultiplied = colour.getPixelARGB();
    // First mask pixel inside the target: a mask placed at x = -7 is read from its column 7.
    const auto sourceX = area.getX() - position.x, sourceY = area.getY() - position.y;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* maskLine = source.getLinePointer (sourceY + y) + sourceX * source.pixelStride;
        const auto* clipLine = clip != nullptr ? clip->getLinePointer (sourceY + y) + sourceX * clip->pixelStride : nullptr;
        // The cast holds only for an ARGB target, the format _rebuildCache gives the cache.
        auto* line = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));

        for (int x = 0; x < area.getWidth(); ++x)
        {
            auto coverage = static_cast<juce::uint32> (maskLine[x * source.pixelStride]);
            // The + 1 lets a full clip value keep the coverage exact: 200 * 256 >> 8 is 200, while
            // a clip of 0 gives 200 >> 8 = 0.
            if (clipLine != nullptr)
                coverage = (coverage * (static_cast<juce::uint32> (clipLine[x * clip->pixelStride]) + 1)) >> 8;

            if (coverage == 255)
                line[x].blend (premultiplied);
            else if (coverage != 0)
                line[x].blend (premultiplied, coverage);
        }
    }
}
} // namespace

juce::Array<QVXStackShadow> QVXNewShadows::getPresetLayers (int presetMode)
{
    juce::Array<QVXStackShadow> result;

    // NoShadow equals NumShadowModes, one past the table, so it ends here with an empty list.
    if (presetMode < 0 || presetMode >= NumShadowModes)
        return result;

    const auto& preset = presets[presetMode];
    for (int i = 0; i < preset.numLayers; ++i)
    {
        const auto& layer = preset.layers[i];
        result.add ({ juce::Colour (layer.argb), layer.x, layer.y, layer.radius, 0, layer.inner });
    }

    return result;
}

void QVXNewShadows::setShadowMode (QVXNewShadowsMode newMode)
{
    if (newMode == mode)
        return;

    // Replaces the whole list, so layers added through addShadowLayer go when the mode changes but
    // survive a repeat of the present mode.
    layers = getPresetLayers (newMode);
    layers.minimiseStorageOverheads();
    mode = newMode;
    cacheValid = false;
}

void QVXNewShadows::addShadowLayer (const QVXStackShadow& layer)
{
    layers.add (layer);
    cacheValid = false;
}

// The mode stays as it is, so setting the present mode again does not bring its layers back.
void QVXNewShadows::clearShadowLayers()
{
    layers.clearQuick();
    cacheValid = false;
}

void QVXNewShadows::setPathOffset (juce::Point<int> offset) noexcept
{
    if (offset != pathOffset)
    {
        pathOffset = offset;
        cacheValid = false;
    }
}

void QVXNewShadows::renderForPath (juce::Graphics& g, juce::Rectangle<int> area, juce::Path outline)
{
    // Returns before the rebuild, so a stale cache stays stale until a paint with a real size.
    if (area.isEmpty())
        return;

    // The area's size and the outline count only on a rebuild; with a valid cache the outline
    // passed in is ignored.
    if (! cacheValid)
        _rebuildCache (area.getWidth(), area.getHeight(), std::move (outline));

    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        _drawCache (g, area);
        return;
    }

    // On a scaling context, drawn through a copy at its pixel scale: resampling the cache at every
    // paint costs several times an ordinary image copy, and the copy holds exactly the pixels that
    // resampling gives.
    scaledCopy.draw (g, area, (double) numCacheRebuilds, [this, area] (juce::Graphics& copy) { _drawCache (copy, area); });
}

void QVXNewShadows::_drawCache (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Only the layers' areas hold pixels; the rest of the cache is transparent.
    if (cache.getWidth() == area.getWidth() && cache.getHeight() == area.getHeight())
    {
        // drawnPart is null when no layer reached the cache; otherwise its first pixel is the
        // corner of drawnArea, hence the added offset.
        if (drawnPart.isValid())
            g.drawImageAt (drawnPart, area.getX() + drawnArea.getX(), area.getY() + drawnArea.getY());
    }
    else
    {
        // Stretches the whole cache, transparent margins included, so the shadow keeps its place
        // relative to the area.
        g.drawImage (cache, area.toFloat());
    }
}

void QVXNewShadows::_rebuildCache (int width, int height, juce::Path outline)
{
    // An image of the right size is wiped and reused, which saves an allocation.
    if (cache.isValid() && cache.getWidth() == width && cache.getHeight() == height)
        cache.clear (cache.getBounds());
    else
        cache = juce::Image (juce::Image::ARGB, width, height, true);

    // The path is this call's own copy. Its coordinates count from the cache's top-left corner,
    // not from the area's position in the context.
    outline.applyTransform (juce::AffineTransform::translation (pathOffset.toFloat()));

    drawnArea = {};
    for (const auto& layer : layers)
        _drawLayer (layer, outline);
    // The clipped image shares the cache's pixels instead of copying them. It is taken after the
    // loop because drawnArea is complete only then.
    drawnPart = drawnArea.isEmpty() ? juce::Image() : cache.getClippedImage (drawnArea);

    cacheValid = true;
    ++numCacheRebuilds;
}

void QVXNewShadows::_drawLayer (const QVXStackShadow& layer, const juce::Path& outline)
{
    // The blur carries coverage up to radius pixels outwards; the extra pixel also covers radius
    // 1, which is blurred as 2. Growing the cache bounds alike drops outline parts too far away to
    // show: with radius 6, grow is 7 and a 100 x 40 cache needs a mask of at most 114 x 54.
    const auto grow = layer.radius + 1;
    const auto area = (outline.getBounds().getSmallestIntegerContainer() + juce::Point<int> (layer.xOffset, layer.yOffset))
                          .expanded (grow)
                          .getIntersection (cache.getBounds().expanded (grow));

    // Also ends layers that lie wholly out of the cache's reach, before they can enlarge
    // drawnArea.
    if (area.getWidth() < 3 || area.getHeight() < 3)
        return;

    // The mask may overhang the cache, but drawnPart has to be cut from within it.
    drawnArea = drawnArea.getUnion (area.getIntersection (cache.getBounds()));

    auto shape = outline;
    if (layer.spread != 0)
    {
        // Grown or shrunk about the outline's centre.
        const auto bounds = outline.getBounds();
        const auto sign = layer.inner ? -1.0f : 1.0f;
        const auto spread = static_cast<float> (layer.spread);
        // Spread changes the full width: a drop layer with spread 4 on an outline 100 wide gets
        // 1.04 and becomes 104 wide, 2 more on each side, and an inner one gets 0.96. A side of
        // zero length keeps the factor 1, which avoids dividing by zero.
        const auto sx = bounds.getWidth() > 0.0f ? 1.0f + sign * spread / bounds.getWidth() : 1.0f;
        const auto sy = bounds.getHeight() > 0.0f ? 1.0f + sign * spread / bounds.getHeight() : 1.0f;
        shape.applyTransform (juce::AffineTransform::scale (sx, sy, bounds.getCentreX(), bounds.getCentreY()));
    }

    // Moves the shape into mask coordinates. For an outline starting at x = 10, offset 3 and
    // radius 6, the area starts at 10 + 3 - 7 = 6, so the shift is -3 and the shape starts at 7,
    // just inside its margin.
    shape.applyTransform (juce::AffineTransform::translation (static_cast<float> (layer.xOffset - area.getX()),
                                                              static_cast<float> (layer.yOffset - area.getY())));

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        // The context has its own block so that its drawing is finished before the blur reads the
        // pixels. White writes full coverage; the layer's colour comes in only with compositeMask.
        juce::Graphics maskContext (mask);
        maskContext.setColour (juce::Colours::white);

        // An inner layer blurs a line along the outline, not a filled shape: 1 pixel wide at
        // spread 0, 5 at spread 2.
        if (layer.inner)
            maskContext.strokePath (shape, juce::PathStrokeType (2.0f * static_cast<float> (layer.spread) + 1.0f,
                                                                 juce::PathStrokeType::mitered,
                                                                 juce::PathStrokeType::butt));
        else
            maskContext.fillPath (shape);
    }

    // Without the lower bound a negative radius would wrap to a huge unsigned value and be blurred
    // at the cap of 254.
    QVXStackBlur::applyStackBlurBW (mask, static_cast<unsigned int> (std::max (0, layer.radius)));

    if (! layer.inner)
    {
        // A drop layer is blended unclipped, so it also colours the inside of the outline.
        compositeMask (cache, area.getPosition(), mask, nullptr, layer.colour);
        return;
    }

    // Inner layers show only inside the outline: the outline's own coverage clips them.
    juce::Image clip (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics clipContext (clip);
        clipContext.setColour (juce::Colours::white);
        // The clip takes the outline without the layer's offset or spread. With an offset of (0,
        // 1) the blurred line moves down, so more of it shows along the top edge and less along
        // the bottom.
        clipContext.fillPath (outline, juce::AffineTransform::translation (static_cast<float> (-area.getX()),
                                                                           static_cast<float> (-area.getY())));
    }

    compositeMask (cache, area.getPosition(), mask, &clip, layer.colour);
}
