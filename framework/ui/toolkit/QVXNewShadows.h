#pragma once

#include "framework/ui/toolkit/QVXLayerCache.h"

#include <juce_graphics/juce_graphics.h>

/** One shadow layer: a blurred copy of an outline in one colour, outside (drop) or inside (inner). */
struct QVXStackShadow
{
    juce::Colour colour;
    int xOffset = 0, yOffset = 0;
    /** Blur radius in pixels, given to the stack blur (which raises 0 and 1 to 2). */
    int radius = 0;
    /** Growth (drop) or shrinkage (inner) of the outline in pixels. */
    int spread = 0;
    bool inner = false;
};

/** Layered blurred shadows of an outline from 32 numbered presets, rendered once into a cached image
    and drawn from it until the mode changes or an owner marks the cache stale. Message thread. */
class QVXNewShadows
{
public:
    /** Presets 0 to 31; 32 and above have no layers. */
    enum QVXNewShadowsMode : int
    {
        NumShadowModes = 32,
        NoShadow = 32
    };

    QVXNewShadows() = default;

    /** Fills the layer list from the preset and invalidates the cache; the present mode again does
        nothing, so looks may set their mode in every paint. */
    void setShadowMode (QVXNewShadowsMode mode);
    QVXNewShadowsMode getShadowMode() const noexcept { return mode; }

    /** Draws the layers of the outline into the area, rendering them into the cache first when it is
        not valid; a cache of another size than the area is drawn scaled to it. Only the part the
        layers cover is drawn, and on a context that scales (a larger window, a dense display)
        through a copy resampled once to the area's size in device pixels, so each paint only
        copies the shadow's pixels. */
    void renderForPath (juce::Graphics& g, juce::Rectangle<int> area, juce::Path outline);

    /** The next render rebuilds the cache (owners call it when their outline changed). */
    void invalidateCache() noexcept { cacheValid = false; }
    bool isCacheValid() const noexcept { return cacheValid; }

    /** Layers an owner adds beside (or instead of) a preset's; invalidates the cache. */
    void addShadowLayer (const QVXStackShadow& layer);
    void clearShadowLayers();
    const juce::Array<QVXStackShadow>& getShadowLayers() const noexcept { return layers; }

    /** Translation applied to every outline before rendering; invalidates the cache when it changes. */
    void setPathOffset (juce::Point<int> offset) noexcept;

    /** The cached image (null before the first render). */
    const juce::Image& getCachedImage() const noexcept { return cache; }
    /** How many times the cache was rebuilt; each rebuild blurs every drawn layer once. */
    int getNumCacheRebuilds() const noexcept { return numCacheRebuilds; }
    /** The device-pixel copy the cache is drawn through on scaling contexts. */
    const QVXLayerCache& getScaledCopy() const noexcept { return scaledCopy; }

    /** The layers of a preset, in drawing order (first at the bottom); none above 31. */
    static juce::Array<QVXStackShadow> getPresetLayers (int mode);

private:
    void _rebuildCache (int width, int height, juce::Path outline);
    void _drawLayer (const QVXStackShadow& layer, const juce::Path& outline);
    void _drawCache (juce::Graphics& g, juce::Rectangle<int> area) const;

    juce::Image cache;
    // The part of the cache the layers drew into, and the cache clipped to it.
    juce::Rectangle<int> drawnArea;
    juce::Image drawnPart;
    // The cache resampled to an area at a context's pixel scale, keyed by the rebuild count.
    QVXLayerCache scaledCopy;
    bool cacheValid = false;
    QVXNewShadowsMode mode = NoShadow;
    juce::Array<QVXStackShadow> layers;
    juce::Point<int> pathOffset;
    int numCacheRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXNewShadows)
};
