#include "framework/ui/views/QVXEffectPanelBackplate.h"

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

    juce::Path clip;
    clip.addRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    scaledImage.draw (g);
}
