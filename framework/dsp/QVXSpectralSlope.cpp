/*
 * Turns a slope in dB per octave into a table of linear gains, one per bin, reworked only when a
 * setting or the bin count has changed.
 */
#include "framework/dsp/QVXSpectralSlope.h"

#include "framework/dsp/QVXSmoothedValue.h"

#include <cmath>

void QVXSpectralSlope::setSlopeDBOct (float slopeDbPerOctave, float pivotHz, double rate)
{
    if (binCount < 1)
    {
        // The requested slope is not kept, so update() after a later setBinCount() still gives an
        // empty table.
        slope = 0.0f;
        gains.clear();
        return;
    }

    const auto clamped = juce::jlimit (-60.0f, 60.0f, slopeDbPerOctave);

    if (QVXSmoothedValue::approximatelyEqual (clamped, slope) && QVXSmoothedValue::approximatelyEqual (pivotHz, pivot)
        && QVXSmoothedValue::approximatelyEqual ((float) rate, (float) sampleRate) && (int) gains.size() == binCount)
        return;

    slope = clamped;
    pivot = pivotHz;
    sampleRate = rate;

    if (clamped == 0.0f)
    {
        gains.clear();
        return;
    }

    gains.resize ((size_t) binCount);
    // Bin 0 has no logarithm, so it stays at unity.
    gains[0] = 1.0f;
    const double pivotBin = pivotHz > 0.0f ? (double) binCount * 2.0 * pivotHz / rate : 1.0;

    // At slope 6, a bin at twice the pivot gets 10^0.3, about 2.0; one at half gets about 0.5.
    for (int i = 1; i < binCount; ++i)
        gains[(size_t) i] = (float) std::pow (10.0, 0.05 * (double) clamped * std::log2 ((double) i / pivotBin));
}
