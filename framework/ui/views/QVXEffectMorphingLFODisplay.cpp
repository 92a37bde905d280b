#include "framework/ui/views/QVXEffectMorphingLFODisplay.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXCircularBuffer.h"
#include "framework/graph/QVXProcessorNodeBase.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr float outlineCorner = 14.95f;
constexpr float traceMargin = 5.0f;   // the traces keep this far from the area's top and bottom
// How far a vertex's stroke (its mitred join) and rounding reach into neighbouring columns: a
// vertex that changed is drawn again with this many columns on either side.
constexpr int reachColumns = 4;
} // namespace

QVXEffectMorphingLFODisplay::QVXEffectMorphingLFODisplay (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    getShadow().setDrawShadow (false, false);
    setCallVBlankCallback (true);
}

QVXEffectMorphingLFODisplay::~QVXEffectMorphingLFODisplay() = default;

float QVXEffectMorphingLFODisplay::getYForLfoValue (float value, juce::Rectangle<int> drawingArea) noexcept
{
    return ((float) drawingArea.getHeight() - 2.0f * traceMargin) * (1.0f - value) + (float) drawingArea.getY() + traceMargin;
}

void QVXEffectMorphingLFODisplay::shiftHistory (std::deque<float>& history, float y)
{
    if (! history.empty())
        history.pop_front();
    history.push_back (y);
}

//==============================================================================
void QVXEffectMorphingLFODisplay::resized()
{
    using namespace QVXInterfaceDefines::Colors;
    const auto w = getWidth();
    const auto h = getHeight();

    outline.clear();
    outline.addRoundedRectangle (1.0f, 1.0f, (float) std::max (w - 2, 0), (float) std::max (h - 2, 0), outlineCorner);

    area = { 0, 1, w, std::max (h - 2, 0) };
    middleLine = (float) area.getY() + traceMargin + ((float) area.getHeight() - 2.0f * traceMargin) / 2.0f;

    leftHistory.assign ((size_t) std::max (w, 0), middleLine);
    rightHistory.assign ((size_t) std::max (w, 0), middleLine);
    leftSteadyColumns = rightSteadyColumns = leftHistory.size();
    tracesMoved = true;
    traceImage = {};

    for (auto* curve : { &leftCurve, &rightCurve })
    {
        curve->clear();
        curve->preallocateSpace (3 * std::max (w, 0) + 8);
    }

    const auto top = (float) area.getY();
    const auto bottom = (float) area.getBottom();
    leftGradient = juce::ColourGradient (BLUE_100.withAlpha ((juce::uint8) 0x80), 0.0f, top, BLUE_100.withAlpha ((juce::uint8) 0), 0.0f, bottom, false);
    rightGradient = juce::ColourGradient (PINK_100.withAlpha ((juce::uint8) 0x80), 0.0f, top, PINK_100.withAlpha ((juce::uint8) 0), 0.0f, bottom, false);
}

bool QVXEffectMorphingLFODisplay::_readQueues()
{
    auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
    auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr;
    // Only the effect node carries LFO queues.
    if (node == nullptr || node->getNodeTypeName() != QVXNodeDefines::NodeTypeString[0])
        return false;

    auto* leftQueue = node->getRingBuffer (0);
    auto* rightQueue = node->getRingBuffer (1);
    if (leftQueue == nullptr || rightQueue == nullptr)
        return false;

    // One value per block and channel. The block's right value lands just after its left one, so the
    // smaller count is what both queues hold. Both values of a block carry the same index: after an
    // overrun the two queues may have jumped to different blocks, and the one behind drops values
    // until the two traces show the same block again.
    for (auto n = std::min (leftQueue->getNumFilled(), rightQueue->getNumFilled()); n > 0; --n)
    {
        float left = 0.0f, right = 0.0f;
        std::uint64_t leftIndex = 0, rightIndex = 0;
        if (! leftQueue->pop (left, leftIndex) || ! rightQueue->pop (right, rightIndex))
            break;
        while (leftIndex < rightIndex && leftQueue->pop (left, leftIndex)) {}
        while (rightIndex < leftIndex && rightQueue->pop (right, rightIndex)) {}
        if (leftIndex != rightIndex)
            break;

        _shiftHistories (getYForLfoValue (left, area), getYForLfoValue (right, area));
    }
    return true;
}

void QVXEffectMorphingLFODisplay::_shiftHistories (float leftY, float rightY)
{
    // A scroll moves the picture unless the whole trace already is the value coming in.
    const auto scroll = [this] (std::deque<float>& history, std::size_t& steadyColumns, float y)
    {
        const bool steady = ! history.empty() && history.back() == y;
        if (! (steady && steadyColumns >= history.size()))
            tracesMoved = true;
        steadyColumns = steady ? steadyColumns + 1 : 1;
        shiftHistory (history, y);
    };

    scroll (leftHistory, leftSteadyColumns, leftY);
    scroll (rightHistory, rightSteadyColumns, rightY);
    columnsScrolled = std::min (columnsScrolled + 1, (int) leftHistory.size());
}

void QVXEffectMorphingLFODisplay::onVBlankCallback()
{
    const bool showing = _readQueues();
    if (tracesMoved || showing != showingTraces)
    {
        tracesMoved = false;
        showingTraces = showing;
        repaint();
    }
}

void QVXEffectMorphingLFODisplay::_buildCurve (juce::Path& curve, const std::deque<float>& history, int first, int end) const
{
    // Vertex 0 is the oldest value; vertex i the middle of values i - 1 and i, one column each.
    curve.clear();
    if (first >= end)
        return;

    const auto x = (float) area.getX();
    const auto vertex = [&history] (int i) { return i == 0 ? history[0] : 0.5f * (history[(size_t) i - 1] + history[(size_t) i]); };
    curve.startNewSubPath (x + (float) first, vertex (first));
    for (int i = first + 1; i < end; ++i)
        curve.lineTo (x + (float) i, vertex (i));
}

void QVXEffectMorphingLFODisplay::_drawTraceColumns (juce::Graphics& g, int first, int end)
{
    using namespace QVXInterfaceDefines::Colors;

    const auto count = (int) leftHistory.size();
    const auto from = std::max (0, first - reachColumns);
    const auto to = std::min (count, end + reachColumns);
    _buildCurve (leftCurve, leftHistory, from, to);
    _buildCurve (rightCurve, rightHistory, from, to);

    const juce::PathStrokeType stroke (1.0f);
    g.setColour (TEAL_200);
    g.strokePath (leftCurve.createPathWithRoundedCorners (1.0f), stroke);
    g.setColour (PINK_100);
    g.strokePath (rightCurve.createPathWithRoundedCorners (1.0f), stroke);

    // The fills close down to the bottom: at the right edge after the newest value, elsewhere
    // straight down from the last vertex drawn, outside the columns the caller keeps.
    const auto x = (float) area.getX();
    const auto right = to == count ? x + (float) getWidth() : x + (float) (to - 1);
    const auto bottom = (float) area.getBottom();
    for (auto [curve, gradient] : { std::pair (&leftCurve, &leftGradient), std::pair (&rightCurve, &rightGradient) })
    {
        curve->lineTo (right, bottom);
        curve->lineTo (x + (float) from, bottom);
        curve->closeSubPath();
        g.setGradientFill (*gradient);
        g.fillPath (*curve);
    }
}

void QVXEffectMorphingLFODisplay::_updateTraceImage (int scale)
{
    const auto count = (int) leftHistory.size();
    const auto width = getWidth() * scale;
    const auto height = getHeight() * scale;
    const bool fresh = traceImage.isNull() || traceImageScale != scale || traceImage.getWidth() != width
                       || traceImage.getHeight() != height;

    const auto drawColumns = [this, scale] (int first, int end)
    {
        // Clipped in device pixels, before the scale, so that the clip's edges are whole pixels.
        juce::Graphics g (traceImage);
        g.reduceClipRegion (juce::Rectangle<int> (first * scale, 0, (end - first) * scale, traceImage.getHeight()));
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        _drawTraceColumns (g, first, end);
    };

    if (fresh || columnsScrolled + 2 * reachColumns >= count)
    {
        if (fresh)
            traceImage = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        else
            traceImage.clear (traceImage.getBounds());
        traceImageScale = scale;
        drawColumns (0, count);
    }
    else if (columnsScrolled > 0)
    {
        // Everything moves left by the scroll. The oldest columns become the start of the traces,
        // and the end gets the new values and the join that replaces the old end.
        const auto shift = columnsScrolled * scale;
        traceImage.moveImageSection (0, 0, shift, 0, width - shift, height);
        for (const auto& [first, end] : { std::pair (0, reachColumns), std::pair (count - columnsScrolled - reachColumns, count) })
        {
            traceImage.clear ({ first * scale, 0, (end - first) * scale, height });
            drawColumns (first, end);
        }
    }

    columnsScrolled = 0;
}

void QVXEffectMorphingLFODisplay::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);

    if (! _readQueues() || leftHistory.empty())
        return;

    // Whole scales (1, 2) use the scrolled image, copied pixel for pixel; a fractional scale has
    // no whole device pixel per column and draws the traces directly.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wholeScale = juce::roundToInt (scale);
    if (wholeScale >= 1 && (float) wholeScale == scale)
    {
        _updateTraceImage (wholeScale);
        g.drawImage (traceImage, getLocalBounds().toFloat());
    }
    else
    {
        traceImage = {};
        _drawTraceColumns (g, 0, (int) leftHistory.size());
    }
}
