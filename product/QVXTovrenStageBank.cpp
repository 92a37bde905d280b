#include "product/QVXTovrenStageBank.h"

#include <cmath>
#include <limits>

namespace
{
    // Same tolerance as the DSP units' smoothed values: a target that differs only by float
    // rounding does not restart a ramp.
    bool isSameTarget (float a, float b) noexcept
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= 1.1920929e-7f * std::max (std::abs (a), std::abs (b));
    }

    constexpr float initialCutoff = 1000.0f;
    constexpr float initialQ = 0.70710677f;
}

QVXTovrenStageBank::QVXTovrenStageBank() noexcept
{
    prepare (44100.0f);
    rampLength = 0;   // until the first real prepare every target is taken at once
}

void QVXTovrenStageBank::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    halfSampleRate = newSampleRate * 0.5f;
    highestCutoff = 0.4999f * newSampleRate;
    // 0.00580498855561018 is 256/44100 in single precision, widened: 255 samples at 44.1 kHz.
    rampLength = (int) std::floor ((double) newSampleRate * 0.00580498855561018);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        cutoffCurrent[lane] = cutoffTarget[lane] = initialCutoff;
        resonanceCurrent[lane] = resonanceTarget[lane] = initialQ;
        cutoffStep[lane] = 1.0f;
        resonanceStep[lane] = 0.0f;
        cutoffCountdown[lane] = resonanceCountdown[lane] = 0;
        s1[lane] = s2[lane] = 0.0f;
        needsUpdate[lane] = 1;
    }

    // The notch display may read a stage before the first sample: give it real values now. The
    // pending update recomputes the same numbers at the first sample.
    current = 0;
    _updateInto (sets[0], sets[0], maxStages);
    sets[1] = sets[0];

    for (int lane = 0; lane < numLanes; ++lane)
        needsUpdate[lane] = 1;
}

void QVXTovrenStageBank::endUpdates (int numStages) noexcept
{
    const auto& now = sets[current];
    auto& other = sets[1 - current];

    for (int lane = 0; lane < 2 * numStages; ++lane)
    {
        other.g[lane] = now.g[lane];
        other.gk[lane] = now.gk[lane];
        other.h[lane] = now.h[lane];
        other.k2[lane] = now.k2[lane];
    }
}

void QVXTovrenStageBank::clearStage (int channel, int stage) noexcept
{
    const int lane = 2 * stage + channel;
    s1[lane] = 0.0f;
    s2[lane] = 0.0f;
    needsUpdate[lane] = 1;
}

void QVXTovrenStageBank::setStage (int channel, int stage, float frequencyHz, float q) noexcept
{
    const int lane = 2 * stage + channel;
    const auto clamped = frequencyHz < 1.0f ? 1.0f : std::min (frequencyHz, halfSampleRate);

    _setMultiplicativeTarget (lane, clamped);
    _setLinearTarget (lane, q);

    if (cutoffCountdown[lane] > 0 || resonanceCountdown[lane] > 0)
        needsUpdate[lane] = 1;
}

int QVXTovrenStageBank::getSamplesNeedingUpdates (int numStages) const noexcept
{
    int samples = 0;

    for (int lane = 0; lane < 2 * numStages; ++lane)
        if (needsUpdate[lane] != 0)
            samples = std::max ({ samples, 1, cutoffCountdown[lane], resonanceCountdown[lane] });

    return samples;
}

std::complex<float> QVXTovrenStageBank::getAllPassResponse (float gValue, float kValue, float w) noexcept
{
    const std::complex<float> z = (w == 0.0f) ? std::complex<float> (1.0f, 0.0f)
                                              : std::complex<float> (std::cos (w), std::sin (w));
    const std::complex<float> one (1.0f, 0.0f);

    // One trapezoidal integrator, then the state-variable band-pass built from two of them.
    const auto integrator = gValue * (z + one) / (z - one);
    const auto bandPass = integrator / (integrator * integrator + kValue * integrator + one);
    return one - (2.0f * kValue) * bandPass;
}

bool QVXTovrenStageBank::clearNonFiniteStates() noexcept
{
    bool found = false;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (! std::isfinite (s1[lane]) || ! std::isfinite (s2[lane]))
        {
            clearStage (lane % 2, lane / 2);
            found = true;
        }
    }

    return found;
}

void QVXTovrenStageBank::_setLinearTarget (int lane, float target) noexcept
{
    if (isSameTarget (target, resonanceTarget[lane]))
        return;

    if (rampLength < 1)
    {
        resonanceCurrent[lane] = resonanceTarget[lane] = target;
        resonanceCountdown[lane] = 0;
        return;
    }

    resonanceTarget[lane] = target;
    resonanceCountdown[lane] = rampLength;
    resonanceStep[lane] = (target - resonanceCurrent[lane]) / (float) rampLength;
}

void QVXTovrenStageBank::_setMultiplicativeTarget (int lane, float target) noexcept
{
    if (isSameTarget (target, cutoffTarget[lane]))
        return;

    if (rampLength < 1)
    {
        cutoffCurrent[lane] = cutoffTarget[lane] = target;
        cutoffCountdown[lane] = 0;
        return;
    }

    cutoffTarget[lane] = target;
    cutoffCountdown[lane] = rampLength;
    cutoffStep[lane] = std::exp ((std::log (std::abs (target)) - std::log (std::abs (cutoffCurrent[lane]))) / (float) rampLength);
}
