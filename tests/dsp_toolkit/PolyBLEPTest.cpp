// PolyBLEP: closed forms away from jumps and corners, the corrections at them, alias energy against
// the uncorrected waveforms, the sine fallback, sync and the setters.

#include "dsp_toolkit/polyblep/PolyBLEP.h"
#include "support/ReferenceData.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Indexed by the numeric value of PolyBLEP::Waveform, so the order must follow that enumeration.
// The names also form the keys of the reference columns, such as "blep_saw".
const char* const names[14] = { "sin", "cos", "tri", "sqr", "rect", "saw", "ramp", "tri2", "sqr2",
                                "half", "full", "trip", "trap", "trap2" };

// Moves the oscillator to phase t and reads it there. get leaves the phase where it is, unlike
// getAndInc, and the oscillator stays at t afterwards.
double at (PolyBLEP& osc, double t)
{
    osc.sync (t);
    return osc.get();
}

} // namespace

TEST (PolyBLEP, EveryWaveformMatchesItsClosedFormAwayFromJumpsAndCorners)
{
    const tovren_test::ReferenceFile reference ("polyblep.txt");
    const auto& phase = reference.get ("blep_phase");
    PolyBLEP osc;
    osc.setSampleRate (48000.0);
    // Sets the step per sample directly, 0.002 cycles or 96 Hz at this rate. It comes after
    // setSampleRate because that call keeps the frequency in Hz and so changes the step.
    osc.setdt (0.002);
    osc.setPulseWidth (0.3);
    for (int w = 0; w < 14; ++w)
    {
        SCOPED_TRACE (names[w]);
        osc.setWaveform (static_cast<PolyBLEP::Waveform> (w));
        const auto& expected = reference.get (std::string ("blep_") + names[w]);
        int compared = 0;
        // NaN in the reference marks a phase to leave out, where the closed form does not apply.
        for (std::size_t i = 0; i < phase.size(); ++i)
            if (! std::isnan (expected[i]))
            {
                EXPECT_NEAR (at (osc, phase[i]), expected[i], 1.0e-12) << "phase " << phase[i];
                ++compared;
            }
        // Without this count, a column made up of NaN would pass with nothing compared.
        EXPECT_GT (compared, 90);
    }
}

TEST (PolyBLEP, CorrectionsGiveTheirValuesAtJumpsAndCorners)
{
    PolyBLEP osc;
    osc.setdt (0.01);
    struct Case { PolyBLEP::Waveform waveform; double t; double value; };
    const double dt = 0.01;
    // In the middle of a jump from 1 to -1 the corrected value is the mean, 0. Half a step after
    // the sawtooth's jump the plain value is 2 * 0.005 - 1 = -0.99, and the correction adds 0.25
    // to give -0.74. The triangle's peak is rounded from 1 to about 0.9867. The rectified sines
    // have their mean removed, so their corners lie near -2/pi and -4/pi, raised by about 0.0209.
    for (const auto& c : { Case { PolyBLEP::SAWTOOTH, 0.5, 0.0 },   // the middle of the residual's jump
                           Case { PolyBLEP::SAWTOOTH, 0.0, 0.0 },
                           Case { PolyBLEP::RAMP, 0.0, 0.0 },
                           Case { PolyBLEP::SQUARE, 0.0, 0.0 },
                           Case { PolyBLEP::SQUARE, 0.5, 0.0 },
                           Case { PolyBLEP::SAWTOOTH, 0.5 + 0.5 * dt, -1.0 + dt + 0.25 },       // 2 t1 - 1 - blep(dt/2)
                           Case { PolyBLEP::TRIANGLE, 0.25, 1.0 - 4.0 * dt / 3.0 },            // rounded peak
                           Case { PolyBLEP::TRIANGLE, 0.75, -1.0 + 4.0 * dt / 3.0 },
                           Case { PolyBLEP::HALF_WAVE_RECTIFIED_SINE, 0.0, -2.0 / 3.141592653589793 + 2.0 * 3.141592653589793 * dt / 3.0 },
                           Case { PolyBLEP::FULL_WAVE_RECTIFIED_SINE, 0.75, -4.0 / 3.141592653589793 + 2.0 * 3.141592653589793 * dt / 3.0 } })
    {
        SCOPED_TRACE (testing::Message() << names[c.waveform] << " at " << c.t);
        osc.setWaveform (c.waveform);
        EXPECT_NEAR (at (osc, c.t), c.value, 1.0e-12);
    }
}

TEST (PolyBLEP, CorrectedWaveformsAliasFarLessThanUncorrectedOnes)
{
    constexpr int n = 16384;
    // In cycles per sample, about 0.057, well below the quarter at which the sine takes over. The
    // ninth harmonic, 24,579 Hz, already lies above half the sample rate and folds back to 23,421
    // Hz, so the plain waveforms do alias.
    const double f = 2731.0 / 48000.0;
    // gain is the least improvement in decibels that the corrected waveform must show.
    struct Case { PolyBLEP::Waveform waveform; std::function<double (double)> naive; double gain; };
    const std::vector<Case> cases {
        { PolyBLEP::SAWTOOTH, [] (double t) { return 2.0 * (t + 0.5 - std::floor (t + 0.5)) - 1.0; }, 10.0 },
        { PolyBLEP::SQUARE, [] (double t) { return t < 0.5 ? 1.0 : -1.0; }, 10.0 },
        { PolyBLEP::TRIANGLE, [] (double t) { const double y = 4.0 * t; return y >= 3.0 ? y - 4.0 : (y > 1.0 ? 2.0 - y : y); }, 10.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (names[c.waveform]);
        PolyBLEP osc;
        osc.setSampleRate (48000.0);
        osc.setFrequency (2731.0);
        osc.setWaveform (c.waveform);
        std::vector<double> corrected (n), naive (n);
        double t = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // getAndInc returns the value before it advances, so the plain waveform is also
            // evaluated before t moves; otherwise the two would be one sample apart.
            corrected[static_cast<std::size_t> (i)] = osc.getAndInc();
            naive[static_cast<std::size_t> (i)] = c.naive (t);
            t += f;
            t -= std::trunc (t);
        }
        const auto good = tovren_test::analyseTone (corrected, f);
        const auto bad = tovren_test::analyseTone (naive, f);
        EXPECT_NEAR (good.frequency, f, 1.0e-6);
        EXPECT_LT (good.aliasDecibels(), bad.aliasDecibels() - c.gain);
    }
}

TEST (PolyBLEP, FallsBackToTheSineFromAQuarterOfTheSampleRate)
{
    PolyBLEP osc;
    osc.setSampleRate (48000.0);
    // 12,000 / 48,000 is exactly 0.25, so this also fixes that the limit itself belongs to the
    // sine.
    osc.setFrequency (12000.0);
    for (int w = 0; w < 14; ++w)
    {
        osc.setWaveform (static_cast<PolyBLEP::Waveform> (w));
        EXPECT_DOUBLE_EQ (at (osc, 0.1), std::sin (2.0 * 3.141592653589793 * 0.1)) << names[w];
    }
    // 14 is one past the last waveform and gives silence. The frequency is lowered before reading
    // because at a quarter of the sample rate the sine would be played instead.
    osc.setWaveform (static_cast<PolyBLEP::Waveform> (14));
    osc.setFrequency (100.0);
    EXPECT_EQ (at (osc, 0.1), 0.0);
}

TEST (PolyBLEP, SyncAndSettersBehave)
{
    PolyBLEP osc;   // a 440 Hz sine at 44,100 Hz, amplitude 1, phase 0
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (osc.getAndInc(), std::sin (2.0 * 3.141592653589793 * 440.0 / 44100.0 * i), 1.0e-12);

    struct Case { double sync; double phase; };
    // sync keeps only the position within the cycle: 2.75 drops two whole cycles, and -0.25 counts
    // back from the end to 0.75.
    for (const auto& c : { Case { 2.75, 0.75 }, Case { -0.25, 0.75 }, Case { 0.5, 0.5 } })
    {
        SCOPED_TRACE (c.sync);
        EXPECT_DOUBLE_EQ (at (osc, c.sync), std::sin (2.0 * 3.141592653589793 * c.phase));
    }
    osc.setWaveform (PolyBLEP::SAWTOOTH);
    osc.setdt (0.001);
    EXPECT_NEAR (at (osc, -1.0), at (osc, 0.0), 1.0e-12);   // t = 1.0, the cycle's end, plays as its start

    osc.setSampleRate (44100.0);
    osc.setFrequency (441.0);
    // A new sample rate keeps the pitch and rescales the step, here from 0.01 to 0.0091875.
    osc.setSampleRate (48000.0);
    EXPECT_DOUBLE_EQ (osc.getFreqInHz(), 441.0);

    osc.setWaveform (PolyBLEP::MODIFIED_TRIANGLE);
    osc.setdt (0.001);
    PolyBLEP reference;
    reference.setdt (0.001);
    reference.setWaveform (PolyBLEP::TRIANGLE);
    // Includes points within one step of the corners at 0.25 and 0.75, so the corrections are
    // compared too. At width 0.5 the shape equals the plain triangle bit for bit, and width 0 acts
    // as the smallest width, 0.0001.
    for (const double t : { 0.0, 0.1, 0.2495, 0.25, 0.6, 0.7502, 0.999 })
    {
        osc.setPulseWidth (0.5);
        EXPECT_EQ (at (osc, t), at (reference, t)) << t;
        osc.setPulseWidth (0.0);
        const double atZero = at (osc, t);
        osc.setPulseWidth (0.0001);
        EXPECT_EQ (atZero, at (osc, t)) << t;
    }

    // The rectangle keeps its default width, which must be one half for it to match the square.
    PolyBLEP rect, square;
    rect.setWaveform (PolyBLEP::RECTANGLE);
    rect.setdt (0.003);
    square.setWaveform (PolyBLEP::SQUARE);
    square.setdt (0.003);
    PolyBLEP pulse;
    pulse.setWaveform (PolyBLEP::TRIANGULAR_PULSE);
    pulse.setdt (0.003);
    // With this negative width the pulse stays at a flat 0.2, checked here over three full cycles.
    pulse.setPulseWidth (-0.2);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_DOUBLE_EQ (rect.getAndInc(), square.getAndInc());
        ASSERT_EQ (pulse.getAndInc(), 0.2);
    }
}
