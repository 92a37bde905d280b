#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

#include <deque>

/** The scrolling picture of the effect's two LFOs: the left and the right channel's output, one value
    per audio block taken from the node's LFO queues, scrolling right to left one pixel per block.
    While the node is missing or is not the effect node with LFO queues, only the outline shows.
    Message thread. */
class QVXEffectMorphingLFODisplay : public QVXComponent
{
public:
    explicit QVXEffectMorphingLFODisplay (QVXProcessorInterface* processorInterface);
    ~QVXEffectMorphingLFODisplay() override;

    /** The graph node whose LFO queues are drawn; -1 (the start value) draws only the outline. */
    void setNodeId (int newNodeId) noexcept { nodeId = newNodeId; }
    int getNodeId() const noexcept { return nodeId; }

    void paint (juce::Graphics& g) override;
    /** Restarts both traces on the middle line. */
    void resized() override;
    /** Takes the queued LFO values and repaints when the traces moved: a steady trace (the LFO
        bypassed, or stopped at one value) scrolls into itself and is not drawn again. */
    void onVBlankCallback() override;

    const std::deque<float>& getHistory (int channel) const noexcept { return channel == 0 ? leftHistory : rightHistory; }
    float getMiddleLine() const noexcept { return middleLine; }
    const juce::Path& getOutline() const noexcept { return outline; }

    /** The y of an LFO queue value (0..1, 0.5 the centre) in a drawing area: 1 at top + 5, 0 at
        bottom - 5. */
    static float getYForLfoValue (float value, juce::Rectangle<int> area) noexcept;

    /** Scrolls a history by one column: drops the front value and appends y. */
    static void shiftHistory (std::deque<float>& history, float y);

private:
    /** Moves the unread queue values into the histories; false when there is no effect node. */
    bool _readQueues();
    /** Scrolls both traces by one column. */
    void _shiftHistories (float leftY, float rightY);
    /** Draws the traces over the columns first..end (strokes, then the fills under them): the
        vertices of those columns and a few on each side, so that the caller may clip to them. */
    void _drawTraceColumns (juce::Graphics& g, int first, int end);
    void _buildCurve (juce::Path& curve, const std::deque<float>& history, int first, int end) const;
    /** At a whole pixel scale the traces are kept as an image: a scroll moves its pixels, and only
        the columns the scroll changed (the new values, the old end, the start) are drawn again. */
    void _updateTraceImage (int scale);

    int nodeId = -1;
    juce::Path outline;
    juce::Path leftCurve, rightCurve;
    juce::ColourGradient leftGradient, rightGradient;
    juce::Rectangle<int> area;
    float middleLine = -1000.0f;
    std::deque<float> leftHistory, rightHistory;
    // What changed since the last frame callback: a scroll that moved a trace, or whether the traces
    // are drawn at all. A trace is steady while its newest `steadyColumns` values are all the same.
    bool tracesMoved = true;
    bool showingTraces = false;
    std::size_t leftSteadyColumns = 0, rightSteadyColumns = 0;
    juce::Image traceImage;     // the traces at traceImageScale, without the outline's clip
    int traceImageScale = 0;
    int columnsScrolled = 0;    // scrolls the image has not followed yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEffectMorphingLFODisplay)
};
