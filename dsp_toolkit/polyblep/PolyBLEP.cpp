/*
 * Computes oscillator samples from the phase t, in cycles, and its step dt per sample. Apart from
 * the pure sine and cosine, each waveform method builds a raw shape from t and adds corrections,
 * placed by shifted copies of the phase that reach 0 at a jump or corner. blep smooths jumps;
 * blamp smooths corners and is scaled by half the slope change per sample. get() leaves t alone
 * and inc() moves it, so a caller reads first and then advances, as getAndInc() does.
 */
#include "dsp_toolkit/polyblep/PolyBLEP.h"

#include <cmath>

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// u - trunc (u), for the phase offsets inside the waveforms: those in [0, 2) take a compare and a
// masked subtraction instead of the float-integer round trip; the result is the same. Marked
// likely, or the compiler moves that path out of line.
double frac (double u)
{
    if (__builtin_expect (u >= 0.0 && u < 2.0, 1))
        return u - (u >= 1.0 ? 1.0 : 0.0);
    // trunc rounds toward zero, so a negative input keeps its sign: -1.25 gives -0.25, not 0.75.
    return u - std::trunc (u);
}

// The same for the running phase, whose wrap sits on the sample-to-sample dependency chain: a
// predicted branch keeps that chain to one addition and one subtraction.
double wrapPhase (double u)
{
    if (__builtin_expect (u >= 0.0 && u < 2.0, 1))
        return u >= 1.0 ? u - 1.0 : u;
    return u - std::trunc (u);
}

// The step residual: added at a jump of -2 (subtracted at a jump of +2), it turns the jump into a
// two-sample quadratic ramp. u is the phase since the jump, in cycles.
double blep (double u, double dt)
{
    if (u < dt)
    {
        // x runs from -1 at the jump to 0 one sample later, so the residual fades from -1 to 0;
        // the branch below climbs from 0 to 1 in the sample before the jump.
        const double x = u / dt - 1.0;
        return -x * x;
    }
    if (u > 1.0 - dt)
    {
        const double x = (u - 1.0) / dt + 1.0;
        return x * x;
    }
    return 0.0;
}

// The integral of the step residual, for corners (jumps of the slope).
double blamp (double u, double dt)
{
    if (u < dt)
    {
        // Both branches reach 1/3 at the corner, so the correction is continuous there and fades
        // to 0 one sample away on either side.
        const double x = u / dt - 1.0;
        return -0.33333333333333331 * x * x * x;
    }
    if (u > 1.0 - dt)
    {
        const double x = (u - 1.0) / dt + 1.0;
        return 0.33333333333333331 * x * x * x;
    }
    return 0.0;
}

// The naive triangle, +-1, rising through 0 at t = 0.
double rawTriangle (double t)
{
    // Three straight pieces: t = 0.1 gives 0.4, t = 0.5 gives 2 - 2 = 0, and t = 0.9 gives 3.6 - 4
    // = -0.4.
    double y = 4.0 * t;
    if (y >= 3.0)
        y -= 4.0;
    else if (y > 1.0)
        y = 2.0 - y;
    return y;
}

double clamp (double x, double lo, double hi)
{
    return x > hi ? hi : (x < lo ? lo : x);
}

} // namespace

PolyBLEP::PolyBLEP() = default;
PolyBLEP::~PolyBLEP() = default;

void PolyBLEP::setSampleRate (double value)
{
    // Must run before sampleRate is overwritten, because dt * sampleRate is the old frequency in
    // Hz.
    dt = dt * sampleRate / value;
    sampleRate = value;
}

void PolyBLEP::setFrequency (double hz) { dt = hz / sampleRate; }
void PolyBLEP::setdt (double value) { dt = value; }
double PolyBLEP::getFreqInHz() const { return dt * sampleRate; }
void PolyBLEP::setPulseWidth (double width) { pulseWidth = width; }
void PolyBLEP::setWaveform (Waveform value) { waveform = value; }

void PolyBLEP::sync (double phase)
{
    // For -1.25 this is -1.25 + 1 + 1 = 0.75.
    t = phase >= 0.0 ? phase - std::trunc (phase) : phase + 1.0 - std::trunc (phase);
}

double PolyBLEP::get() const
{
    // Below this limit the two residual ranges, u < dt and u > 1 - dt, cannot overlap. Calling a
    // waveform method directly bypasses the check.
    if (dt * sampleRate >= 0.25 * sampleRate)
        return sin();
    switch (waveform)
    {
        case SINE: return sin();
        case COSINE: return cos();
        case TRIANGLE: return tri();
        case SQUARE: return sqr();
        case RECTANGLE: return rect();
        case SAWTOOTH: return saw();
        case RAMP: return ramp();
        case MODIFIED_TRIANGLE: return tri2();
        case MODIFIED_SQUARE: return sqr2();
        case HALF_WAVE_RECTIFIED_SINE: return half();
        case FULL_WAVE_RECTIFIED_SINE: return full();
        case TRIANGULAR_PULSE: return trip();
        case TRAPEZOID_FIXED: return trap();
        case TRAPEZOID_VARIABLE: return trap2();
    }
    return 0.0;
}

void PolyBLEP::inc()
{
    t = wrapPhase (t + dt);
}

double PolyBLEP::getAndInc()
{
    const double value = get();
    inc();
    return value;
}

double PolyBLEP::sin() const
{
    return amplitude * std::sin (twoPi * t);
}

double PolyBLEP::cos() const
{
    return amplitude * std::cos (twoPi * t);
}

double PolyBLEP::tri() const
{
    // t1 is 0 at the trough (t = 0.75) and t2 at the peak (t = 0.25). The slope changes by 8 per
    // cycle, hence the factor 4 dt; at dt = 0.01 the peak drops from 1 to about 0.987.
    const double t1 = frac (t + 0.25), t2 = frac (t + 0.75);
    return amplitude * (rawTriangle (t) + 4.0 * dt * (blamp (t1, dt) - blamp (t2, dt)));
}

double PolyBLEP::sqr() const
{
    const double t2 = frac (t + 0.5);
    return amplitude * ((t < 0.5 ? 1.0 : -1.0) + blep (t, dt) - blep (t2, dt));
}

double PolyBLEP::rect() const
{
    const double t2 = frac (1.0 + t - pulseWidth);
    // The levels lie 2 apart and average to zero: a width of 0.25 gives 1.5 for a quarter cycle
    // and -0.5 for the rest.
    const double y = t < pulseWidth ? 2.0 - 2.0 * pulseWidth : -2.0 * pulseWidth;
    return amplitude * (y + blep (t, dt) - blep (t2, dt));
}

double PolyBLEP::saw() const
{
    // The half-cycle shift puts the fall at t = 0.5. There the raw -1 minus a blep of -1 gives 0,
    // the middle of the jump.
    const double t1 = frac (t + 0.5);
    return amplitude * (2.0 * t1 - 1.0 - blep (t1, dt));
}

double PolyBLEP::ramp() const
{
    const double t1 = frac (t);
    return amplitude * (1.0 - 2.0 * t1 + blep (t1, dt));
}

double PolyBLEP::tri2() const
{
    // Keeps both divisors, p and 1 - p, away from zero.
    const double p = clamp (pulseWidth, 0.0001, 0.9999);
    const double u = 2.0 * t;
    const double y = u >= 2.0 - p ? (u - 2.0) / p : (u >= p ? 1.0 - (u - p) / (1.0 - p) : u / p);
    const double t1 = frac (t + 0.5 * p), t2 = frac (1.0 + t - 0.5 * p);
    // The slopes are 2 / p and -2 / (1 - p); half their difference is 1 / (p - p * p), which is 4
    // at p = 0.5, as in tri().
    return amplitude * (y + dt / (p - p * p) * (blamp (t1, dt) - blamp (t2, dt)));
}

double PolyBLEP::sqr2() const
{
    // The offset s cancels the shift h / 2, so the pair of squares stays centred on t = 0 at any
    // pulse width.
    const double s = 0.25 * (pulseWidth - 0.5);
    const double t1 = frac (t + 0.875 + s), t2 = frac (t + 0.375 + s);
    // Width 1 makes the two squares coincide; width 0 sets them half a cycle apart, where they
    // cancel.
    const double h = 0.5 * (1.0 - pulseWidth);
    const double t3 = frac (t1 + h), t4 = frac (t2 + h);
    const auto square = [] (double u) { return u < 0.5 ? 1.0 : -1.0; };
    return amplitude * 0.5 * (square (t1) + blep (t1, dt) - blep (t2, dt)
                              + square (t3) + blep (t3, dt) - blep (t4, dt));
}

double PolyBLEP::half() const
{
    // Subtracting 2 / pi, the mean of the raw half wave, centres the output on zero.
    const double y = t < 0.5 ? 2.0 * std::sin (twoPi * t) - 0.6366197723675814 : -0.6366197723675814;
    return amplitude * (y + twoPi * dt * (blamp (t, dt) + blamp (frac (t + 0.5), dt)));
}

double PolyBLEP::full() const
{
    // The single corner falls at t = 0.75 and the peak at t = 0.25.
    const double t1 = frac (t + 0.25);
    return amplitude * (2.0 * std::sin (pi * t1) - 1.2732395447351628 + twoPi * dt * blamp (t1, dt));
}

double PolyBLEP::trip() const
{
    const double pw = pulseWidth;
    const double t1 = frac (t + 0.75 + 0.5 * pw);
    // The pulse peaks at 2 when t1 is pw / 2, so its mean is pw, which is subtracted.
    double y = t1 >= pw ? -pw : (2.0 * pw > 4.0 * t1 ? 4.0 * t1 / pw : 4.0 - 4.0 * t1 / pw) - pw;
    // A width of 0 has no corners, and the scale below would divide by zero.
    if (pw > 0.0)
    {
        const double t2 = frac (1.0 + t1 - pw), t3 = frac (1.0 + t1 - 0.5 * pw);
        y += 2.0 * dt / pw * (blamp (t1, dt) - 2.0 * blamp (t3, dt) + blamp (t2, dt));
    }
    return amplitude * y;
}

double PolyBLEP::trap() const
{
    const double y = rawTriangle (t);
    // Clipping the doubled triangle leaves corners at t = 0.125, 0.375, 0.625 and 0.875, where t4,
    // t2, t3 and t1 are 0.
    const double t1 = frac (t + 0.125), t2 = frac (t1 + 0.5);
    const double t3 = frac (t + 0.375), t4 = frac (t3 + 0.5);
    return amplitude * (clamp (2.0 * y, -1.0, 1.0) + 4.0 * dt * (blamp (t1, dt) - blamp (t2, dt))
                        + 4.0 * dt * (blamp (t3, dt) - blamp (t4, dt)));
}

double PolyBLEP::trap2() const
{
    const double y = rawTriangle (t);
    // The cap keeps 1 - p above zero. At p = 0.5, c is 2 and the result matches trap().
    const double p = pulseWidth < 0.9999 ? pulseWidth : 0.9999;
    const double c = 1.0 / (1.0 - p);
    const double t1 = frac (t + 0.25 - 0.25 * p), t2 = frac (t1 + 0.5);
    const double t3 = frac (t + 0.25 + 0.25 * p), t4 = frac (t3 + 0.5);
    return amplitude * (clamp (c * y, -1.0, 1.0) + 2.0 * c * dt * (blamp (t1, dt) - blamp (t2, dt))
                        + 2.0 * c * dt * (blamp (t3, dt) - blamp (t4, dt)));
}
