#pragma once

#include <juce_graphics/juce_graphics.h>

/** An embedded bitmap (PNG, JPEG or GIF) kept as a copy resampled to the size and pixel density it is
    drawn at; the decoded original is shared through JUCE's image cache by resource pointer.
    Message thread. */
class QVXScaledImage
{
public:
    QVXScaledImage() = default;

    /** The encoded image (a resource, not owned). */
    void setImageData (const void* imageData, int numBytes) noexcept;

    /** Keeps the copy without an alpha channel (transparent pixels turn black), for owners that clip
        the transparent parts away: an opaque copy is drawn by copying its pixels, several times
        faster than blending them. Re-renders the copy when one was made. */
    void setOpaqueCopy (bool shouldBeOpaque);

    /** New size in component coordinates, placed at (0, 0); re-renders the copy when one was made. */
    void setImageBounds (float width, float height);
    juce::Rectangle<float> getImageBounds() const noexcept { return bounds; }

    /** Re-renders the copy when the context's physical pixel scale changed (or none exists), then
        draws it into the bounds. */
    void draw (juce::Graphics& g);

    /** The resampled copy; null until rendered or when the data decode to nothing. */
    const juce::Image& getImage() const noexcept { return image; }
    float getScale() const noexcept { return scale; }

private:
    void _updateImage();

    juce::Image image;
    juce::Rectangle<float> bounds;
    float scale = 1.0f;
    bool opaqueCopy = false;
    const void* data = nullptr;
    int size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXScaledImage)
};
