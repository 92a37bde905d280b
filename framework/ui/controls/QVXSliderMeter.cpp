/*
 * Shows a node's output level as two bars, one per channel, with a marker for clipping. Each
 * display frame, advanceFrame looks up the node behind the bound parameter if it has none yet,
 * then lets the ballistics turn the channel peaks into a fast and a slower level in dB. Paint
 * reads those levels and the level range straight from the ballistics. The range is therefore set
 * together with the node, before the first update, and a repaint is requested only when the
 * ballistics report a change.
 */
#include "framework/ui/controls/QVXSliderMeter.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/ui/controls/QVXParameterKnob.h"

#include <cmath>

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
}

// The node is held as a plain pointer and read on later frames, so it must stay alive as long as
// it is set here. Each side gets a list of one name, although _peak copes with several.
void QVXMeterBallistics::setNodeCache (QVXProcessorNodeBase* nodeToUse, const juce::String& left, const juce::String& right)
{
    names[0] = juce::StringArray (left);
    names[1] = juce::StringArray (right);
    node = nodeToUse;
}

float QVXMeterBallistics::_peak (int side) const
{
    // A set reader takes the place of the node, which is why updateLevels also runs without a node
    // when there is one.
    if (readPeak)
        return juce::jmax (0.0f, readPeak (side));
    auto peak = 0.0f;
    for (auto& name : names[side])
        peak = juce::jmax (peak, node->getNodeValue (name));
    return peak;
}

void QVXMeterBallistics::updateLevels()
{
    if (node == nullptr && ! readPeak)
        return;

    auto* globalInfo = processorInterface != nullptr ? processorInterface->getGlobalInfo() : nullptr;
    // The frame time in seconds scales the fall rates and the clip timer. Without settings, 60
    // frames per second is assumed.
    const auto dt = globalInfo != nullptr ? (float) (globalInfo->getFrameRateIntervalMilliseconds() / 1000.0) : 1.0f / 60.0f;

    for (int side = 0; side < 2; ++side)
    {
        const auto peak = _peak (side);
        // A clip skips the smoothing: both levels jump to the top at once and average keeps its
        // earlier value. The timer starts at dt rather than 0, so this frame already counts
        // towards the second.
        if (peak >= clipThreshold)
        {
            clipAmount[side] = 1.0f;
            clipTimer[side] = dt;
            needsRepaint = true;
            fastLevel[side] = slowLevel[side] = maximumLevel;
            continue;
        }

        if (clipTimer[side] < 1.0f)
        {
            // The amount follows the advanced timer, so the marker is gone once a second has passed
            // at every frame rate (the amount is 0 when the timer reaches 1).
            clipTimer[side] += dt;
            clipAmount[side] = juce::jlimit (0.0f, 1.0f, 1.0f - clipTimer[side]);
            needsRepaint = true;
        }

        // Averaging happens on the linear peak, before the conversion to dB. From rest, a peak of
        // 0.5 gives 0.25, about -12 dB. An average of 0 takes the floor directly, because its
        // logarithm would be minus infinity.
        average[side] = (peak + average[side]) * 0.5f;
        const auto level = average[side] > 0.0f ? juce::jmax (minimumLevel, 20.0f * std::log10 (average[side])) : minimumLevel;

        // Each frame covers half the way to the new level, but a fall is held to 90 dB per second.
        // At 60 frames per second that is 1.5 dB: from 0 dB towards -60 the half step would land
        // on -30, so the result is -1.5. Rises have no such limit.
        auto fast = (level + fastLevel[side]) * 0.5f;
        if (fast < fastLevel[side])
            fast = juce::jmax (fastLevel[side] - 90.0f * dt, fast);
        fast = juce::jlimit (minimumLevel, maximumLevel, fast);

        // The same step at half the fall rate, so after a peak this level stays above the fast one
        // and forms the tail that paint draws.
        auto slow = (level + slowLevel[side]) * 0.5f;
        if (slow < slowLevel[side])
            slow = juce::jmax (slowLevel[side] - 45.0f * dt, slow);
        slow = juce::jlimit (minimumLevel, maximumLevel, slow);

        if (fast != fastLevel[side] || slow != slowLevel[side])
        {
            fastLevel[side] = fast;
            slowLevel[side] = slow;
            needsRepaint = true;
        }
    }
}

void QVXMeterBallistics::putAtRest() noexcept
{
    for (int side = 0; side < 2; ++side)
    {
        // A timer of 1 means that no clip fade is running, and clearing the average keeps an old
        // level from leaking into the next update.
        fastLevel[side] = slowLevel[side] = minimumLevel;
        clipTimer[side] = 1.0f;
        average[side] = 0.0f;
        clipAmount[side] = 0.0f;
    }
    needsRepaint = true;
}

//==============================================================================
QVXSliderMeter::QVXSliderMeter (QVXKnobLayerBase& trackToUse)
    : QVXKnobLayerBase (trackToUse.getKnob()), ballistics (mProcessorInterface)
{
    setCallVBlankCallback (true);
}

QVXSliderMeter::~QVXSliderMeter() = default;

void QVXSliderMeter::onVBlankCallback()
{
    advanceFrame (isShowingInWindow());
}

void QVXSliderMeter::advanceFrame (bool showing)
{
    // A hidden meter rests at the floor, so it rises from there when shown again instead of
    // starting with stale levels. The repaint request stays pending until a shown frame gets past
    // the node lookup.
    if (! showing)
    {
        ballistics.putAtRest();
        return;
    }

    // The lookup is tried again on every shown frame until parameter, graph and node all exist,
    // and is not repeated after that.
    if (ballistics.node == nullptr)
    {
        auto* parameter = getBoundParameter();
        auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
        if (parameter == nullptr || graph == nullptr)
            return;
        auto* node = graph->getNodeProcessor (parameter->description.nodeId);
        if (node == nullptr)
            return;
        ballistics.setNodeCache (node, "OUTPUT_AMP_LEFT", "OUTPUT_AMP_RIGHT");
        setLevelRangeFromParameter (*parameter);
    }

    ballistics.updateLevels();
    if (ballistics.needsRepaint)
    {
        repaint();
        ballistics.needsRepaint = false;
    }
}

void QVXSliderMeter::setLevelRangeFromParameter (const QVXParameter& parameter)
{
    const auto& range = parameter.getCurrentMapping().range;
    const auto d = (float) (range.start - range.end);
    // An unchanged range leaves the moving levels alone; a new one resets them, since they were
    // limited to the old floor.
    if (ballistics.minimumLevel == d && ballistics.maximumLevel == 0.0f)
        return;
    ballistics.minimumLevel = d > 0.0f ? 0.0f : d;
    ballistics.maximumLevel = 0.0f;
    ballistics.clipThreshold = 1.0f;
    ballistics.putAtRest();
}

void QVXSliderMeter::resized()
{
    horizontal = getHeight() < getWidth();
}

juce::Rectangle<float> QVXSliderMeter::_bar (int side) const
{
    return side == 0 ? leftBar : rightBar;
}

void QVXSliderMeter::paint (juce::Graphics& g)
{
    const auto span = ballistics.maximumLevel - ballistics.minimumLevel;
    // An empty level range (never bound, or a range whose start lies above its end) draws an empty meter.
    if (span <= 0.0f)
        return;

    // Turns a level into the filled part of a bar, from the left or from the bottom. With a range
    // of -60 to 0 dB, a level of -15 gives f = 0.75: 150 of 200 pixels across, or in an upright
    // bar 100 high, a fill that starts 25 down and is 75 high.
    const auto barFor = [this, span] (juce::Rectangle<float> bar, float level)
    {
        const auto f = (level - ballistics.minimumLevel) / span;
        if (horizontal)
            return juce::Rectangle<float> (bar.getX(), bar.getY(), juce::jmax (f * bar.getWidth(), 0.0f), bar.getHeight());
        return juce::Rectangle<float> (bar.getX(), bar.getY() + bar.getHeight() * (1.0f - f), bar.getWidth(), bar.getHeight() * f);
    };

    // The translucent slow bars go underneath, so they show only where they reach past the fast
    // ones.
    if (ballistics.slowLevel[0] > ballistics.fastLevel[0] || ballistics.slowLevel[1] > ballistics.fastLevel[1])
    {
        g.setColour (Colors::PURPS_200.withAlpha ((juce::uint8) 0x99));
        for (int side = 0; side < 2; ++side)
            g.fillRect (barFor (_bar (side), ballistics.slowLevel[side]));
    }
    g.setColour (Colors::PURPS_200);
    for (int side = 0; side < 2; ++side)
        g.fillRect (barFor (_bar (side), ballistics.fastLevel[side]));

    for (int side = 0; side < 2; ++side)
    {
        const auto amount = ballistics.clipAmount[side];
        if (amount <= 0.0f)
            continue;
        // The marker is 2 pixels at the loud end of the bar and fades with the amount: 0.2 gives
        // an alpha of 51.
        const auto alpha = amount >= 1.0f ? 255 : juce::roundToInt (amount * 255.0f);
        g.setColour (Colors::RED_100.withAlpha ((juce::uint8) alpha));
        const auto bar = _bar (side);
        g.fillRect (horizontal ? juce::Rectangle<float> (bar.getRight() - 2.0f, bar.getY(), 2.0f, bar.getHeight())
                               : juce::Rectangle<float> (bar.getX(), bar.getY(), bar.getWidth(), 2.0f));
    }
}
