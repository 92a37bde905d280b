#pragma once

#include "framework/dsp/QVXPeakFollower.h"

/** A stereo feed-forward dynamics stage: one peak follower per channel, a static curve in dB of five
    types with a quadratic knee, and the gain that moves each channel's level onto the curve.

    Audio thread; processSample runs per sample. */
class QVXDynamicsLegacy
{
public:
    enum CurveType
    {
        compressor = 0,     // T + (x - T) / R above the knee
        limiter = 1,        // T above the knee
        upwardCompressor = 2,
        expander = 3,
        upwardExpander = 4
    };

    struct Settings
    {
        int curveType = compressor;
        bool linked = false;
        float threshold = 0.0f;      // dB
        float ratio = 1.0f;
        float kneeHalfWidth = 0.0f;  // dB
        float kneeLow = 0.0f;        // dB
        float kneeHigh = 0.0f;       // dB
        float gainLimit = 6.0f;      // dB, for the upward curves
        float slope = 0.0f;
    };

    QVXDynamicsLegacy() = default;

    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    /** Output level in dB of the curve for an input level in dB. */
    float calcCurve (float levelDb) const noexcept;

    /** Per sample: follows both channels and applies each channel's gain in place. */
    void processSample (float& left, float& right) noexcept;

    /** numSamples samples of processSample, in place. right may be nullptr: that channel then
        follows silence. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    QVXPeakFollower& getFollower (int channel) noexcept { return channel == 0 ? leftFollower : rightFollower; }
    float getLeftGain() const noexcept { return leftGain; }
    float getRightGain() const noexcept { return rightGain; }

private:
    static float _levelDb (float envelope) noexcept;
    /** The gains for the envelopes of a sample above the unity bound, applied in place. */
    void _applyGains (float leftEnvelope, float rightEnvelope, float& left, float& right) noexcept;

    QVXPeakFollower leftFollower, rightFollower;
    Settings settings;
    // The levels of the last sample whose gains needed them.
    float leftLevel = -100.0f, rightLevel = -100.0f;
    // Envelopes below this give a level under the knee of the compressor and limiter curves, where
    // the curve leaves the level alone and the gain is exactly 1 (below 0: no such envelope).
    float unityBelowEnvelope = -1.0f;
    float leftGain = 1.0f, rightGain = 1.0f;

    JUCE_LEAK_DETECTOR (QVXDynamicsLegacy)
};
