#include "framework/ui/toolkit/QVXLayerCache.h"

bool QVXLayerCache::_isStale (juce::Rectangle<int> area, float scale, double key) const noexcept
{
    return image.isNull() || area != imageArea || scale != imageScale || key != imageKey;
}

std::unique_ptr<juce::Graphics> QVXLayerCache::_beginRender (juce::Rectangle<int> area, float scale, double key)
{
    image = {};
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
    context->addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                               .scaled ((float) width / (float) area.getWidth(), (float) height / (float) area.getHeight()));
    return context;
}

void QVXLayerCache::_drawImage (juce::Graphics& g) const
{
    if (image.isNull())
        return;

    // On whole device pixels this is a plain copy; JUCE's renderer resamples only when the area
    // lands between pixels.
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) imageArea.getWidth() / (float) image.getWidth(),
                                                                 (float) imageArea.getHeight() / (float) image.getHeight())
                                       .translated ((float) imageArea.getX(), (float) imageArea.getY()));
}
