/*
 * Shows a node's stereo level as two slanted bars. setNodeAndIO() points the ballistics at the
 * input or output levels, and the frame callback advances them and asks for a repaint when they
 * report a change. paint() then reads the smoothed level and clip amount of both channels. The bar
 * shapes depend only on size and target, so resized() builds them in advance and painting just
 * fills them.
 */
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"

#include <cmath>

QVXEffectPanelMiniMeter::QVXEffectPanelMiniMeter (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface), ballistics (processorInterface)
{
    // The range in dB that getFillHeight() maps onto the height: with these limits -30 dB fills
    // half of the bar.
    ballistics.minimumLevel = -60.0f;
    ballistics.maximumLevel = 0.0f;
    ballistics.clipThreshold = 1.0f;
    setCallVBlankCallback (true);
}

QVXEffectPanelMiniMeter::~QVXEffectPanelMiniMeter() = default;

void QVXEffectPanelMiniMeter::setNodeAndIO (int newNodeId, QVXMiniMeterTarget newTarget)
{
    nodeId = newNodeId;
    target = newTarget;

    // Any link of this chain may be missing; the ballistics are then given a null node.
    auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
    auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr;

    if (target == QVXMiniMeterTarget::input)
        ballistics.setNodeCache (node, QVXProcessorNodeBase::INPUT_AMP_LEFT, QVXProcessorNodeBase::INPUT_AMP_RIGHT);
    else
        ballistics.setNodeCache (node, QVXProcessorNodeBase::OUTPUT_AMP_LEFT, QVXProcessorNodeBase::OUTPUT_AMP_RIGHT);

    // The target decides which way the bars lean, so the paths are rebuilt even though the size is
    // the same.
    resized();
}

//==============================================================================
std::array<juce::Point<float>, 4> QVXEffectPanelMiniMeter::getBarCorners (QVXMiniMeterTarget meterTarget, int channel, float w, float h) noexcept
{
    // Each bar is 3 pixels wide at every height; the right bar lies 5 pixels further right.
    const auto shift = channel == 0 ? 0.0f : 5.0f;
    // At 29 x 20 the left bar runs from x 0..3 at the bottom to 21..24 at the top, and the right
    // bar's top ends at 29, exactly the width.
    if (meterTarget == QVXMiniMeterTarget::input)
        return { { { shift, h }, { w - 8.0f + shift, 0.0f }, { w - 5.0f + shift, 0.0f }, { 3.0f + shift, h } } };

    return { { { w - 5.0f + shift, h }, { 3.0f + shift, 0.0f }, { shift, 0.0f }, { w - 8.0f + shift, h } } };
}

int QVXEffectPanelMiniMeter::getFillHeight (float levelDb, float minimumDb, float maximumDb, int h) noexcept
{
    // Written as a negation so that a NaN limit is refused too; an empty range would divide by
    // zero below.
    if (! (maximumDb > minimumDb) || h <= 0)
        return 0;

    // The unfilled part is rounded, not the filled one. With -60..0 dB and h = 20, -52.5 dB gives
    // n = 0.125 and 17.5 unfilled, rounded to 18, so 2 pixels are filled.
    const auto n = (levelDb - minimumDb) / (maximumDb - minimumDb);
    // Halves round to even, as the default floating-point rounding mode does.
    const auto r = (int) std::nearbyint ((float) h * (1.0f - n));
    // Levels outside the range end up empty or full: -70 dB at h = 20 gives r = 23, and -3 becomes
    // 0.
    return juce::jlimit (0, h, h - r);
}

juce::Colour QVXEffectPanelMiniMeter::getFillColour (float clipAmount) noexcept
{
    using namespace QVXInterfaceDefines::Colors;
    // The square keeps small clip amounts close to violet: 0.25 mixes in 12.5 % red, 0.5 half. The
    // cap holds the proportion at 1 for larger amounts.
    return PURPS_200.interpolatedWith (RED_100, std::min (1.0f, 2.0f * clipAmount * clipAmount));
}

//==============================================================================
void QVXEffectPanelMiniMeter::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto corners = getBarCorners (target, channel, w, h);
        juce::Path outline;
        outline.startNewSubPath (corners[0]);
        for (size_t i = 1; i < corners.size(); ++i)
            outline.lineTo (corners[i]);
        outline.closeSubPath();
        (channel == 0 ? leftBar : rightBar) = outline.createPathWithRoundedCorners (1.0f);
    }
}

void QVXEffectPanelMiniMeter::onVBlankCallback()
{
    if (isShowingInWindow())
    {
        ballistics.updateLevels();
        if (ballistics.needsRepaint)
        {
            // The flag is cleared once the repaint is requested, so the same change does not ask
            // for another one on the next frame.
            repaint();
            ballistics.needsRepaint = false;
        }
    }
    else
    {
        ballistics.putAtRest();
    }
}

void QVXEffectPanelMiniMeter::paint (juce::Graphics& g)
{
    // Both bars are first filled whole in the resting colour; the level is painted over them, so
    // the unfilled part stays visible.
    g.setColour (QVXInterfaceDefines::Colors::MONO_400);
    g.fillPath (leftBar);
    g.fillPath (rightBar);

    _paintChannel (g, 0, leftBar);
    _paintChannel (g, 1, rightBar);
}

void QVXEffectPanelMiniMeter::_paintChannel (juce::Graphics& g, int channel, const juce::Path& bar)
{
    const auto h = getHeight();
    const auto filled = getFillHeight (ballistics.fastLevel[channel], ballistics.minimumLevel, ballistics.maximumLevel, h);
    if (filled <= 0)
        return;

    // Without restoring the state, the left channel's clip would still limit the right bar.
    juce::Graphics::ScopedSaveState state (g);
    // A horizontal band cuts the slanted bar level: with h = 20 and 15 filled, y 5 to 20 is
    // coloured.
    g.reduceClipRegion (0, h - filled, getWidth(), filled);
    g.setColour (getFillColour (ballistics.clipAmount[channel]));
    g.fillPath (bar);
}
