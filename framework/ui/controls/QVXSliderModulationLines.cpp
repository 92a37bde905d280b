/*
 * Paints the value fill of a linear slider and, on top of it, the bar of the shown modulation
 * connection. Paint stores the knob's proportion in valuePosition first, because the bars are
 * placed from it. A connection with modulated depth gets a strip for its range before the amount
 * bar. One outline path links the steps: it is either filled with the strip's shape and then
 * limits the amount bar, or passed on empty and returned as the bar's own shape, and the closing
 * stroke uses it in both cases.
 */
#include "framework/ui/controls/QVXSliderModulationLines.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXModulationManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/ui/controls/QVXParameterKnob.h"

#include <cmath>

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;

    juce::Path roundedPath (juce::Rectangle<float> area, float corner)
    {
        juce::Path path;
        path.addRoundedRectangle (area, corner);
        return path;
    }
} // namespace

QVXSliderModulationLines::QVXSliderModulationLines (QVXParameterKnob* owner)
    : QVXKnobLayerBase (owner)
{
}

void QVXSliderModulationLines::_clipToSliderBounds (juce::Graphics& g)
{
    g.saveState();
    const auto t = trackBounds;
    // The rectangular clip limits only the direction in which the slider runs and leaves the full
    // component size across it, as the bars can lie beside or above the track. The rounded clip
    // keeps everything inside the track.
    if (clipToRectangle)
        g.reduceClipRegion (sideBar ? juce::Rectangle<float> (t.getX(), t.getY(), (float) getWidth(), t.getHeight()).toNearestInt()
                                    : juce::Rectangle<float> (t.getX(), 0.0f, t.getWidth(), (float) getHeight()).toNearestInt());
    else
        g.reduceClipRegion (roundedPath (t, clipCornerSize));
}

// Start and length are fractions of the track, and a negative length runs back from the start. On
// a track at x = 10 and 200 wide, start 0.5 with length -0.25 gives a bar from 60 to 110. Nothing
// is limited to the track here; callers cut off the excess with _clipToSliderBounds.
juce::Rectangle<float> QVXSliderModulationLines::_barFor (float start, float length) const
{
    const auto t = trackBounds;
    if (sideBar)
    {
        // Proportions count from the bottom while y grows downwards. On a track from y = 0 to 100,
        // start 0.5 and length 0.25 cover y = 25 to 50.
        const auto startY = t.getBottom() - start * t.getHeight();
        const auto height = std::abs (length * t.getHeight());
        // Upwards for a positive length: the bar ends at the start position.
        return { t.getRight() + 2.0f, length >= 0.0f ? startY - height : startY, lineThickness, height };
    }
    // A bar that is not centred sits above the track with a gap of 2 pixels.
    const auto y = centred ? t.getCentreY() - lineThickness * 0.5f : t.getY() - lineThickness - 2.0f;
    const auto startX = t.getX() + start * t.getWidth();
    const auto width = std::abs (length * t.getWidth());
    return { length >= 0.0f ? startX : startX - width, y, width, lineThickness };
}

void QVXSliderModulationLines::paintModulationAmount (juce::Graphics& g, int modulatorIndex, juce::Colour colour, juce::Path& clipShape)
{
    auto* parameter = getBoundParameter();
    auto* modulation = mProcessorInterface->getModulationManager();
    if (parameter == nullptr || modulation == nullptr)
        return;

    const auto index = parameter->index;
    const auto bipolar = modulation->isModulationBiPolar (index, modulatorIndex);
    const auto bypassed = modulation->isModulationBypassed (index, modulatorIndex);
    // A bypassed connection keeps an amount of 0, so its bar has no length whatever depth is set.
    auto amount = 0.0f;
    if (! bypassed)
    {
        // A depth-modulated connection shows the amount the manager holds as well: the node publishes no
        // separate value for it, and the bar is clipped to the depth-range strip anyway.
        amount = modulation->getModulationAmount (index, modulatorIndex);
        // A bipolar connection swings to both sides of the value, so the bar needs twice the
        // amount. At value 0.5, an amount of 0.2 becomes 0.4 and the bar runs from 0.3 to 0.7.
        if (bipolar)
            amount *= 2.0f;
    }

    _clipToSliderBounds (g);
    const auto start = bipolar ? valuePosition - amount * 0.5f : valuePosition;
    const auto bar = bipolar ? _barFor (start, std::abs (amount)) : _barFor (start, amount);
    // The caller decides by the path it passes: an empty one takes on the bar's shape, a filled
    // one cuts the bar down to its own area.
    if (clipShape.isEmpty())
        clipShape = roundedPath (bar, cornerSize);
    g.reduceClipRegion (clipShape);
    g.setColour (colour);
    g.fillRect (bar);
    g.restoreState();
}

void QVXSliderModulationLines::paint (juce::Graphics& g)
{
    valuePosition = getKnobProportion();
    auto* parameter = getBoundParameter();
    if (parameter == nullptr)
        return;

    const auto t = trackBounds;
    // The value is used as a fraction of the track, so 0.25 fills 50 of 200 pixels. A side bar
    // slider fills from the bottom up.
    const auto v = parameter->getValue();
    const auto fill = sideBar ? juce::Rectangle<float> (t.getX(), t.getBottom() - v * t.getHeight(), t.getWidth(), v * t.getHeight())
                              : juce::Rectangle<float> (t.getX(), t.getY(), v * t.getWidth(), t.getHeight());
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip is half a pixel larger than the track on each side, so it does not shave the
        // edge of a full fill.
        const auto expanded = juce::Rectangle<float> (t.getX() - 0.5f, t.getY() - 0.5f, juce::jmax (0.0f, t.getWidth() + 1.0f),
                                                      juce::jmax (0.0f, t.getHeight() + 1.0f));
        g.reduceClipRegion (roundedPath (expanded, clipCornerSize));
        g.setColour (valueFillColour);
        if (roundedValueFill)
            g.fillPath (roundedPath (fill, clipCornerSize));
        else
            g.fillRect (fill);
    }

    const auto m = QVXKnobModulation::getShownConnection (*knob);
    auto* modulation = mProcessorInterface->getModulationManager();
    // The value fill is already drawn by now and remains when there is no connection to show;
    // everything below depends on one.
    if (knob->owner == nullptr || modulation == nullptr || ! QVXKnobModulation::connectionExists (mProcessorInterface, *parameter, m))
        return;

    const auto index = parameter->index;
    const auto shown = QVXKnobModulation::getShownModulator (mProcessorInterface);
    const auto bypassed = modulation->isModulationBypassed (index, m);
    juce::Path outline;

    if (! QVXKnobModulation::isDepthModulated (mProcessorInterface, *parameter, m))
    {
        paintModulationAmount (g, m, QVXKnobModulation::getColourPair (mProcessorInterface, bypassed, shown == m).first, outline);
    }
    else
    {
        // Here -1 as the shown modulator counts as a match too, unlike in the plain case above.
        const auto pair = QVXKnobModulation::getColourPair (mProcessorInterface, bypassed, shown == m || shown == -1);
        const auto amount = modulation->getModulationAmount (index, m);
        const auto range = modulation->getDepthModulationRange (index, m);
        const auto bipolar = modulation->isModulationBiPolar (index, m);

        _clipToSliderBounds (g);
        juce::Path caps;
        // Collects the two end edges of a bar, across the slider's direction. The segments have no
        // thickness of their own; their width comes from the stroke further down.
        const auto addCaps = [this, &caps] (juce::Rectangle<float> bar)
        {
            if (sideBar)
            {
                caps.addLineSegment ({ bar.getX(), bar.getBottom(), bar.getRight(), bar.getBottom() }, 0.0f);
                caps.addLineSegment ({ bar.getX(), bar.getY(), bar.getRight(), bar.getY() }, 0.0f);
            }
            else
            {
                caps.addLineSegment ({ bar.getX(), bar.getY(), bar.getX(), bar.getBottom() }, 0.0f);
                caps.addLineSegment ({ bar.getRight(), bar.getY(), bar.getRight(), bar.getBottom() }, 0.0f);
            }
        };
        const auto rangeBar = _barFor (valuePosition + amount, range);
        addCaps (rangeBar);
        if (! bipolar)
        {
            outline = roundedPath (rangeBar.getUnion (_barFor (valuePosition, 0.0f)), cornerSize);
        }
        else
        {
            // A bipolar connection has its range on both sides of the value. With value 0.5,
            // amount 0.2 and range 0.1, the first bar covers 0.7 to 0.8, this one 0.2 to 0.3, and
            // the outline spans 0.2 to 0.8.
            const auto mirrored = _barFor (valuePosition - amount, -range);
            addCaps (mirrored);
            outline = roundedPath (rangeBar.getUnion (mirrored), cornerSize);
        }
        g.setColour (pair.second);
        g.fillPath (outline);
        g.restoreState();

        // The amount goes over the strip, and the outline filled above now serves as its clip.
        paintModulationAmount (g, m, pair.first, outline);

        // The end marks come last so the amount bar cannot cover them, and the outline clip stops
        // their stroke from sticking out of the rounded corners.
        _clipToSliderBounds (g);
        g.reduceClipRegion (outline);
        g.setColour (juce::Colour (0x801e1e1e));
        g.strokePath (caps, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.restoreState();
    }

    if (! clipToRectangle)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedPath (t, clipCornerSize));
        g.setColour (Colors::MONO_800);
        g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}
