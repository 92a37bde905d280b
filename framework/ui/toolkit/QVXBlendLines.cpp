/*
 * Polls one parameter's live value frame by frame and strokes paths in a two-colour blend. The two
 * halves meet only in a subclass: onVBlankCallback() stores the value and requests the repaint,
 * while _paintGradientLine() works from the amount it is handed.
 */
#include "framework/ui/toolkit/QVXBlendLines.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

QVXBlendLines::QVXBlendLines (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    setInterceptsMouseClicks (false, false);
    setCallVBlankCallback (true);
}

QVXBlendLines::~QVXBlendLines() = default;

void QVXBlendLines::setWatchedParameter (QVXParameter* parameter, float seedValue) noexcept
{
    watchedParameter = parameter;
    lastValue = seedValue;
}

void QVXBlendLines::onVBlankCallback()
{
    if (watchedParameter == nullptr || mProcessorInterface == nullptr)
        return;

    auto* parameters = mProcessorInterface->getParameterManagerInterface();
    if (parameters == nullptr)
        return;

    const auto value = parameters->getLiveParameterValue (watchedParameter->index);

    // Not-a-number compares unequal to everything, so it always counts as a change.
    if (isVisible() && ! (value == lastValue))
    {
        // Stored only while visible, so a change that comes while hidden still counts on the first
        // frame after the lines show again.
        lastValue = value;
        repaint();
    }
}

void QVXBlendLines::_paintGradientLine (juce::Graphics& g, const juce::Path& path, juce::Point<float> start, juce::Point<float> end,
                                        juce::Colour colourA, juce::Colour colourB, float amount)
{
    if (path.isEmpty())
        return;

    if (amount == 1.0f)
    {
        g.setColour (colourB);
    }
    else
    {
        // At amount 0.25 colourB blends into colourA by halfway and colourA fills the rest; at
        // 0.75 colourB holds to halfway, then blends into colourA.
        juce::ColourGradient gradient (colourB, start, colourA, end, false);
        if (amount < 0.5f)
            gradient.addColour (2.0 * amount, colourA);
        else
            gradient.addColour (2.0 * amount - 1.0, colourB);
        g.setGradientFill (gradient);
    }

    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
