/*
 * Animates a busy indicator from a single number, the phase in milliseconds within a one-second
 * cycle. Each vertical blank asks for a repaint and moves the phase on; paint then derives every
 * colour and position from the phase alone, so no other animation state is kept. The dots' places
 * depend only on the component's size and the dot size, and are worked out in resized.
 */
#include "framework/ui/toolkit/QVXLoadingAnimation.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace Colors = QVXInterfaceDefines::Colors;

QVXLoadingAnimation::QVXLoadingAnimation (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    setInterceptsMouseClicks (false, false);
}

QVXLoadingAnimation::~QVXLoadingAnimation() = default;

void QVXLoadingAnimation::resized()
{
    if (style != Dots)
        return;

    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Half a dot is kept inside the edge: at 60 by 60 with 12 pixel dots the radius is 24, and the
    // top dot is centred at (30, 6), touching the edge.
    const auto radius = (std::min (w, h) - dotSize) / 2.0f;

    for (size_t i = 0; i < dotBounds.size(); ++i)
    {
        // Clockwise from the top.
        const auto angle = static_cast<float> (i) * juce::MathConstants<float>::pi / 4.0f;
        const juce::Point<float> centre (w / 2.0f + radius * std::sin (angle), h / 2.0f - radius * std::cos (angle));
        dotBounds[i] = juce::Rectangle<float> (dotSize, dotSize).withCentre (centre);
    }
}

void QVXLoadingAnimation::onVBlankCallback()
{
    if (! isShowingInWindow())
        return;

    repaint();

    // 60 frames per second is assumed when no global info can be reached.
    auto interval = 1000.0f / 60.0f;
    if (mProcessorInterface != nullptr)
        if (auto* globalInfo = mProcessorInterface->getGlobalInfo())
            interval = static_cast<float> (globalInfo->getFrameRateIntervalMilliseconds());

    phase += interval;
    // Subtracting keeps the overshoot, so the speed stays even: 995 plus 16.67 goes on at 11.67,
    // not at 0.
    while (phase >= 1000.0f)
        phase -= 1000.0f;
}

// t is the share of the head's step still to run. At phase 300 the position is 2.4, so the head is
// dot 2 and t is 0.6. Dot 1, just passed, has k = 7 and amount 0.95 cubed, about 0.86; dot 3, next
// in line, has k = 1 and 0.008. When the head moves on, k drops by one as t jumps from 0 to 1, so
// no dot's colour jumps while it fades.
juce::Colour QVXLoadingAnimation::getDotColour (int index) const
{
    const auto position = phase / 1000.0f * 8.0f;
    const auto head = static_cast<int> (position) % 8;
    const auto t = juce::jlimit (0.0f, 1.0f, static_cast<float> (head) - position + 1.0f);

    if (index == head)
        return Colors::MONO_100;

    // The added 8 is needed because % keeps the sign in C++: dot 1 with head 2 would give -1, not
    // 7.
    const auto k = ((index - head) % 8 + 8) % 8;
    const auto amount = std::pow ((static_cast<float> (k) + t) * 0.125f, 3.0f);
    return Colors::MONO_400.interpolatedWith (Colors::MONO_100, amount);
}

void QVXLoadingAnimation::paint (juce::Graphics& g)
{
    if (style == Dots)
        _paintDots (g);
    else if (style == Bar)
        _paintBar (g);
}

void QVXLoadingAnimation::_paintDots (juce::Graphics& g)
{
    for (int i = 0; i < static_cast<int> (dotBounds.size()); ++i)
    {
        g.setColour (getDotColour (i));
        g.fillEllipse (dotBounds[static_cast<size_t> (i)]);
    }
}

void QVXLoadingAnimation::_paintBar (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    juce::ColourGradient track (Colors::MONO_400.withAlpha (0.0f), 0.0f, 0.0f, Colors::MONO_400.withAlpha (0.0f), w, 0.0f, false);
    track.addColour (0.4, Colors::MONO_400);
    track.addColour (0.6, Colors::MONO_400);
    g.setGradientFill (track);
    g.drawLine (0.0f, h / 2.0f, w, h / 2.0f, 1.0f);

    // Without the running callback only the line is drawn; the width test also guards the
    // divisions by w below.
    if (! isCallingVBlankCallback() || w <= 0.0f)
        return;

    const auto x = phase / 1000.0f;
    // The sine eases the sweep: phase 0 gives s = -1 and p = 0, 500 gives 0 and 0.5, and 1000
    // would give 1 and 1. In the middle the bar is 36 wide and as high as the component; at both
    // ends it is 24 wide and 1 high.
    const auto angle = x < 0.0f ? -juce::MathConstants<float>::halfPi : (std::min (x, 1.0f) - 0.5f) * juce::MathConstants<float>::pi;
    const auto s = juce::dsp::FastMathApproximations::sin (angle);
    const auto p = juce::jlimit (0.0f, 1.0f, (s + 1.0f) / 2.0f);
    const auto barWidth = 36.0f - 12.0f * std::abs (s);
    const auto barHeight = h + (1.0f - h) * std::abs (s);
    const auto bar = juce::Rectangle<float> (barWidth, barHeight).withCentre ({ p * w, h / 2.0f });
    const auto lo = juce::jlimit (0.0f, 1.0f, p - barWidth / w);
    const auto hi = juce::jlimit (0.0f, 1.0f, p + barWidth / w);

    // The glow borrows the track's colours around the bar, so it fades with the line towards both
    // ends, where its centre has alpha 0. This softens the jump back to the left when the phase
    // wraps.
    juce::ColourGradient glow (track.getColourAtPosition (lo), bar.getX(), 0.0f,
                               track.getColourAtPosition (hi), bar.getX() + barWidth, 0.0f, false);
    glow.addColour (0.5, Colors::MONO_300.withAlpha (track.getColourAtPosition (p).getFloatAlpha()));
    g.setGradientFill (glow);
    g.fillRoundedRectangle (bar, barWidth);
}
