#include "product/QVXTovrenNotchDisplay.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXLogAxisDefines.h"
#include "framework/dsp/QVXFrequencyAnalyzer.h"
#include "framework/ui/controls/QVXXYPadHelpers.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "product/QVXTovrenNode.h"

#include <cmath>
#include <utility>

namespace
{
constexpr float cornerSize = 10.0f;
constexpr float curveOverhang = 5.0f;   // the curves start and end outside the clip

juce::ColourGradient makeFade (juce::Colour colour, float top, float bottom)
{
    return juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x80), 0.0f, top,
                                 colour.withAlpha ((juce::uint8) 0), 0.0f, bottom, false);
}
} // namespace

//==============================================================================
float QVXTovrenNotchDisplay::XYPad::getAxisPosition (float frequency, float start, float end) noexcept
{
    if (frequency <= start)
        return 0.0f;
    if (frequency >= end)
        return 1.0f;
    return QVXLogAxis::toPosition (frequency, start, end);
}

float QVXTovrenNotchDisplay::XYPad::getFrequencyAtPosition (float position, float start, float end) noexcept
{
    if (position <= 0.0f)
        return start;
    if (position >= 1.0f)
        return end;
    return QVXLogAxis::toFrequency (position, start, end);
}

float QVXTovrenNotchDisplay::XYPad::_snap (float value) const
{
    if (xParameter == nullptr)
        return value;
    return (float) QVXXYPadHelpers::snapToRange (xParameter->getCurrentMapping().range, (double) value);
}

float QVXTovrenNotchDisplay::XYPad::getXFromMappedValue (float value) const
{
    return (float) getWidth() * getAxisPosition (_snap (value), xStart, xEnd);
}

float QVXTovrenNotchDisplay::XYPad::getMappedValueFromX (float x) const
{
    const auto width = (float) getWidth();
    const auto position = width > 0.0f ? x / width : 0.0f;
    return _snap (getFrequencyAtPosition (position, xStart, xEnd));
}

//==============================================================================
QVXTovrenNotchDisplay::QVXTovrenNotchDisplay (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface), pad (processorInterface)
{
    getShadow().setDrawShadow (false, false);
    setCallVBlankCallback (true);

    pad.handleStyle = 2;
    pad.labelWidth = 58.0f;
    pad.setYRange (-0.05f, 1.05f);
    addAndMakeVisible (pad);
}

QVXTovrenNotchDisplay::~QVXTovrenNotchDisplay()
{
    _setAnalysersActive (false);
}

//==============================================================================
std::vector<QVXTovrenNotchDisplay::FrequencyPoint> QVXTovrenNotchDisplay::makeFrequencyPoints (float width, float minHz, float maxHz)
{
    std::vector<FrequencyPoint> points;
    if (! (width > 0.0f))
        return points;

    points.reserve ((size_t) (width * 4.0f) + 2);
    for (float t = 0.0f; t <= width;)
    {
        const auto l = QVXLogAxis::toLinearFraction (t / width);
        points.push_back ({ t, minHz + l * (maxHz - minHz) });
        t += 1.0f / (2.0f * l + 2.0f);
    }
    return points;
}

float QVXTovrenNotchDisplay::getYForMagnitude (float magnitude, float height) noexcept
{
    const auto decibels = magnitude > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (magnitude)) : -100.0f;
    const auto t = decibels < -36.0f ? 1.125f : (1.0f - (std::min (decibels, 36.0f) + 36.0f) / 72.0f) * 1.125f;
    return juce::jlimit (-0.01f, 1.01f, t) * (height + 1.0f);
}

//==============================================================================
void QVXTovrenNotchDisplay::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    outline.clear();
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, cornerSize, cornerSize, true, true, true, true);

    // The node's display range; the standard one until a node is set.
    float minHz = 20.0f, maxHz = 20000.0f;
    if (node != nullptr)
    {
        minHz = node->getAnalyzerRecord().minimumHz;
        maxHz = node->getAnalyzerRecord().maximumHz;
    }
    frequencyPoints = makeFrequencyPoints (w, minHz, maxHz);

    for (auto* curve : { &leftCurve, &rightCurve })
    {
        curve->clear();
        curve->preallocateSpace (3 * ((int) frequencyPoints.size() + 8));
    }
    curvesValid = false;

    pad.setBounds (getLocalBounds());
    pad.clipPath = outline;
}

void QVXTovrenNotchDisplay::setNode (QVXTovrenNode* nodeToShow)
{
    _setAnalysersActive (false);
    analyzers = {};
    node = nodeToShow;
    curvesValid = false;
}

void QVXTovrenNotchDisplay::onVBlankCallback()
{
    _takeAnalysers();

    if (isShowingInWindow())
    {
        _setAnalysersActive (true);
        // Only a frame whose picture moved is drawn: a new spectrum or response, or the node
        // becoming prepared or not.
        const bool spectraMoved = _takeSpectra (spectrumScale);
        const bool responseMoved = _responseMoved();
        if (spectraMoved || responseMoved)
            repaint();
    }
    else
    {
        _setAnalysersActive (false);
    }
}

void QVXTovrenNotchDisplay::_takeAnalysers()
{
    auto latest = node != nullptr && node->isPrepared() ? node->getAnalyzerRecord().getAnalyzers()
                                                        : QVXNodeFrequencyAnalyzer::Analyzers {};
    if (latest.input == analyzers.input && latest.output == analyzers.output)
        return;

    // A pair the node let go of stops its analysis thread when the last holder lets go; until then it
    // is told this display no longer looks at it.
    _setAnalysersActive (false);
    analyzers = std::move (latest);
}

bool QVXTovrenNotchDisplay::_responseMoved()
{
    const bool prepared = node != nullptr && node->isPrepared();
    if (prepared != shownPrepared)
    {
        shownPrepared = prepared;
        return true;
    }

    return prepared && (! curvesValid || node->getResponseGeneration() != curveGeneration
                        || node->getResponseDryWet() != curveDryWet);
}

bool QVXTovrenNotchDisplay::_takeSpectra (float scale)
{
    if (analyzers.input == nullptr && analyzers.output == nullptr)
    {
        shownAnalysers = {};
        return false;
    }

    // Each outline is copied under its lock with one point per device pixel (its rounded corners
    // are sampled far more finely than that): the same picture at a fraction of the edges, and the
    // analysis thread waits only for the copy. An analysis that changed nothing (silence once the
    // peaks have decayed) leaves the picture as it is.
    // Analysers made by another prepare are taken at once, whatever their flag says.
    const auto take = [this, scale] (QVXFrequencyAnalyzer* analyser, const QVXFrequencyAnalyzer*& shownAnalyser, juce::Path& shown)
    {
        if (analyser == nullptr)
            return false;
        if (! analyser->isNewPathAvailable() && scale == spectrumScale && analyser == shownAnalyser)
            return false;
        shownAnalyser = analyser;

        {
            const juce::ScopedLock lock (analyser->getPathLock());
            QVXGraphicHelpers::thinPath (analyser->getOutline(), 1.0f / scale, juce::Path::defaultToleranceForMeasurement / scale, takenSpectrum);
            analyser->clearNewPathFlag();
        }

        if (takenSpectrum == shown)
            return false;
        std::swap (takenSpectrum, shown);
        return true;
    };

    const bool inputMoved = take (analyzers.input.get(), shownAnalysers[0], inputSpectrum);
    const bool outputMoved = take (analyzers.output.get(), shownAnalysers[1], outputSpectrum);
    spectrumScale = scale;
    return inputMoved || outputMoved;
}

void QVXTovrenNotchDisplay::_setAnalysersActive (bool active)
{
    for (auto* analyser : { analyzers.input.get(), analyzers.output.get() })
        if (analyser != nullptr)
            analyser->setProcessActive (this, getLocalBounds(), active);
}

//==============================================================================
void QVXTovrenNotchDisplay::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);

    if (node == nullptr || ! node->isPrepared())
        return;

    _paintSpectra (g);
    _paintResponse (g);
}

void QVXTovrenNotchDisplay::_paintSpectra (juce::Graphics& g)
{
    using namespace QVXInterfaceDefines::Colors;

    // The analysers draw into the display's own bounds (registered above). The outlines are taken
    // at the frame callback; a new one, or another scale, is taken here.
    const auto area = getLocalBounds().toFloat();
    const auto fade = makeFade (MONO_400, area.getY(), area.getBottom());
    _takeSpectra (std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f));

    if (analyzers.input != nullptr)
    {
        g.setGradientFill (fade);
        g.fillPath (inputSpectrum);
    }

    if (analyzers.output != nullptr)
    {
        g.setColour (MONO_400);
        g.strokePath (outputSpectrum, juce::PathStrokeType (1.0f));
        g.setGradientFill (fade);
        g.fillPath (outputSpectrum);
    }
}

void QVXTovrenNotchDisplay::_paintResponse (juce::Graphics& g)
{
    using namespace QVXInterfaceDefines::Colors;
    if (frequencyPoints.empty())
        return;

    // Read before computing: a response published meanwhile leaves the old count stored, so the
    // next frame computes again.
    const auto generation = node->getResponseGeneration();
    const auto dryWet = node->getResponseDryWet();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! curvesValid || generation != curveGeneration || dryWet != curveDryWet || scale != curveScale)
    {
        _buildCurves (scale);
        curvesValid = true;
        curveGeneration = generation;
        curveDryWet = dryWet;
        curveScale = scale;
        ++numCurveBuilds;
    }

    const auto h = (float) getHeight();
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (auto [curve, colour] : { std::pair (&leftCurve, PINK_100), std::pair (&rightCurve, BLUE_100) })
    {
        g.setColour (colour);
        g.strokePath (*curve, stroke);
        g.setGradientFill (makeFade (colour, 0.0f, h));
        g.fillPath (*curve);
    }
}

void QVXTovrenNotchDisplay::_buildCurves (float scale)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    leftCurve.clear();
    rightCurve.clear();
    leftCurve.startNewSubPath (-curveOverhang, h + curveOverhang);
    rightCurve.startNewSubPath (-curveOverhang, h + curveOverhang);

    float left = 0.0f, right = 0.0f;
    node->getMagnitudeForFrequency (frequencyPoints.front().frequency, left, right);
    leftCurve.lineTo (-curveOverhang, getYForMagnitude (left, h));
    rightCurve.lineTo (-curveOverhang, getYForMagnitude (right, h));

    // One point per device pixel: the points are two to four per pixel, which shows no more at
    // scale 1 but costs the magnitudes and the edges of both curves.
    const auto spacing = 1.0f / std::max (scale, 0.01f);
    float lastX = -1.0e9f;
    for (const auto& point : frequencyPoints)
    {
        if (point.x - lastX < spacing && &point != &frequencyPoints.back())
            continue;
        lastX = point.x;
        node->getMagnitudeForFrequency (point.frequency, left, right);
        leftCurve.lineTo (point.x, getYForMagnitude (left, h));
        rightCurve.lineTo (point.x, getYForMagnitude (right, h));
    }

    leftCurve.lineTo (w + curveOverhang, getYForMagnitude (left, h));
    rightCurve.lineTo (w + curveOverhang, getYForMagnitude (right, h));
    for (auto* curve : { &leftCurve, &rightCurve })
    {
        curve->lineTo (w + curveOverhang, h + curveOverhang);
        curve->closeSubPath();
    }
}
