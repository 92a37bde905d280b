/*
 * Decodes an embedded bitmap on demand and keeps it resampled to its drawn size in device pixels.
 * The first draw makes the copy and a changed pixel scale remakes it; the size and opacity setters
 * remake it only once one exists, so setting up before the first draw costs no image work.
 */
#include "framework/ui/toolkit/QVXScaledImage.h"

void QVXScaledImage::setImageData (const void* imageData, int numBytes) noexcept
{
    data = imageData;
    size = numBytes;
}

void QVXScaledImage::setOpaqueCopy (bool shouldBeOpaque)
{
    if (opaqueCopy == shouldBeOpaque)
        return;

    opaqueCopy = shouldBeOpaque;
    if (image.isValid())
        _updateImage();
}

void QVXScaledImage::setImageBounds (float width, float height)
{
    if (bounds.getPosition().isOrigin() && bounds.getWidth() == width && bounds.getHeight() == height)
        return;

    bounds = { 0.0f, 0.0f, width, height };

    if (image.isValid())
        _updateImage();
}

void QVXScaledImage::draw (juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (pixelScale != scale || ! image.isValid())
    {
        scale = pixelScale;
        _updateImage();
    }

    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f && image.isValid())
        g.drawImage (image, bounds);
}

void QVXScaledImage::_updateImage()
{
    if (data == nullptr || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    // The address serves as the cache key, so the bytes behind it must stay the same while the
    // cache can hold their image.
    const auto key = static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (data));
    auto source = juce::ImageCache::getFromHashCode (key);

    if (! source.isValid() && size >= 5)
    {
        source = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        if (source.isValid())
            juce::ImageCache::addImageToCache (source, key);
    }

    // Bounds 100 wide at scale 1.5 give a copy 150 pixels wide, which draw then maps back onto the
    // 100.
    image = source.isValid() ? source.rescaled (juce::roundToInt (bounds.getWidth() * scale),
                                                juce::roundToInt (bounds.getHeight() * scale),
                                                juce::Graphics::highResamplingQuality)
                             : juce::Image();

    if (opaqueCopy && image.isValid() && image.getFormat() != juce::Image::RGB)
        image = image.convertedToFormat (juce::Image::RGB);
}
