#pragma once

#include <juce_core/juce_core.h>

// Scales of the dynamics displays. Built once while the library loads; read-only afterwards, any
// thread may read.

/** dB lines from -72 dB up to +36 dB in 12 dB steps (not symmetric). */
inline const juce::Array<float> DB_TO_DRAW { -72.0f, -60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f, 12.0f, 24.0f, 36.0f };

/** Hz lines from 30 Hz: the analyser's frequency lines without their first, 20 Hz. */
inline const juce::Array<float> HZ_TO_DRAW {
    30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f,
    100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.0f,
    1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f, 7000.0f, 8000.0f, 9000.0f,
    10000.0f, 20000.0f
};

namespace QVXDynamicsDisplayHelpers
{
    /** The compressor ratio axis, 1 to 64, continuous. Skew 0.3: a ratio v sits at ((v - 1) / 63)^0.3
        of the axis, so the low ratios take most of it (8:1 at about 0.52). */
    inline const juce::NormalisableRange<float> RATIO_RANGE { 1.0f, 64.0f, 0.0f, 0.3f, false };
}
