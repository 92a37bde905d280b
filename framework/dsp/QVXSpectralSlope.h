#pragma once

#include "framework/dsp/QVXFFT.h"

/** Per-bin gains that tilt a spectrum by a slope in dB per octave around a pivot frequency.

    Used by one thread at a time (the analyser's, or the message thread while that is stopped). */
class QVXSpectralSlope
{
public:
    QVXSpectralSlope() = default;

    /** Number of bins of the spectra the gains apply to (FFT size / 2 + 1). */
    void setBinCount (int numBins) noexcept { binCount = numBins; }

    /** Slope in dB per octave (clamped to +-60), pivot in Hz (0 or less: bin 1), rate in Hz. A slope
        of 0 empties the gains: nothing to apply. Unchanged settings keep the table. */
    void setSlopeDBOct (float slopeDbPerOctave, float pivotHz, double rate);

    /** Recomputes for the stored slope and pivot at the stored rate. */
    void update() { setSlopeDBOct (slope, pivot, sampleRate); }

    /** One gain per bin; empty while the slope is 0. */
    const QVXAlignedFloatVector& getGains() const noexcept { return gains; }
    float getSlope() const noexcept { return slope; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    QVXAlignedFloatVector gains;
    double sampleRate = 44100.0;
    float slope = 0.0f;
    float pivot = 0.0f;
    int binCount = 0;

    JUCE_LEAK_DETECTOR (QVXSpectralSlope)
};
