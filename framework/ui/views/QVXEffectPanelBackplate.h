#pragma once

#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/toolkit/QVXScaledImage.h"

/** An effect panel's background picture, drawn inside a rounded rectangle from a copy resampled to the
    context's physical pixel density; the copy is made again only when that density or the size
    changes. Message thread. */
class QVXEffectPanelBackplate : public QVXComponent
{
public:
    /** The encoded image (a resource, not owned). */
    QVXEffectPanelBackplate (QVXProcessorInterface* processorInterface, const void* imageData, int numBytes);
    ~QVXEffectPanelBackplate() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const QVXScaledImage& getScaledImage() const noexcept { return scaledImage; }

private:
    QVXScaledImage scaledImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEffectPanelBackplate)
};
