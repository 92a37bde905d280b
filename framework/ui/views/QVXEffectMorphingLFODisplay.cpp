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

void QVXEffectMorphingLFODisplay::_buildCurve (juce::Path& curve, const std::deque<float>& history) const
{
    curve.clear();
    if (history.empty())
        return;

    const auto x = (float) area.getX();
    curve.startNewSubPath (x, history[0]);
    for (size_t i = 1; i < history.size(); ++i)
        curve.lineTo (x + (float) i, 0.5f * (history[i - 1] + history[i]));
}

void QVXEffectMorphingLFODisplay::paint (juce::Graphics& g)
{
    using namespace QVXInterfaceDefines::Colors;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);

    if (! _readQueues() || leftHistory.empty())
        return;

    _buildCurve (leftCurve, leftHistory);
    _buildCurve (rightCurve, rightHistory);

    const juce::PathStrokeType stroke (1.0f);
    g.setColour (TEAL_200);
    g.strokePath (leftCurve.createPathWithRoundedCorners (1.0f), stroke);
    g.setColour (PINK_100);
    g.strokePath (rightCurve.createPathWithRoundedCorners (1.0f), stroke);

    const auto right = (float) (area.getX() + getWidth());
    const auto bottom = (float) area.getBottom();
    for (auto [curve, gradient] : { std::pair (&leftCurve, &leftGradient), std::pair (&rightCurve, &rightGradient) })
    {
        curve->lineTo (right, bottom);
        curve->lineTo ((float) area.getX(), bottom);
        curve->closeSubPath();
        g.setGradientFill (*gradient);
        g.fillPath (*curve);
    }
}
