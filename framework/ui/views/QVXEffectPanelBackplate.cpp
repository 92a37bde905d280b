#include "framework/ui/views/QVXEffectPanelBackplate.h"

#include <cmath>

namespace
{
constexpr float cornerSize = 8.0f;
} // namespace

QVXEffectPanelBackplate::QVXEffectPanelBackplate (QVXProcessorInterface* processorInterface, const void* imageData, int numBytes)
    : QVXComponent (processorInterface)
{
    // The copy at the display's density is the backplate's buffer. Opaque, it is copied into the
    // frame rather than blended (its transparent corners lie outside the rounded clip anyway).
    scaledImage.setImageData (imageData, numBytes);
    scaledImage.setOpaqueCopy (true);
}

QVXEffectPanelBackplate::~QVXEffectPanelBackplate() = default;

void QVXEffectPanelBackplate::resized()
{
    scaledImage.setImageBounds ((float) getWidth(), (float) getHeight());
}

void QVXEffectPanelBackplate::paint (juce::Graphics& g)
{
    if (! isVisible())
        return;

    // A repaint inside the straight-edged middle (the usual case: a widget over the panel redrawing
    // itself) has no pixel the rounded outline cuts, so the image is copied without clipping to it.
    // One point of margin keeps out the outer edges, which a fractional scale may cut mid-pixel.
    const auto bounds = getLocalBounds();
    const auto inset = (int) std::ceil (cornerSize) + 1;
    const auto area = g.getClipBounds();
    if (bounds.reduced (inset, 1).contains (area) || bounds.reduced (1, inset).contains (area))
    {
        scaledImage.draw (g);
        return;
    }

    juce::Path clip;
    clip.addRoundedRectangle (bounds.toFloat(), cornerSize);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    scaledImage.draw (g);
}
