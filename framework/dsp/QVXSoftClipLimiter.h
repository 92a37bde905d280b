#pragma once

#include "framework/dsp/QVXDSPBase.h"
#include "framework/dsp/QVXDynamicsLegacy.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** The output limiter: off, a brick-wall limiter (mode 1) or a gentle compressor with saturation
    (mode 2), each followed by a soft clipper, so the output never exceeds 0.944 (-0.5 dB) in magnitude.

    Audio thread. Switching the limiter off and on keeps the envelopes. */
class QVXSoftClipLimiter : public QVXDSPBase<0>
{
public:
    enum Mode { off = 0, brickWall = 1, gentle = 2 };

    QVXSoftClipLimiter() = default;

    /** Base steps, then the followers take the rate and restart from their reset value. */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Before every block, from the node's "OutputLimiterMode". */
    void setMode (int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }
    /** Whether a mode changes the signal (1 and 2); every other mode leaves it as it is. */
    static bool isLimitingMode (int modeToTest) noexcept { return modeToTest == brickWall || modeToTest == gentle; }

    /** Limits channels 0 and 1 of buffer in place for numSamples samples; nothing in modes other
        than 1 and 2. Every finite input, the largest float included, gives a finite output within
        the bound and leaves the state finite. A NaN or infinite input is not hidden: it comes out
        non-finite and leaves the state so until the next prepareToPlay; the owner keeps such samples
        from it (see QVXSampleGuard). */
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Odd, slope 1 at 0, exactly +-1 from |x| = 3 on, never beyond +-1. Not-a-number passes. */
    static float softClip (float x) noexcept
    {
        const float x2 = x * x;
        // In single precision the rational curve rounds to 1 + 2^-23 just below its knee (from about
        // 2.9833), one unit above its own limit; the clamp keeps the output bound exact.
        const float curve = std::clamp ((x2 + 27.0f) * x / (9.0f * x2 + 27.0f), -1.0f, 1.0f);
        // Selects, not branches, so a block of samples runs in vectors; beyond the knees the curve
        // (not a number for huge x) is computed and left.
        return x > 3.0f ? 1.0f : (x < -3.0f ? -1.0f : curve);
    }

    QVXDynamicsLegacy& getDynamics() noexcept { return dynamics; }

private:
    void _configure() noexcept;
    static void _boost (float* samples, int numSamples) noexcept;

    int mode = gentle;
    QVXDynamicsLegacy dynamics;

    JUCE_LEAK_DETECTOR (QVXSoftClipLimiter)
};
