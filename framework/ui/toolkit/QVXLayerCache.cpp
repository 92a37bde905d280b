/*
 * Keeps a finished drawing as pixels and stamps it back on later draws until the area, scale or
 * key changes. On a miss, _beginRender hands the painter a context onto a new image. Once that
 * context is gone, _findVisiblePart crops the image to its non-transparent pixels, and _drawImage
 * places the crop over the area. The context must be destroyed before the pixels are read, because
 * it still draws into the same image.
 */
#include "framework/ui/toolkit/QVXLayerCache.h"

// The position counts as well as the size, so an area that only moved is rendered again.
bool QVXLayerCache::_isStale (juce::Rectangle<int> area, float scale, double key) const noexcept
{
    return image.isNull() || area != imageArea || scale != imageScale || key != imageKey;
}

std::unique_ptr<juce::Graphics> QVXLayerCache::_beginRender (juce::Rectangle<int> area, float scale, double key)
{
    // Dropping the old crop too means an empty area draws nothing: _drawImage stops at the null
    // visibleImage.
    image = {};
    visibleImage = {};
    visiblePart = {};
    const auto width = juce::roundToInt ((float) area.getWidth() * scale);
    const auto height = juce::roundToInt ((float) area.getHeight() * scale);
    if (width <= 0 || height <= 0)
        return nullptr;

    image = juce::Image (juce::Image::ARGB, width, height, true);
    imageArea = area;
    imageScale = scale;
    imageKey = key;
    ++numRenders;

    auto context = std::make_unique<juce::Graphics> (image);
    // The scale comes from the rounded pixel size, not from the raw factor: 33 units at 1.25 are
    // 41.25, so the image is 41 wide and the factor 41/33, which fills it exactly.
    context->addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                               .scaled ((float) width / (float) area.getWidth(), (float) height / (float) area.getHeight()));
    return context;
}

void QVXLayerCache::_findVisiblePart()
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (line[x].getAlpha() != 0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }

        if (first >= 0)
        {
            left = std::min (left, first);
            right = std::max (right, last);
            top = std::min (top, y);
            bottom = y;
        }
    }

    // For a wholly transparent image right stays at -1, so visibleImage stays null.
    if (right >= left)
    {
        visiblePart = { left, top, right - left + 1, bottom - top + 1 };
        visibleImage = image.getClippedImage (visiblePart);
    }
}

void QVXLayerCache::_drawImage (juce::Graphics& g) const
{
    if (visibleImage.isNull())
        return;

    // On whole device pixels this is a plain copy; JUCE's renderer resamples only when the area
    // lands between pixels.
    g.drawImageTransformed (visibleImage,
                            juce::AffineTransform::translation ((float) visiblePart.getX(), (float) visiblePart.getY())
                                .scaled ((float) imageArea.getWidth() / (float) image.getWidth(),
                                         (float) imageArea.getHeight() / (float) image.getHeight())
                                .translated ((float) imageArea.getX(), (float) imageArea.getY()));
}
