#pragma once

#include <juce_graphics/juce_graphics.h>

/** A drawing kept as an image at the pixel scale it is shown at, for parts of a look that stay the
    same from frame to frame. The image is rendered again only when the context's physical pixel
    scale, the area's size or the owner's key (whatever the drawing depends on, such as a knob's
    value) differs from the last render, or after invalidate(); otherwise each draw copies pixels.
    Message thread. */
class QVXLayerCache
{
public:
    QVXLayerCache() = default;

    /** Draws into `area` what `paintContent (juce::Graphics&)` draws there, in the same coordinates,
        rendering it into the image first when it is stale. Nothing is drawn for an empty area. */
    template <typename Painter>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, double key, Painter&& paintContent)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (_isStale (area, scale, key))
            if (auto context = _beginRender (area, scale, key))
            {
                paintContent (*context);
                context.reset();
                _findVisiblePart();
            }
        _drawImage (g);
    }

    /** The next draw renders again (a change of the look that its key does not show). */
    void invalidate() noexcept { image = {}; }

    /** How many times the image was rendered. */
    int getNumRenders() const noexcept { return numRenders; }
    const juce::Image& getImage() const noexcept { return image; }
    /** The part of the image that is drawn, in its pixels. */
    juce::Rectangle<int> getVisiblePart() const noexcept { return visiblePart; }

private:
    bool _isStale (juce::Rectangle<int> area, float scale, double key) const noexcept;
    std::unique_ptr<juce::Graphics> _beginRender (juce::Rectangle<int> area, float scale, double key);
    void _findVisiblePart();
    void _drawImage (juce::Graphics& g) const;

    juce::Image image;
    // The pixels that are not fully transparent: only they are drawn (a knob's face fills a circle
    // in its square, a shadow fades out before its margin ends).
    juce::Rectangle<int> visiblePart;
    juce::Image visibleImage;
    juce::Rectangle<int> imageArea;
    float imageScale = 1.0f;
    double imageKey = 0.0;
    int numRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXLayerCache)
};
