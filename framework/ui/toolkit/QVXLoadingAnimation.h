#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

#include <array>

/** A busy indicator: eight dots on a ring with a bright head running clockwise, one turn per second
    (style 0), or a glowing bar sweeping along a thin line (style 1). The owner shows it, resets the
    phase and switches the per-frame callback on to start it; hides it and switches the callback off
    to stop it. Takes no mouse clicks. Message thread. */
class QVXLoadingAnimation : public QVXComponent
{
public:
    enum Style : int
    {
        Dots = 0,
        Bar = 1
    };

    explicit QVXLoadingAnimation (QVXProcessorInterface* processorInterface);
    ~QVXLoadingAnimation() override;

    /** Dot diameter in pixels (12 by default); takes effect at the next resize. */
    void setDotSize (float newDotSize) noexcept { dotSize = newDotSize; }
    /** Position in the one-second cycle, in milliseconds. */
    void setPhase (float newPhase) noexcept { phase = newPhase; }
    float getPhase() const noexcept { return phase; }
    /** Dots or Bar; any other value draws nothing. */
    void setStyle (int newStyle) noexcept { style = newStyle; }

    juce::Rectangle<float> getDotBounds (int index) const { return dotBounds[static_cast<size_t> (index)]; }
    /** The colour of a dot at the present phase (dots style). */
    juce::Colour getDotColour (int index) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** While showing: repaints and advances the phase by the nominal frame interval. */
    void onVBlankCallback() override;

private:
    void _paintDots (juce::Graphics& g);
    void _paintBar (juce::Graphics& g);

    std::array<juce::Rectangle<float>, 8> dotBounds {};
    float dotSize = 12.0f;
    float phase = 0.0f;
    int style = Dots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXLoadingAnimation)
};
