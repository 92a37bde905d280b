#pragma once

// Band-limited per-sample oscillator: fourteen waveforms in double precision, their jumps smoothed
// by two-sample polynomial step residuals (polyBLEP) and their corners by the residuals' integrals
// (polyBLAMP). Stands alone: no other part of the toolkit is used.

#include "dsp_toolkit/ToolkitExport.h"

/** One oscillator, owned by one thread at a time. Starts as a 440 Hz sine at 44,100 Hz, amplitude 1,
    pulse width 0.5 and phase 0. Nothing is validated; from a quarter of the sample rate up every
    waveform gives the sine. */
class ICSTDSP_API PolyBLEP
{
public:
    enum Waveform : int
    {
        SINE = 0,
        COSINE,
        TRIANGLE,
        SQUARE,
        RECTANGLE,                  // duty cycle pw, zero mean
        SAWTOOTH,                   // rising, 0 at phase 0
        RAMP,                       // falling, 1 at phase 0
        MODIFIED_TRIANGLE,          // rise fraction pw
        MODIFIED_SQUARE,            // three levels
        HALF_WAVE_RECTIFIED_SINE,
        FULL_WAVE_RECTIFIED_SINE,
        TRIANGULAR_PULSE,           // width pw
        TRAPEZOID_FIXED,
        TRAPEZOID_VARIABLE          // flat part pw
    };

    PolyBLEP();
    virtual ~PolyBLEP();

    /** Keeps the frequency in Hz. */
    void setSampleRate (double sampleRate);
    void setFrequency (double hz);
    /** Phase increment per sample in cycles (frequency / sample rate). */
    void setdt (double value);
    double getFreqInHz() const;
    /** Used by rect, tri2, sqr2, trip and trap2; not clamped. */
    void setPulseWidth (double width);
    void setWaveform (Waveform value);
    /** Hard sync: the phase becomes the fractional part of phase (cycles); negative values count back
        from 1 (-0.25 gives 0.75, a negative whole number 1.0). */
    void sync (double phase);

    /** The sample at the present phase; 0 for a waveform value outside the list. */
    double get() const;
    /** Advances the phase by one sample. */
    void inc();
    double getAndInc();

    // Each waveform at the present phase, whatever the selected one (times the amplitude).
    double sin() const;
    double cos() const;
    double tri() const;
    double sqr() const;
    double rect() const;
    double saw() const;
    double ramp() const;
    double tri2() const;
    double sqr2() const;
    double half() const;
    double full() const;
    double trip() const;
    double trap() const;
    double trap2() const;

private:
    Waveform waveform = SINE;
    double sampleRate = 44100.0;
    double dt = 440.0 / 44100.0;
    double amplitude = 1.0;
    double pulseWidth = 0.5;
    double t = 0.0;
};
