#include "framework/dsp/QVXDynamicsLegacy.h"

#include <cmath>

float QVXDynamicsLegacy::_levelDb (float envelope) noexcept
{
    if (envelope <= 0.0f)
        return -100.0f;

    return std::max (20.0f * std::log10 (envelope), -100.0f);
}

float QVXDynamicsLegacy::calcCurve (float x) const noexcept
{
    const auto& s = settings;
    const float T = s.threshold, R = s.ratio, W = s.kneeHalfWidth, S = s.slope;
    const bool inKnee = W > 0.0f && s.kneeLow <= x && x <= s.kneeHigh;

    const auto square = [] (float v) { return v * v; };

    switch (s.curveType)
    {
        case compressor:
            if (inKnee)
                return x + S * square (x - T + W) / (4.0f * W);
            return x > s.kneeHigh ? T + (x - T) / R : x;

        case limiter:
            if (inKnee)
                return x + S * square (x - T + W) / (4.0f * W);
            return x > s.kneeHigh ? T : x;

        case upwardCompressor:
        {
            const float result = inKnee ? x + S * square (x - T - W) / (-4.0f * W)
                                        : (x < s.kneeLow ? T + (x - T) / R : x);
            return std::min (result, x + s.gainLimit);
        }

        case expander:
            if (inKnee)
                return x + S * square (x - T - W) / ((4.0f / R) * W);
            return x < T ? T + (x - T) * R : x;

        case upwardExpander:
        {
            const float result = inKnee ? x + S * square (x - T + W) / ((-4.0f / R) * W)
                                        : (x > T ? T + (x - T) * R : x);
            return std::min (result, x + s.gainLimit);
        }

        default:
            return 0.0f;
    }
}

void QVXDynamicsLegacy::processSample (float& left, float& right) noexcept
{
    leftLevel = _levelDb (leftFollower.processSampleAbs (left));
    rightLevel = _levelDb (rightFollower.processSampleAbs (right));

    if (settings.linked)
    {
        const float level = std::max (leftLevel, rightLevel);
        leftGain = rightGain = std::pow (10.0f, (calcCurve (level) - level) * 0.05f);
    }
    else
    {
        leftGain = std::pow (10.0f, (calcCurve (leftLevel) - leftLevel) * 0.05f);
        rightGain = std::pow (10.0f, (calcCurve (rightLevel) - rightLevel) * 0.05f);
    }

    left *= leftGain;
    right *= rightGain;
}
