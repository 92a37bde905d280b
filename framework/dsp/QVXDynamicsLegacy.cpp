#include "framework/dsp/QVXDynamicsLegacy.h"

#include <algorithm>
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

namespace
{
    // 10^((curve - level) / 20); where the curve leaves the level alone the power is exactly 1, and
    // skipping it then saves most of the cost below the knee.
    float gainFor (float curveDb, float levelDb) noexcept
    {
        return curveDb == levelDb ? 1.0f : std::pow (10.0f, (curveDb - levelDb) * 0.05f);
    }
}

void QVXDynamicsLegacy::setSettings (const Settings& newSettings) noexcept
{
    settings = newSettings;

    // The compressor and limiter curves return x for x < kneeLow and x <= kneeHigh. The 1 % margin
    // (0.09 dB) keeps any rounding of the level well clear of the bound; -100 dB, the level's floor,
    // must be below it too.
    const float bound = std::min (settings.kneeLow, settings.kneeHigh);
    const bool plainBelowKnee = settings.curveType == compressor || settings.curveType == limiter;
    unityBelowEnvelope = plainBelowKnee && bound > -100.0f ? std::pow (10.0f, bound * 0.05f) * 0.99f : -1.0f;
}

void QVXDynamicsLegacy::processSample (float& left, float& right) noexcept
{
    const float leftEnvelope = leftFollower.processSampleAbs (left);
    const float rightEnvelope = rightFollower.processSampleAbs (right);

    // Below the knee the gain is 10^0 = 1 exactly: the logarithm and the power add nothing.
    if (leftEnvelope < unityBelowEnvelope && rightEnvelope < unityBelowEnvelope)
    {
        leftGain = rightGain = 1.0f;
        return;
    }

    _applyGains (leftEnvelope, rightEnvelope, left, right);
}

void QVXDynamicsLegacy::_applyGains (float leftEnvelope, float rightEnvelope, float& left, float& right) noexcept
{
    leftLevel = _levelDb (leftEnvelope);
    rightLevel = _levelDb (rightEnvelope);

    if (settings.linked)
    {
        const float level = std::max (leftLevel, rightLevel);
        leftGain = rightGain = gainFor (calcCurve (level), level);
    }
    else
    {
        leftGain = gainFor (calcCurve (leftLevel), leftLevel);
        rightGain = gainFor (calcCurve (rightLevel), rightLevel);
    }

    left *= leftGain;
    right *= rightGain;
}

void QVXDynamicsLegacy::processBlock (float* left, float* right, int numSamples) noexcept
{
    float silence = 0.0f;

    if (! (leftFollower.isPeakMode() && rightFollower.isPeakMode()))
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right != nullptr ? right[i] : silence);
        return;
    }

    // The peak modes, the limiter's: the envelopes and coefficients stay in registers over the
    // block (a member written beside the samples would otherwise go through memory at every
    // sample, since the samples might alias it). Every step is processSample's.
    float leftEnvelope = leftFollower.getEnvelope(), rightEnvelope = rightFollower.getEnvelope();
    const float leftRise = leftFollower.getRiseCoefficient(), leftFall = leftFollower.getFallCoefficient();
    const float rightRise = rightFollower.getRiseCoefficient(), rightFall = rightFollower.getFallCoefficient();
    const float unityBound = unityBelowEnvelope;
    bool unity = true;

    for (int i = 0; i < numSamples; ++i)
    {
        float& r = right != nullptr ? right[i] : silence;
        leftEnvelope = QVXPeakFollower::peakStep (leftEnvelope, std::abs (left[i]), leftRise, leftFall);
        rightEnvelope = QVXPeakFollower::peakStep (rightEnvelope, std::abs (r), rightRise, rightFall);
        unity = leftEnvelope < unityBound && rightEnvelope < unityBound;

        if (! unity)
            _applyGains (leftEnvelope, rightEnvelope, left[i], r);
    }

    if (numSamples > 0 && unity)
        leftGain = rightGain = 1.0f;

    leftFollower.setEnvelope (leftEnvelope);
    rightFollower.setEnvelope (rightEnvelope);
}
