// The oscillators of the synthesis units, measured as signals: frequency and level by FFT at low,
// middle and high pitch, alias energy against a naive sawtooth, level choice, crossfade, phase
// modulation, sample playback against numpy and its end and loop handling.

#include "dsp_toolkit/synth/AudioSynth.h"
#include "support/ReferenceData.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace icstdsp;
using tovren_test::analyseTone;

namespace
{

constexpr float sampleRate = 48000.0f;
constexpr int analysisLength = 16384;
constexpr int blockSize = 512;
// The glide reaches its target at the end of one block; 1 would overshoot it block-size times.
constexpr float glide = 1.0f / blockSize;
constexpr double pi = 3.141592653589793;

/** The normalised pitch of hz between the limits lo and hi. */
float pitchOf (double hz, double lo, double hi)
{
    // Pitch is the position of hz on a logarithmic scale from lo (0) to hi (1): 700 Hz between 50
    // and 5000 Hz gives ln 14 / ln 100 = 0.573. Both limits must be positive and different, or the
    // quotient is undefined.
    return static_cast<float> (std::log (hz / lo) / std::log (hi / lo));
}

/** Runs render (out, n) for one settling block, then collects analysisLength samples in blocks. */
template <typename Render>
std::vector<double> collect (Render&& render, int length = analysisLength)
{
    std::vector<float> block (blockSize);
    // This first block is thrown away because pitch and level are still gliding during it. With
    // glide = 1 / blockSize they arrive at its end, so the samples kept below are steady state.
    render (block.data(), blockSize);
    std::vector<double> x;
    while (static_cast<int> (x.size()) < length)
    {
        // Whole blocks are always rendered, since the callers' modulation buffers hold blockSize
        // entries. A length that is no multiple is overshot and then trimmed: 4000 samples take
        // eight blocks, 4096 samples, cut to 4000.
        render (block.data(), blockSize);
        x.insert (x.end(), block.begin(), block.end());
    }
    x.resize (static_cast<std::size_t> (length));
    return x;
}

// One offset of 0 per sample, shared by the tests that want no phase modulation. It holds
// blockSize entries, so it must not be passed along with a longer block.
const std::vector<int> zeroOffsets (blockSize, 0);
// The cast only satisfies a parameter type without const. An oscillator that wrote through this
// pointer would change a const object's data and disturb the other tests.
int* noModulation() { return const_cast<int*> (zeroOffsets.data()); }

/** A packed spectrum of N - 2 floats with the given harmonics' real parts. */
std::vector<float> harmonics (int n, std::initializer_list<std::pair<int, float>> parts)
{
    // The packing leaves out 0 Hz and the Nyquist bin: harmonic k has its real part at 2k - 2 and
    // its imaginary part at 2k - 1. For n = 1024 the last harmonic is 511, whose imaginary part
    // lands on index 1021, the final element.
    std::vector<float> spectrum (static_cast<std::size_t> (n - 2), 0.0f);
    for (const auto& [k, value] : parts)
        spectrum[static_cast<std::size_t> (2 * k - 2)] = value;
    return spectrum;
}

std::vector<float> sawSpectrum (int n)
{
    std::vector<float> spectrum (static_cast<std::size_t> (n - 2), 0.0f);
    // Only imaginary parts are set, falling as 1 / k, which makes a sum of sines with a sawtooth's
    // harmonic levels. The loop stops at n / 2 - 1, the last harmonic that the packing has room
    // for.
    for (int k = 1; k < n / 2; ++k)
        spectrum[static_cast<std::size_t> (2 * k - 1)] = -1.0f / static_cast<float> (k);
    return spectrum;
}

} // namespace

//==================================================================================================
TEST (FMOsc, CarrierRunsAtItsPitchWithFullLevel)
{
    // The outer two frequencies are the oscillator's own limits, so pitch 0 and pitch 1 are both
    // covered, with one value in between.
    for (const double hz : { 50.0, 700.0, 5000.0 })
    {
        SCOPED_TRACE (hz);
        FMOsc osc (50.0f, 5000.0f, sampleRate);
        const float pitch = pitchOf (hz, 50.0, 5000.0);
        const auto x = collect ([&] (float* out, int n) { osc.UpdateCar (out, n, glide, pitch, 1.0f, 0.0f, noModulation(), false); });
        const auto tone = analyseTone (x, hz / sampleRate);
        EXPECT_NEAR (tone.frequency * sampleRate / hz, 1.0, 1.0e-4);
        // A full-level carrier peaks at 16383 * 6.10202551e-5 = 0.9997, not exactly 1.
        EXPECT_NEAR (tone.amplitude, 0.9997, 2.0e-3);
        EXPECT_LT (tone.aliasDecibels(), -70.0);
    }
}

TEST (FMOsc, ModulatorSidebandsFollowBesselFunctionsAndModulatorsAdd)
{
    // 0.025 of full modulation is 0.2 cycles of peak phase offset: index 0.4 pi.
    const double index = 2.0 * pi * 8.0 * 0.025;
    // With a modulator at a quarter of the carrier, low sidebands fold through 0 Hz onto the
    // measured lines. The first to do so has order 7 (1000 - 1750 = -750 Hz), and J_7 (1.257) is
    // below 1e-5, far inside the tolerance.
    const double carrierHz = 1000.0, modulatorHz = 250.0;
    for (const int modulators : { 1, 2 })
    {
        SCOPED_TRACE (modulators);
        FMOsc carrier (100.0f, 10000.0f, sampleRate), first (100.0f, 10000.0f, sampleRate), second (100.0f, 10000.0f, sampleRate);
        std::vector<int> pm (blockSize);
        // Two equal modulators run in phase at the same pitch, so their offsets add up to one with
        // twice the amount: 2 * 0.0125 = 0.025. The expected index therefore does not depend on
        // the number of modulators.
        const float amount = 0.025f / static_cast<float> (modulators);
        const auto x = collect ([&] (float* out, int n)
        {
            // The last argument false overwrites pm and true adds to it, so the first modulator
            // must run before the second. Both must run before the carrier, which reads the
            // finished offsets of the same block.
            first.UpdateMod (pm.data(), n, glide, pitchOf (modulatorHz, 100.0, 10000.0), amount, 0.0f, noModulation(), false);
            if (modulators == 2)
                second.UpdateMod (pm.data(), n, glide, pitchOf (modulatorHz, 100.0, 10000.0), amount, 0.0f, noModulation(), true);
            carrier.UpdateCar (out, n, glide, pitchOf (carrierHz, 100.0, 10000.0), 1.0f, 0.0f, pm.data(), false);
        });
        const double level = 0.9997;
        // For index 1.257 the expected factors are about 0.643 for the carrier, 0.512 for each
        // first sideband and 0.173 for the second. The absolute value is taken because a measured
        // amplitude has no sign, while J_0 turns negative at higher indices.
        EXPECT_NEAR (tovren_test::amplitudeAt (x, carrierHz / sampleRate), level * std::abs (std::cyl_bessel_j (0.0, index)), 5.0e-3);
        for (const double side : { carrierHz - modulatorHz, carrierHz + modulatorHz })
            EXPECT_NEAR (tovren_test::amplitudeAt (x, side / sampleRate), level * std::cyl_bessel_j (1.0, index), 5.0e-3);
        EXPECT_NEAR (tovren_test::amplitudeAt (x, (carrierHz + 2 * modulatorHz) / sampleRate),
                     level * std::cyl_bessel_j (2.0, index), 5.0e-3);
    }
}

// Three separate properties are checked on one carrier: its level never quite reaches 0, a
// modulator with amount 0 gives offsets of exactly 0, and SetPhase restarts from a known table
// element even after feedback has been running.
TEST (FMOsc, AmplitudeFloorsAndSetPhaseStartAtTheGuardElementWithoutFeedback)
{
    FMOsc osc (100.0f, 1000.0f, sampleRate);
    std::vector<float> out (blockSize);
    std::vector<int> offsets (blockSize);
    osc.UpdateCar (out.data(), blockSize, glide, 0.5f, 0.0f, 1.0f, noModulation(), false);
    // The second call is the one measured. The first only lets the level glide down to its floor,
    // and its output is overwritten.
    osc.UpdateCar (out.data(), blockSize, glide, 0.5f, 0.0f, 1.0f, noModulation(), false);
    double largest = 0.0;
    // Pitch 0.5 between 100 and 1000 Hz is 316 Hz, about 152 samples a cycle, so the block holds
    // more than three cycles and the largest value comes close to the true peak.
    for (const float v : out)
        largest = std::fmax (largest, std::abs (v));
    EXPECT_NEAR (largest, 16383.0 * 1.0e-8f * 6.10202551e-5f, 1.0e-12);   // not silence

    osc.UpdateMod (offsets.data(), blockSize, glide, 0.5f, 0.0f, 1.0f, noModulation(), false);
    osc.UpdateMod (offsets.data(), blockSize, glide, 0.5f, 0.0f, 1.0f, noModulation(), false);
    for (const int v : offsets)
        ASSERT_EQ (v, 0);

    osc.UpdateCar (out.data(), blockSize, glide, 0.5f, 1.0f, 1.0f, noModulation(), false);   // full level, feedback 1
    // The block before this has brought the level to full and filled the feedback path with
    // non-zero output. If SetPhase left that history in place, it would shift the phase of the
    // next sample and out[0] would miss the expected value.
    osc.SetPhase (0.5f);
    osc.UpdateCar (out.data(), blockSize, glide, 0.5f, 1.0f, 1.0f, noModulation(), false);
    EXPECT_FLOAT_EQ (out[0], -16382.0f * 6.10202551e-5f);
}

//==================================================================================================
TEST (VAOsc, SawAndPulseRunAtTheirPitchAndLevel)
{
    for (const int shape : { 0, 1 })
        for (const double hz : { 60.0, 1000.0, 6000.0 })
        {
            SCOPED_TRACE (testing::Message() << (shape == 0 ? "saw " : "pulse ") << hz);
            VAOsc osc (30.0f, 12000.0f, sampleRate);
            // Shape 0 is the saw and 1 the pulse. The width of 0.5 passed below makes the pulse a
            // square.
            osc.SetShape (shape);
            const float pitch = pitchOf (hz, 30.0, 12000.0);
            const auto x = collect ([&] (float* out, int n) { osc.Update (out, n, glide, pitch, 0.5f, noModulation()); });
            const auto tone = analyseTone (x, hz / sampleRate);
            EXPECT_NEAR (tone.frequency * sampleRate / hz, 1.0, 1.0e-4);
            // Both swing about +-1 peak to peak 2 (the square +-0.5 has the same fundamental 2 / pi).
            EXPECT_NEAR (tone.amplitude, 2.0 / pi, 0.04);
        }
}

// A naive saw keeps all its harmonics, so those above half the sample rate fold back as alias
// tones. The oscillator is held to at least 10 dB less of this energy than the naive wave.
TEST (VAOsc, AliasEnergyStaysFarBelowANaiveSaw)
{
    for (const double hz : { 2500.0, 7000.0 })
    {
        SCOPED_TRACE (hz);
        VAOsc osc (30.0f, 12000.0f, sampleRate);
        const float pitch = pitchOf (hz, 30.0, 12000.0);
        const auto x = collect ([&] (float* out, int n) { osc.Update (out, n, glide, pitch, 0.5f, noModulation()); });
        const auto tone = analyseTone (x, hz / sampleRate);
        // The naive saw uses the frequency measured from the oscillator, not the nominal one, so
        // that both waves put their harmonics and alias tones in the same places for the
        // comparison.
        const auto naive = analyseTone (tovren_test::naiveSaw (analysisLength, tone.frequency), tone.frequency);
        EXPECT_LT (tone.aliasDecibels(), naive.aliasDecibels() - 10.0);
    }
}

TEST (VAOsc, PulseSettlesToItsLevelsAndTheSawIsSmoothAwayFromItsJump)
{
    VAOsc pulse (30.0f, 12000.0f, sampleRate);
    pulse.SetShape (1);
    const float pitch = pitchOf (120.0, 30.0, 12000.0);   // 400 samples a cycle
    // Width 0.25 gives levels of 0.75 for a quarter of the cycle and -0.25 for the rest, so the
    // mean is 0.25 * 0.75 - 0.75 * 0.25 = 0.
    const auto x = collect ([&] (float* out, int n) { pulse.Update (out, n, glide, pitch, 0.25f, noModulation()); }, 4000);
    int high = 0, atLevels = 0;
    for (const double v : x)
    {
        // The threshold 0.25 lies midway between the two levels, so samples on a smoothed edge are
        // split about evenly and the count follows the pulse width.
        high += v > 0.25 ? 1 : 0;
        atLevels += (std::abs (v - 0.75) < 1.0e-3 || std::abs (v + 0.25) < 1.0e-3) ? 1 : 0;
    }
    EXPECT_NEAR (high / 4000.0, 0.25, 0.01);
    // 4000 samples hold ten cycles and thus about twenty edges. Allowing fewer than 200 samples
    // off the two levels leaves about ten for each edge.
    EXPECT_GT (atLevels, 3800);

    // The raw saw is continuous where its phase wraps through 0: no correction may land there.
    VAOsc saw (30.0f, 12000.0f, sampleRate);
    const auto s = collect ([&] (float* out, int n) { saw.Update (out, n, glide, pitch, 0.5f, noModulation()); }, 4000);
    std::vector<int> jumps;
    // The corrected jump is spread over several samples, so no single step need show the full drop
    // of 2. One jump may also enter more than one index, which does no harm because the list only
    // marks places to skip.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] - s[i - 1] < -0.5)
            jumps.push_back (static_cast<int> (i));
    ASSERT_GE (jumps.size(), 9u);
    // The saw rises by 2 in each cycle, so at 120 Hz and 48 kHz the step between neighbouring
    // samples is 0.005.
    const double slope = 2.0 * 120.0 / sampleRate;
    for (std::size_t i = 1; i + 1 < s.size(); ++i)
    {
        bool nearJump = false;
        // Sixteen samples on either side of a jump are left out, which covers the corrected
        // stretch. Anywhere else, the phase wrap included, a step that differs from the slope
        // fails the test.
        for (const int j : jumps)
            nearJump |= std::abs (static_cast<int> (i) - j) < 16;
        if (! nearJump)
            ASSERT_NEAR (s[i] - s[i - 1], slope, 2.0e-4) << "sample " << i;
    }
}

//==================================================================================================
TEST (RawSawOsc, RunsAtItsFrequencyInNormalAndSlowMode)
{
    // Equal limits, as in the 0.1 Hz case, make the pitch value irrelevant. For 50 to 5000 Hz,
    // pitch 0.5 is the geometric mean, 500 Hz.
    struct Case { float fa, fb, pitch; double hz; };
    for (const auto& c : { Case { 50.0f, 5000.0f, 0.5f, 500.0 }, Case { 50.0f, 5000.0f, 1.0f, 5000.0 },
                           Case { 0.1f, 0.1f, 0.3f, 0.1 },        // slow: the lower limit is 0.0048 Hz
                           Case { 20.0f, 180.0f, 1.0f, 180.0 },   // slow, near the top of its range
                           Case { 20.0f, 180.0f, 0.0f, 20.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.fa << " " << c.fb << " pitch " << c.pitch);
        RawSawOsc osc (c.fa, c.fb, sampleRate);
        // At 0.1 Hz these 8192 samples cover less than 2 % of a cycle, too little for an FFT. The
        // frequency is therefore taken from the total phase advance.
        const auto x = collect ([&] (float* out, int n) { osc.Update (out, n, glide, c.pitch, noModulation()); }, 8192);
        double advance = 0.0, lowest = 1.0, highest = -1.0;
        for (std::size_t i = 1; i < x.size(); ++i)
        {
            const double d = x[i] - x[i - 1];
            // A wrap shows as a step near -2, so adding 2 restores the true advance. At 5000 Hz a
            // normal step is 0.208 and a wrapping one -1.79, so the threshold of -1 separates them
            // clearly.
            advance += d < -1.0 ? d + 2.0 : d;   // one cycle is 2
            lowest = std::fmin (lowest, x[i]);
            highest = std::fmax (highest, x[i]);
        }
        // The integer glide stops up to a block's worth of steps short of its target: 2 of 8,948
        // increment units at 0.1 Hz.
        EXPECT_NEAR (advance / 2.0 / double (x.size() - 1) * sampleRate / c.hz, 1.0, 3.0e-4);
        EXPECT_GE (lowest, -1.0);
        EXPECT_LT (highest, 1.0);
    }
}

TEST (RawSawOsc, PhaseModulationShiftsTheWave)
{
    RawSawOsc plain (100.0f, 1000.0f, sampleRate), shifted (100.0f, 1000.0f, sampleRate);
    // Offsets count a full cycle as 2^32, so 1 << 30 is a quarter cycle, the same shift as
    // SetPhase (0.25).
    std::vector<int> quarter (blockSize, 1 << 30);
    std::vector<float> a (blockSize), b (blockSize);
    plain.SetPhase (0.25f);
    for (int block = 0; block < 3; ++block)
    {
        // Both oscillators get the same glide and pitch, so their increments stay equal at every
        // sample, even while gliding. That is why the outputs can be compared exactly.
        plain.Update (a.data(), blockSize, 0.5f, 0.4f, noModulation());
        shifted.Update (b.data(), blockSize, 0.5f, 0.4f, quarter.data());
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (a[i], b[i]);
    }
}

//==================================================================================================
TEST (AudioToPM, MatchesLfilterAndTreatsAMissingRateAsTheTopCutOff)
{
    const tovren_test::ReferenceFile reference ("synth_units.txt");
    auto input = reference.getFloat ("pm_input");
    const auto& expected = reference.get ("pm_output");
    const int n = static_cast<int> (input.size());

    AudioToPM converter (48000.0f, 1000.0f);
    float silence = 0.0f;
    int ignored = 0;
    // One sample is enough because a factor of 1 covers the whole distance in a single step. The
    // sample is silent so that the filter still has no history when the reference input starts.
    converter.Update (&silence, &ignored, 1, 1.0f, 0.5f);   // the gain reaches its target
    std::vector<int> out (input.size());
    converter.Update (input.data(), out.data(), n, 1.0f, 0.5f);
    // The error limit is relative to the largest expected offset, since float rounding in the
    // recursion grows with the signal.
    double peak = 0.0;
    for (const double v : expected)
        peak = std::fmax (peak, std::abs (v));
    for (int i = 0; i < n; ++i)
    {
        // Offsets are phases: compared modulo 2^32, as the oscillators use them. The recursion runs
        // in float: a few float steps of the peak.
        const double difference = std::remainder (static_cast<double> (out[i]) - expected[i], 4294967296.0);
        ASSERT_LE (std::abs (difference), 1.0e-6 * peak) << "sample " << i;
    }

    // A sample rate of 0 and a cut-off of 40 kHz, above half of 48 kHz, must both end at the same
    // top cut-off. The outputs are then identical integers, with no tolerance needed.
    AudioToPM noRate (0.0f, 1000.0f), top (48000.0f, 40000.0f);
    std::vector<int> a (input.size()), b (input.size());
    noRate.Update (input.data(), a.data(), n, 0.5f, 0.2f);
    top.Update (input.data(), b.data(), n, 0.5f, 0.2f);
    EXPECT_EQ (a, b);
}

//==================================================================================================
TEST (WaveOsc, SizesItsTablesAndLevelsFromItsLimits)
{
    WaveOsc osc (2048, 1, 20.0f, 20000.0f, 44100.0f);
    EXPECT_EQ (osc.GetTableSize(), 2048);
    // The constructor was asked for one waveform but holds two, the minimum. Table sizes are
    // rounded up to a power of two, as the two lines below show with 3 to 4 and 3000 to 4096.
    EXPECT_EQ (osc.GetNumWaves(), 2);
    EXPECT_EQ (osc.GetNumLevels(), 19);
    EXPECT_EQ (WaveOsc (3, 2, 20.0f, 20000.0f, 44100.0f).GetTableSize(), 4);
    EXPECT_EQ (WaveOsc (3000, 2, 20.0f, 20000.0f, 44100.0f).GetTableSize(), 4096);
}

// The test first reads from the tables how many harmonics each level really holds, then sweeps the
// pitch and checks that the level chosen by GetLevel is band-limited enough for it.
TEST (WaveOsc, EachLevelKeepsItsHarmonicsBelowTheAliasLimitForThePitchesThatSelectIt)
{
    constexpr int n = 2048;
    constexpr double fs = 44100.0, lo = 20.0, hi = 20000.0;
    WaveOsc osc (n, 1, static_cast<float> (lo), static_cast<float> (hi), static_cast<float> (fs));
    // The saw fills all 1023 harmonics, so the highest one found in a level shows that level's
    // band limit and not a gap in the input.
    auto spectrum = sawSpectrum (n);
    osc.LoadTable (spectrum.data(), 0);

    // The highest harmonic each level holds, read from the table itself.
    std::vector<int> top;
    for (int level = 0; level < osc.GetNumLevels(); ++level)
    {
        // The FFT works in place, so it gets a copy. Only the n samples of one cycle are taken,
        // without the guard element that follows them.
        std::vector<double> t (osc.GetTable (level, 0), osc.GetTable (level, 0) + n);
        icstdsp::BlkDsp::realfft (t.data(), n);
        int highest = 0;
        // Here bin k sits at 2k and 2k + 1, two places later than in the packed input, as this
        // format also stores 0 Hz and Nyquist in its first two places. The loop starts at 1 to
        // skip them.
        for (int k = 1; k < n / 2; ++k)
            if (std::hypot (t[2 * k], t[2 * k + 1]) > 1.0e-3)
                highest = k;
        top.push_back (highest);
        // Fewer harmonics each level; the top levels may hold none (their fundamental is above fbw).
        if (level > 0 && highest > 0)
            EXPECT_LT (highest, top[static_cast<std::size_t> (level) - 1]);
    }
    EXPECT_EQ (osc.GetLevel (0.0f), 0);
    EXPECT_EQ (osc.GetLevel (1.0f), osc.GetNumLevels() - 1);
    int previous = 0;
    for (int i = 0; i <= 400; ++i)
    {
        // 401 evenly spaced pitches include both ends. The level must never fall as the pitch
        // rises, since a higher note can only bear the same number of harmonics or fewer.
        const float pitch = static_cast<float> (i) / 400.0f;
        const int level = osc.GetLevel (pitch);
        EXPECT_GE (level, previous);
        previous = level;
        const double hz = lo * std::pow (hi / lo, pitch);
        // fs - fbw: a harmonic up to there folds back above fbw = 18 kHz.
        EXPECT_LE (top[static_cast<std::size_t> (level)] * hz, (fs - 18000.0) * 1.0001) << "pitch " << pitch;
    }
    // With 44100 / 2048 = 21.53 Hz a bin, 18000 Hz lies at 835.9, cut to 835, and one less gives
    // 834 harmonics for level 0.
    EXPECT_EQ (top[0], static_cast<int> (18000.0 / (fs / n)) - 1);
}

TEST (WaveOsc, LoadTableScalesLevelZeroToHalfRmsAndIgnoresBadInput)
{
    WaveOsc osc (1024, 3, 20.0f, 20000.0f, 48000.0f);
    auto saw = sawSpectrum (1024);
    osc.LoadTable (saw.data(), 1);
    const auto rms = [&] (int level, int wave)
    {
        const float* t = osc.GetTable (level, wave);
        double sum = 0.0;
        // The index runs to 1024 inclusive, so the mean takes in the guard element as well, 1025
        // values in all.
        for (int j = 0; j <= 1024; ++j)
            sum += double (t[j]) * t[j];
        return std::sqrt (sum / 1025.0);
    };
    EXPECT_NEAR (rms (0, 1), 0.5, 1.0e-5);
    // The levels share one scale factor. If each were scaled to 0.5 on its own, the top level
    // would not be quieter and a note would change loudness when it changes level.
    EXPECT_LT (rms (osc.GetNumLevels() - 1, 1), rms (0, 1));
    // The guard element repeats the first sample, so interpolation at the last position can read
    // the next element without wrapping its index.
    EXPECT_EQ (osc.GetTable (0, 1)[1024], osc.GetTable (0, 1)[0]);
    EXPECT_EQ (rms (0, 0), 0.0);   // never loaded

    // Loading an all-zero spectrum must replace the saw with silence. Its rms is 0, so a scale
    // factor of 0.5 / rms has to be avoided here.
    std::vector<float> zeros (1022, 0.0f);
    osc.LoadTable (zeros.data(), 1);
    EXPECT_EQ (rms (0, 1), 0.0);
    osc.LoadTable (saw.data(), 3);    // outside [0, W): nothing
    osc.LoadTable (saw.data(), -1);
    EXPECT_EQ (rms (0, 2), 0.0);
}

// One harmonic scaled to an rms of 0.5 is a sine with amplitude 0.5 * sqrt (2) = 0.707, whatever
// value the spectrum gave it.
TEST (WaveOsc, PlaysASineAtItsPitchAndLevel)
{
    for (const double hz : { 40.0, 1000.0, 9000.0 })
    {
        SCOPED_TRACE (hz);
        WaveOsc osc (2048, 2, 20.0f, 20000.0f, sampleRate);
        auto sine = harmonics (2048, { { 1, 1.0f } });
        osc.LoadTable (sine.data(), 0);
        const float pitch = pitchOf (hz, 20.0, 20000.0);
        const auto x = collect ([&] (float* out, int n) { osc.Update (out, n, glide, pitch, 0.0f, 0.0f, noModulation()); });
        const auto tone = analyseTone (x, hz / sampleRate);
        EXPECT_NEAR (tone.frequency * sampleRate / hz, 1.0, 1.0e-4);
        EXPECT_NEAR (tone.amplitude, 0.5 * std::sqrt (2.0), 5.0e-3);
    }
}

TEST (WaveOsc, CrossfadesWaveformsAndClampsAnOvershootingGlide)
{
    WaveOsc osc (1024, 2, 20.0f, 20000.0f, sampleRate);
    // The two waveforms hold different harmonics, 1 and 3, so each one's share of the mix can be
    // read separately at 500 and 1500 Hz.
    auto first = harmonics (1024, { { 1, 1.0f } }), second = harmonics (1024, { { 3, 1.0f } });
    osc.LoadTable (first.data(), 0);
    osc.LoadTable (second.data(), 1);
    const double hz = 500.0;
    const float pitch = pitchOf (hz, 20.0, 20000.0);
    const double full = 0.5 * std::sqrt (2.0);
    struct Case { float wave, glide; double firstLevel, secondLevel; };
    // The crossfade is linear in amplitude: wave 0.5 gives half of each waveform, 0.354 at both
    // frequencies.
    for (const auto& c : { Case { 0.0f, glide, full, 0.0 }, Case { 0.5f, glide, 0.5 * full, 0.5 * full },
                           Case { 1.0f, glide, 0.0, full } })
    {
        SCOPED_TRACE (testing::Message() << "wave " << c.wave << " glide " << c.glide);
        // A new oscillator for each case keeps the wave position and phase of the case before out
        // of the result.
        WaveOsc fresh (1024, 2, 20.0f, 20000.0f, sampleRate);
        fresh.LoadTable (first.data(), 0);
        fresh.LoadTable (second.data(), 1);
        const auto x = collect ([&] (float* out, int n) { fresh.Update (out, n, c.glide, pitch, 0.0f, c.wave, noModulation()); });
        EXPECT_NEAR (tovren_test::amplitudeAt (x, hz / sampleRate), c.firstLevel, 3.0e-3);
        EXPECT_NEAR (tovren_test::amplitudeAt (x, 3.0 * hz / sampleRate), c.secondLevel, 3.0e-3);
    }
}

TEST (WaveOsc, AnOvershootingGlideStaysOnTheLastWaveform)
{
    // One level (fk above fmax), three waveforms: waveform 3 would lie past the end of the table.
    // A glide factor of 1 overshoots the wave target within each block, 4 even more.
    for (const float a : { 1.0f, 4.0f })
    {
        SCOPED_TRACE (a);
        WaveOsc osc (1024, 3, 20.0f, 40.0f, sampleRate);
        // The rest of the test relies on there being one level only. With more levels, an index
        // one waveform too far could still land on valid table data and go unnoticed.
        ASSERT_EQ (osc.GetNumLevels(), 1);
        auto quiet = harmonics (1024, { { 1, 0.01f } }), loud = harmonics (1024, { { 2, 1.0f } });
        osc.LoadTable (quiet.data(), 0);
        osc.LoadTable (quiet.data(), 1);
        osc.LoadTable (loud.data(), 2);
        std::vector<float> out (blockSize);
        double largest = 0.0;
        // Pitch 0.5 between 20 and 40 Hz is 28.3 Hz, about 1700 samples a cycle. One block covers
        // less than a third of that, so the maximum is taken over eight blocks.
        for (int block = 0; block < 8; ++block)
        {
            osc.Update (out.data(), blockSize, a, 0.5f, 0.0f, 1.0f, noModulation());
            for (const float v : out)
                largest = std::fmax (largest, std::abs (v));
        }
        EXPECT_LE (largest, 0.5 * std::sqrt (2.0) + 1.0e-4);   // waveform 2's peak, never beyond
        // The lower limit rules out passing with a silent or heavily damped output, which the
        // upper limit alone would accept.
        EXPECT_GT (largest, 0.6);
    }
}

TEST (WaveOsc, PhaseModulationAndSetPhaseShiftTheWaveAlike)
{
    WaveOsc a (1024, 2, 20.0f, 20000.0f, sampleRate), b (1024, 2, 20.0f, 20000.0f, sampleRate);
    auto saw = sawSpectrum (1024);
    a.LoadTable (saw.data(), 0);
    b.LoadTable (saw.data(), 0);
    // A constant offset of 1 << 30 is a quarter of the 2^32 cycle and matches SetPhase (0.25) on
    // the other oscillator. All other arguments are equal, so the outputs must agree bit for bit.
    std::vector<int> quarter (blockSize, 1 << 30);
    std::vector<float> x (blockSize), y (blockSize);
    a.SetPhase (0.25f);
    for (int block = 0; block < 3; ++block)
    {
        a.Update (x.data(), blockSize, 0.3f, 0.4f, 0.1f, 0.0f, noModulation());
        b.Update (y.data(), blockSize, 0.3f, 0.4f, 0.1f, 0.0f, quarter.data());
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (x[i], y[i]);
    }
}

TEST (WaveOsc, AliasEnergyStaysFarBelowANaiveSaw)
{
    WaveOsc osc (2048, 2, 20.0f, 20000.0f, sampleRate);
    auto saw = sawSpectrum (2048);
    osc.LoadTable (saw.data(), 0);
    const double hz = 3100.0;
    const auto x = collect ([&] (float* out, int n) { osc.Update (out, n, glide, pitchOf (hz, 20.0, 20000.0), 0.0f, 0.0f, noModulation()); });
    const auto tone = analyseTone (x, hz / sampleRate);
    const auto naive = analyseTone (tovren_test::naiveSaw (analysisLength, tone.frequency), tone.frequency);
    // The tables are band-limited for each range of pitch, so the margin over the naive saw is set
    // at 20 dB here.
    EXPECT_LT (tone.aliasDecibels(), naive.aliasDecibels() - 20.0);
}

//==================================================================================================
TEST (SampleOsc, IntegerSpeedsMatchNumpyConvolutionWithTheKernel)
{
    const tovren_test::ReferenceFile reference ("synth_units.txt");
    const auto raw = reference.getFloat ("playback_raw");
    const int size = static_cast<int> (raw.size());
    SampleOsc osc;
    for (const float fs : { 44100.0f, 96000.0f })
        for (const int speed : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, speed " << speed);
            // PreComp changes the data in place, so each run starts again from a copy of the raw
            // samples. Filtering the same buffer twice would no longer match the reference.
            std::vector<float> data (raw);
            // The buffer must be 16 floats longer than the sample, and size itself stays the count
            // without them.
            data.resize (static_cast<std::size_t> (size + 16));
            SampleOsc::PreComp (data.data(), size, 0, fs);
            const auto& expected = reference.get (std::string ("playback_") + (fs > 47500.0f ? "high" : "low")
                                                  + "_speed" + std::to_string (speed));
            const int n = static_cast<int> (expected.size());
            std::vector<float> out (expected.size());
            // Start position 0 is given anew and a glide of 1 takes the speed to its target at
            // once, so one oscillator can serve all four runs. A return of 0 means that neither
            // end was passed.
            EXPECT_EQ (osc.Update (out.data(), data.data(), n, 1.0f, static_cast<float> (speed), size, 0, 0.0f), 0);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (out[i], expected[i], 2.0e-6) << "sample " << i;
        }
}

// The return value is 1 past the end, -1 before the start and 0 in between. A start position of -1
// continues from where the last call stopped, so the calls below depend on each other in this
// order.
TEST (SampleOsc, ReportsTheEndsAndResumesWhenTheSpeedTurnsBack)
{
    constexpr int size = 100;
    std::vector<float> data (size + 16, 0.0f);
    for (int i = 0; i < size; ++i)
        data[static_cast<std::size_t> (i)] = 1.0f;
    SampleOsc::PreComp (data.data(), size, 0, 44100.0f);
    SampleOsc osc;
    std::vector<float> out (150);

    // Forwards: 100 samples, then silence and 1 for as long as the call continues.
    EXPECT_EQ (osc.Update (out.data(), data.data(), 150, 1.0f, 1.0f, size, 0, 0.0f), 1);
    EXPECT_NEAR (out[50], 1.0f, 1.0e-2f);
    // Index 99 is the last sample of the data and still sounds. Silence starts exactly at 100.
    EXPECT_NE (out[99], 0.0f);
    for (int i = 100; i < 150; ++i)
        ASSERT_EQ (out[i], 0.0f);
    EXPECT_EQ (osc.Update (out.data(), data.data(), 10, 0.1f, 1.0f, size, -1, 0.0f), 1);
    // With a glide of 0.1 the speed changes by 0.1 * (-1 - 1) = -0.2 a sample, so it crosses 0
    // after five samples and reaches -1 only at the end of this call. The end is still reported
    // here, and the next call is back inside the sample.
    EXPECT_EQ (osc.Update (out.data(), data.data(), 10, 0.1f, -1.0f, size, -1, 0.0f), 1);   // turns back at the end
    EXPECT_EQ (osc.Update (out.data(), data.data(), 10, 0.1f, -1.0f, size, -1, 0.0f), 0);
    EXPECT_NEAR (out[5], 1.0f, 1.0e-2f);

    // Backwards from 10: positions 10 ... -4 (the kernel's reach before the start), then -1.
    EXPECT_EQ (osc.Update (out.data(), data.data(), 20, 1.0f, -1.0f, size, 10, 0.0f), -1);
    EXPECT_NEAR (out[5], 1.0f, 1.0e-2f);
    // Positions 10 down to -4 are fifteen samples and fill out[0] to out[14], so silence starts at
    // 15.
    for (int i = 15; i < 20; ++i)
        ASSERT_EQ (out[i], 0.0f);
    // The same sequence as at the other end, mirrored: staying outside keeps returning -1, the
    // call in which the speed turns still does, and the next one plays again.
    EXPECT_EQ (osc.Update (out.data(), data.data(), 10, 0.1f, -1.0f, size, -1, 0.0f), -1);
    EXPECT_EQ (osc.Update (out.data(), data.data(), 10, 0.1f, 1.0f, size, -1, 0.0f), -1);   // turns forward at 0
    EXPECT_EQ (osc.Update (out.data(), data.data(), 10, 0.1f, 1.0f, size, -1, 0.0f), 0);
}

TEST (SampleOsc, LoopsTheLastSamplesSeamlessly)
{
    // A sine of period 20 over 100 samples loops as one continuous wave over its last 40 samples;
    // a loop longer than the sample is the whole sample.
    constexpr int size = 100;
    // Loops of 40 and 100 samples are whole multiples of the period of 20, so the wave meets
    // itself in phase at the seam. 250 is longer than the sample and is treated as 100.
    for (const int loop : { 40, 100, 250 })
    {
        SCOPED_TRACE (loop);
        std::vector<float> data (size + 16);
        for (int i = 0; i < size; ++i)
            data[static_cast<std::size_t> (i)] = static_cast<float> (std::sin (2.0 * pi * i / 20.0));
        // PreComp prepares the data for one particular loop length, so Update must be given the
        // same length.
        SampleOsc::PreComp (data.data(), size, loop, 44100.0f);
        SampleOsc osc;
        std::vector<float> out (400);
        // 400 samples are four times the data's length. A return of 0 shows that a looping sample
        // never reports its end.
        EXPECT_EQ (osc.Update (out.data(), data.data(), 400, 1.0f, 1.0f, size, 0, static_cast<float> (loop)), 0);
        // Comparing each sample with the one a period earlier finds a break at any seam without
        // needing to know the exact output level.
        for (int i = 32; i < 400; ++i)   // from where the emphasis filter has its full history
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], out[static_cast<std::size_t> (i - 20)], 2.0e-3) << "sample " << i;
        // Position 5 is a quarter of the period, where the sine peaks at 1. This checks the level,
        // which the periodicity test above does not.
        EXPECT_NEAR (out[5], 1.0f, 1.0e-2f);
    }
}
