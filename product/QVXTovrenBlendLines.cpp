/*
 * Caches three fixed-coordinate paths on resize and, at each paint, weights their gradients by the
 * last balance value. A new balance therefore needs only a repaint, never new paths.
 */
#include "product/QVXTovrenBlendLines.h"

#include "framework/constants/QVXInterfaceDefines.h"

namespace
{
/** Begin, bend at (x of end, 341.5), end; its corners rounded. */
juce::Path makeBentLine (juce::Point<float> begin, juce::Point<float> end)
{
    juce::Path path;
    path.startNewSubPath (begin);
    // The last segment is vertical: the left line slants to (264, 341.5), then rises to y = 323.
    path.lineTo (end.x, 341.5f);
    path.lineTo (end);
    return path.createPathWithRoundedCorners (2.0f);
}
} // namespace

QVXTovrenBlendLines::Amounts QVXTovrenBlendLines::getAmounts (float balance) noexcept
{
    const auto bipolar = 2.0f * balance - 1.0f;
    // Within 0..1 the shares sum to 1: balance 0.25 gives bipolar -0.5, so left 0.5, centre 0.5,
    // right 0.
    return { juce::jlimit (0.0f, 1.0f, 1.0f - 2.0f * balance),
             std::max (0.0f, 1.0f - std::abs (bipolar)),
             bipolar < 0.0f ? 0.0f : std::min (1.0f, bipolar) };
}

void QVXTovrenBlendLines::resized()
{
    leftPath = makeBentLine (LEFT_PATH_BEGIN, LEFT_PATH_END);
    rightPath = makeBentLine (RIGHT_PATH_BEGIN, RIGHT_PATH_END);
    // Cleared first because this path is appended to, so repeated resizes would otherwise stack
    // segments; the side paths are replaced whole.
    centrePath.clear();
    centrePath.startNewSubPath (CENTER_PATH_BEGIN);
    centrePath.lineTo (CENTER_PATH_END);
}

void QVXTovrenBlendLines::paint (juce::Graphics& g)
{
    using namespace QVXInterfaceDefines::Colors;
    const auto amounts = getAmounts (getLastValue());

    _paintGradientLine (g, leftPath, LEFT_PATH_BEGIN, LEFT_PATH_END, MONO_600, PURPS_200, amounts.left);
    _paintGradientLine (g, centrePath, CENTER_PATH_BEGIN, CENTER_PATH_END, MONO_600, PURPS_200, amounts.centre);
    _paintGradientLine (g, rightPath, RIGHT_PATH_BEGIN, RIGHT_PATH_END, MONO_600, PURPS_200, amounts.right);
}
