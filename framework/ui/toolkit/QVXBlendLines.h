#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

class QVXParameter;

/** Base of decorative lines whose colour follows one parameter: polls the parameter's live value every
    frame and repaints while visible when it changed; offers the stroke of a line whose colour blends
    along its length. Takes no mouse clicks; its per-frame callback is on for its whole life.
    Message thread. */
class QVXBlendLines : public QVXComponent
{
public:
    explicit QVXBlendLines (QVXProcessorInterface* processorInterface);
    ~QVXBlendLines() override;

    /** The parameter whose live value drives the lines (not owned; must outlive the widget), and the
        value to start from. Set before the widget's window reaches the desktop. */
    void setWatchedParameter (QVXParameter* parameter, float seedValue) noexcept;
    float getLastValue() const noexcept { return lastValue; }

    /** Reads the live value; repaints when visible and it differs from the last value seen. Without a
        watched parameter it does nothing. */
    void onVBlankCallback() override;

    /** Strokes the path (1 pixel, mitred, flat ends) with colourA blending into colourB from start to
        end: amount 0 is all colourA, 1 all colourB, in between colourB spreads from the start. */
    virtual void _paintGradientLine (juce::Graphics& g, const juce::Path& path, juce::Point<float> start, juce::Point<float> end,
                                     juce::Colour colourA, juce::Colour colourB, float amount);

private:
    QVXParameter* watchedParameter = nullptr;
    float lastValue = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXBlendLines)
};
