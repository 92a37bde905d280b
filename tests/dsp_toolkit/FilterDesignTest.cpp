/*
 * Tests SpecMath's filter design from prototype to finished coefficients. A prototype function
 * fills arrays of (fc, q) pairs, the fqlowpass, fqhighpass and fqbandpass moves rewrite those
 * arrays in place, and the results are compared with reference files or hand-worked values. The
 * section designers, which turn one frequency and Q into polynomials, are checked by their
 * coefficients and by the magnitude that BlkDsp::freqz or freqs computes from them. stoz is
 * checked last, on whole analog polynomials. Denominators (a) come before numerators (b)
 * throughout.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using icstdsp::SpecMath;

// Loads each file once and finds it by name afterwards. A returned reference holds only until a
// new name is added, because the vector may then move its elements; each test here asks for a
// single file.
const tovren_test::ReferenceFile& reference (const char* name)
{
    static std::vector<std::pair<std::string, tovren_test::ReferenceFile>> files;
    for (auto& [fileName, file] : files)
        if (fileName == name)
            return file;
    files.emplace_back (name, tovren_test::ReferenceFile (name));
    return files.back().second;
}

// Parallel arrays with one entry per section. They are twice as long as count because a band-pass
// move turns each low-pass entry into two.
struct Sections
{
    std::vector<float> fc, q, g;
    int count = 0;
};

using Prototype = std::function<void (float*, float*, int)>;

// Order 5 gives count = 3 and six entries per array. The −1 fill lets a test see which entries a
// prototype left alone; g keeps it until fqbandpass writes there.
Sections design (const Prototype& prototype, int order)
{
    Sections s;
    s.count = (order + 1) / 2;
    s.fc.assign (2 * static_cast<std::size_t> (s.count), -1.0f);
    s.q.assign (s.fc.size(), -1.0f);
    s.g.assign (s.fc.size(), -1.0f);
    prototype (s.fc.data(), s.q.data(), order);
    return s;
}

// A kind other than "butter" or "bessel" selects Chebyshev, and only that branch uses ripple.
Prototype prototypeNamed (const std::string& kind, float ripple = 1.0f)
{
    if (kind == "butter")
        return [] (float* fc, float* q, int order) { SpecMath::fqbutter (fc, q, order); };
    if (kind == "bessel")
        return [] (float* fc, float* q, int order) { SpecMath::fqbessel (fc, q, order); };
    return [ripple] (float* fc, float* q, int order) { SpecMath::fqcheby (fc, q, ripple, order); };
}

// Entries 0 ... count - 1 as (fc, q) pairs, against a reference of pairs in the same order.
void expectSections (const Sections& s, const std::vector<double>& expected, double relative, double absolute)
{
    ASSERT_EQ (expected.size(), 2 * static_cast<std::size_t> (s.count));
    for (int i = 0; i < s.count; ++i)
    {
        SCOPED_TRACE (testing::Message() << "section " << i);
        // The allowance scales with the expected value, so references must not be negative. With
        // absolute = 0, an expected 0 must be met exactly.
        EXPECT_NEAR (s.fc[i], expected[2 * i], absolute + relative * expected[2 * i]);
        EXPECT_NEAR (s.q[i], expected[2 * i + 1], absolute + relative * expected[2 * i + 1]);
    }
}

TEST (FilterPrototypes, SectionsMatchThePolesOfScipysPrototypes)
{
    const auto& file = reference ("filter_prototypes.txt");
    for (int order = 1; order <= 10; ++order)
    {
        SCOPED_TRACE (testing::Message() << "order " << order);
        expectSections (design (prototypeNamed ("butter"), order), file.get ("butter_" + std::to_string (order)), 2.0e-6, 0.0);
        for (const char* ripple : { "0.5", "1", "3" })
        {
            SCOPED_TRACE (testing::Message() << "ripple " << ripple);
            // The sign of the variation is ignored.
            for (const float sign : { 1.0f, -1.0f })
                expectSections (design (prototypeNamed ("cheby", sign * std::stof (ripple)), order),
                                file.get (std::string ("cheby_") + ripple + "_" + std::to_string (order)), 2.0e-5, 0.0);
        }
        // The Bessel table holds four decimals.
        expectSections (design (prototypeNamed ("bessel"), order), file.get ("bessel_" + std::to_string (order)), 0.0, 0.5e-4 + 1.0e-6);
    }
}

// Orders above 10 reuse the tenth-order sections and add entries with q = 0. Their corner at the
// largest float lies so far up that a low-pass there leaves practical frequencies unchanged.
TEST (FilterPrototypes, BesselBeyondTheTablePadsWithFirstOrderSectionsAtTheLargestFloat)
{
    const auto tenth = design (prototypeNamed ("bessel"), 10);
    for (const int order : { 11, 12, 15 })
    {
        SCOPED_TRACE (order);
        const auto s = design (prototypeNamed ("bessel"), order);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (s.fc[i], tenth.fc[i]);
            EXPECT_EQ (s.q[i], tenth.q[i]);
        }
        // Order 11 has one padding entry, index 5; order 15 has three, 5 to 7.
        for (int i = 5; i < s.count; ++i)
        {
            EXPECT_EQ (s.fc[i], 3.40282347e38f);
            EXPECT_EQ (s.q[i], 0.0f);
        }
        // This slot exists because design allocates 2 · count entries, and it still holds the
        // initial −1.
        EXPECT_EQ (s.fc[s.count], -1.0f) << "nothing beyond ceil (N / 2) entries";
    }
}

// Drops the entries with q = 0 that first-order sections leave behind, then sorts by frequency so
// the comparison does not depend on the order fqbandpass writes in. Order 5 has count = 3 and six
// entries, of which five remain, giving ten values.
std::vector<double> bandSectionsByFrequency (const Sections& s)
{
    std::vector<std::pair<float, float>> sections;
    for (int i = 0; i < 2 * s.count; ++i)
        if (s.q[i] > 0.0f)
            sections.emplace_back (s.fc[i], s.q[i]);
    std::sort (sections.begin(), sections.end());
    std::vector<double> flat;
    for (const auto& [fc, q] : sections)
    {
        flat.push_back (fc);
        flat.push_back (q);
    }
    return flat;
}

// |H (j f)| of a band-pass cascade: g (fc / q) s / (s^2 + (fc / q) s + fc^2) per entry with q > 0.
double bandMagnitude (const Sections& s, double f)
{
    // Plain frequency can replace angular frequency because the factor 2π cancels in every
    // section. At f = fc the s^2 and fc^2 terms cancel too, leaving a section's value at g.
    const std::complex<double> jf (0.0, f);
    std::complex<double> h = 1.0;
    for (int i = 0; i < 2 * s.count; ++i)
    {
        // Dummy entries have q = 0 and would make the width below a division by zero.
        if (s.q[i] <= 0.0f)
            continue;
        const double fc = s.fc[i], width = fc / s.q[i];
        h *= s.g[i] * width * jf / (jf * jf + width * jf + fc * fc);
    }
    return std::abs (h);
}

// fs = 0 asks for the plain move and 48000 for the prewarped one. Every move overwrites its
// arrays, so each starts from a newly designed prototype.
TEST (FilterPrototypes, MovesMatchScipysZpkTransformsWithAndWithoutPrewarp)
{
    const auto& file = reference ("filter_moves.txt");
    const auto frequencies = file.get ("bpf");
    for (const auto& [kind, order] : { std::pair<std::string, int> { "butter", 4 }, { "bessel", 3 }, { "cheby", 5 } })
    {
        for (const float fs : { 0.0f, 48000.0f })
        {
            const std::string tag = kind + "_" + std::to_string (order) + (fs > 0.0f ? "_warped" : "_plain");
            SCOPED_TRACE (tag);
            // The Bessel table's four decimals carry over to every moved section.
            const double relative = kind == "bessel" ? 1.0e-4 : 2.0e-5;
            auto lowPass = design (prototypeNamed (kind), order);
            SpecMath::fqlowpass (lowPass.fc.data(), 1000.0f, lowPass.count, fs);
            expectSections (lowPass, file.get ("lp_" + tag), relative, 0.0);

            auto highPass = design (prototypeNamed (kind), order);
            SpecMath::fqhighpass (highPass.fc.data(), 1000.0f, highPass.count, fs);
            // High-passing reverses the order of the frequencies but not of the Qs.
            expectSections (highPass, file.get ("hp_" + tag), relative, 0.0);

            auto bandPass = design (prototypeNamed (kind), order);
            SpecMath::fqbandpass (bandPass.fc.data(), bandPass.q.data(), bandPass.g.data(), 1000.0f, 300.0f, bandPass.count, fs);
            const auto expected = file.get ("bp_" + tag);
            const auto actual = bandSectionsByFrequency (bandPass);
            // Must stop the test on a mismatch, since the loop below indexes actual by the length
            // of expected.
            ASSERT_EQ (actual.size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR (actual[k], expected[k], relative * expected[k]) << "entry " << k;
            const auto magnitudes = file.get ("bpmag_" + tag);
            // The magnitude is a product over all sections, so their errors add up, hence ten
            // times the relative tolerance. The absolute part covers frequencies where the
            // response is almost zero.
            for (std::size_t k = 0; k < frequencies.size(); ++k)
                EXPECT_NEAR (bandMagnitude (bandPass, frequencies[k]), magnitudes[k], 10.0 * relative * magnitudes[k] + 1.0e-7)
                    << frequencies[k] << " Hz";
        }
    }
}

// One second-order low-pass entry becomes two band-pass entries, so the arrays hold two values
// although the count passed is 1.
TEST (FilterPrototypes, BandPassOfTheButterworthPairSplitsAroundTheCentre)
{
    float fc[2] = { 1.0f, 0.0f }, q[2] = { 0.70710678f, 0.0f }, g[2] = {};
    SpecMath::fqbandpass (fc, q, g, 1000.0f, 100.0f, 1, 0.0f);
    EXPECT_NEAR (fc[0], 965.25f, 0.01f);
    EXPECT_NEAR (fc[1], 1036.00f, 0.01f);
    // The low-pass to band-pass mapping is symmetric about the centre on a logarithmic axis, so
    // the geometric mean of the pair is the centre, not the arithmetic mean.
    EXPECT_NEAR (std::sqrt (fc[0] * fc[1]), 1000.0f, 0.01f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR (q[i], 14.151f, 1.0e-3f);
        // The gains restore the overall level: the product of g · fc / q over both sections is
        // about 96.5 · 103.6 = 10000, the bandwidth of 100 squared.
        EXPECT_NEAR (g[i], 1.4151f, 1.0e-4f);
    }

    // A first-order entry at 1 becomes (f0, f0 / bw) and the dummy (f0, 0), both with gain 1.
    float fc1[2] = { 1.0f, 0.0f }, q1[2] = { 0.0f, 0.0f }, g1[2] = {};
    SpecMath::fqbandpass (fc1, q1, g1, 1000.0f, 100.0f, 1, 0.0f);
    EXPECT_FLOAT_EQ (fc1[0], 1000.0f);
    EXPECT_FLOAT_EQ (q1[0], 10.0f);
    EXPECT_FLOAT_EQ (fc1[1], 1000.0f);
    // A zero q marks the dummy, which the band-pass helpers above use to skip it.
    EXPECT_EQ (q1[1], 0.0f);
    EXPECT_EQ (g1[0], 1.0f);
    EXPECT_EQ (g1[1], 1.0f);
}

TEST (FilterPrototypes, PrewarpedMovesUseTheTangentFrequency)
{
    float fc[2] = { 1.0f, 2.0f };
    SpecMath::fqlowpass (fc, 1000.0f, 2, 48000.0f);
    // The warped frequency is fs / π · tan (π · f0 / fs) = 15278.9 · 0.065543 = 1001.43. It is
    // applied once as a common factor, so the entry at 2 lands on exactly twice that.
    EXPECT_NEAR (fc[0], 1001.43f, 0.01f);
    EXPECT_NEAR (fc[1], 2002.86f, 0.02f);
    float high[1] = { 2.0f };
    SpecMath::fqhighpass (high, 1000.0f, 1, 0.0f);
    // High-passing divides by the prototype frequency: 1000 / 2 = 500, with no warping as fs is 0.
    EXPECT_FLOAT_EQ (high[0], 500.0f);
}

//==================================================================================================
// Sections

TEST (FilterSections, LowAndHighPassMatchScipyButter)
{
    const auto& file = reference ("filter_sections.txt");
    const auto fcs = file.get ("fc");
    // Type 0 is the low-pass and 2 the high-pass. Frequencies are fractions of the sample rate.
    for (const int type : { 0, 2 })
    {
        const std::string kind = type == 0 ? "low" : "high";
        const auto first = file.get ("butter_" + kind + "_1");
        const auto second = file.get ("butter_" + kind + "_2");
        for (std::size_t k = 0; k < fcs.size(); ++k)
        {
            SCOPED_TRACE (testing::Message() << kind << " at " << fcs[k]);
            float a1[2], b1[2];
            SpecMath::dzbilin (a1, b1, static_cast<float> (fcs[k]), type, 0.0f);
            for (int i = 0; i < 2; ++i)
            {
                // Each frequency occupies four values in the first-order table, a0 a1 b0 b1, and
                // six in the second-order one, a0 to a2 then b0 to b2.
                EXPECT_NEAR (a1[i], first[4 * k + i], 3.0e-7);
                EXPECT_NEAR (b1[i], first[4 * k + 2 + i], 3.0e-7);
            }
            double a2[3], b2[3];
            SpecMath::eqzbiquad (a2, b2, static_cast<float> (fcs[k]), 0.70710678f, type, 0.0f);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR (a2[i], second[6 * k + i], 1.0e-7);
                EXPECT_NEAR (b2[i], second[6 * k + 3 + i], 1.0e-7);
            }
        }
    }
}

// The response of a section at one frequency: digital sections at f (cycles per sample) through
// freqz, analog ones at f (Hz) through freqs.
struct SectionResponse
{
    const char* name;
    // Decides the units of fc and f, and whether freqs or freqz evaluates the section.
    bool analog;
    // First-order designers ignore q and return the identity for the types that need a
    // second-order section.
    bool secondOrder;
    // Returns the polynomials as (a, b). Float coefficients widen to double without change, so
    // exact comparisons of a with b stay meaningful.
    std::function<std::pair<std::vector<double>, std::vector<double>> (float fc, float q, int type, float gain)> design;
};

// Takes the order from the length of a and applies it to b, so both must have equal length. The
// copies supply writable arrays of the type each routine takes: double for freqz, float for freqs.
float magnitudeAt (const SectionResponse& section, const std::vector<double>& a, const std::vector<double>& b, float f)
{
    float magnitude = 0.0f, phase = 0.0f;
    const int order = static_cast<int> (a.size()) - 1;
    if (! section.analog)
    {
        auto az = a, bz = b;
        BlkDsp::freqz (&magnitude, &phase, &f, 1, az.data(), order, bz.data(), order);
        return magnitude;
    }
    std::vector<float> as (a.begin(), a.end()), bs (b.begin(), b.end());
    BlkDsp::freqs (&magnitude, &phase, &f, 1, as.data(), order, bs.data(), order);
    return magnitude;
}

// Gives four functions with different signatures and precisions one common form, so the tests
// below can loop over them. The list is static, so the returned reference stays valid.
const std::vector<SectionResponse>& sectionDesigners()
{
    static const std::vector<SectionResponse> designers {
        { "dzbilin", false, false, [] (float fc, float, int type, float gain)
          {
              float a[2], b[2];
              SpecMath::dzbilin (a, b, fc, type, gain);
              return std::pair { std::vector<double> (a, a + 2), std::vector<double> (b, b + 2) };
          } },
        { "eqzbiquad", false, true, [] (float fc, float q, int type, float gain)
          {
              double a[3], b[3];
              SpecMath::eqzbiquad (a, b, fc, q, type, gain);
              return std::pair { std::vector<double> (a, a + 3), std::vector<double> (b, b + 3) };
          } },
        { "dsbilin", true, false, [] (float fc, float, int type, float gain)
          {
              float a[2], b[2];
              SpecMath::dsbilin (a, b, fc, type, gain);
              return std::pair { std::vector<double> (a, a + 2), std::vector<double> (b, b + 2) };
          } },
        { "dsbiquad", true, true, [] (float fc, float q, int type, float gain)
          {
              float a[3], b[3];
              SpecMath::dsbiquad (a, b, fc, q, type, gain);
              return std::pair { std::vector<double> (a, a + 3), std::vector<double> (b, b + 3) };
          } },
    };
    return designers;
}

TEST (FilterSections, EveryTypeHasItsGainsAtZeroCentreAndTop)
{
    constexpr float gainDb = 6.0f, q = 2.0f;
    // 6 dB is a factor of about 1.995, and half of it in decibels about 1.413, which a
    // second-order shelf reaches at its centre.
    const float shelf = std::pow (10.0f, gainDb / 20.0f), halfShelf = std::pow (10.0f, gainDb / 40.0f);
    const float none = -1.0f;  // not checked
    struct Expected { int type; float zero, centreFirst, centreSecond, top; bool secondOrderOnly; };
    // Expected magnitudes by type code. At the centre a first-order low- or high-pass gives
    // 0.7071, whereas a second-order one gives q itself, here 2.
    const Expected table[] = {
        { 0, 1.0f, 0.70710678f, q, 0.0f, false },
        { 1, 0.0f, none, 1.0f, 0.0f, true },
        { 2, 0.0f, 0.70710678f, q, 1.0f, false },
        { 3, 1.0f, none, 0.0f, 1.0f, true },
        { 4, shelf, none, halfShelf, 1.0f, false },
        { 5, 1.0f, none, halfShelf, shelf, false },
        { 6, 1.0f, none, shelf, 1.0f, true },
    };
    for (const auto& section : sectionDesigners())
    {
        // Digital: centre 0.1 of the sample rate, top at half of it; analog: 1 kHz, top far above.
        const float fc = section.analog ? 1000.0f : 0.1f;
        const float top = section.analog ? 1.0e7f : 0.5f;
        // Analog sections are read just above zero; at a millionth of the 1 kHz corner the
        // remaining error is far below the tolerance.
        const float zero = section.analog ? 1.0e-3f : 0.0f;
        // Analog tops are approached, not reached: a first-order low-pass is still 1e-4 there.
        const float tolerance = section.analog ? 2.0e-4f : 2.0e-5f;
        for (const auto& row : table)
        {
            SCOPED_TRACE (testing::Message() << section.name << " type " << row.type);
            const auto [a, b] = section.design (fc, q, row.type, gainDb);
            // Types 1, 3 and 6 have no first-order form. Equal polynomials are all that is asked
            // of them, so the magnitude checks are skipped.
            if (row.secondOrderOnly && ! section.secondOrder)
            {
                EXPECT_EQ (a, b) << "the identity";
                continue;
            }
            EXPECT_NEAR (magnitudeAt (section, a, b, zero), row.zero, tolerance);
            EXPECT_NEAR (magnitudeAt (section, a, b, top), row.top, tolerance);
            const float centre = section.secondOrder ? row.centreSecond : row.centreFirst;
            // An exact float comparison works because none is copied unchanged from the table.
            if (centre != none)
                EXPECT_NEAR (magnitudeAt (section, a, b, fc), centre, 1.0e-4f);
        }
    }
}

TEST (FilterSections, AllPassesHaveUnitMagnitudeAndUnknownCodesAreTheIdentity)
{
    for (const auto& section : sectionDesigners())
    {
        SCOPED_TRACE (section.name);
        const float fc = section.analog ? 1000.0f : 0.1f;
        const auto [a, b] = section.design (fc, 0.8f, 7, 0.0f);
        // Analog sections use the same list scaled by 20000, so 0.01 to 0.45 becomes 200 Hz to 9
        // kHz, on both sides of the 1 kHz corner.
        for (const float f : { 0.01f, 0.1f, 0.3f, 0.45f })
            EXPECT_NEAR (magnitudeAt (section, a, b, section.analog ? f * 20000.0f : f), 1.0f, 1.0e-5f) << f;

        for (const int code : { -1, 8, 9, 1000 })
        {
            // The 6 dB gain would show up in the result if an unknown code still applied it.
            const auto [ua, ub] = section.design (fc, 0.8f, code, 6.0f);
            EXPECT_EQ (ua, ub) << "code " << code << ": equal polynomials, H = 1";
            for (const float f : { 0.05f, 0.3f })
                EXPECT_FLOAT_EQ (magnitudeAt (section, ua, ub, section.analog ? f * 20000.0f : f), 1.0f);
        }
    }
    double a[3], b[3];
    SpecMath::eqzbiquad (a, b, 0.2f, 1.0f, 9, 0.0f);
    // Comparing a with b would also accept two equal but arbitrary polynomials; this fixes the
    // identity at 1, 0, 0.
    EXPECT_EQ (std::vector<double> (a, a + 3), std::vector<double> ({ 1.0, 0.0, 0.0 }));
    EXPECT_EQ (std::vector<double> (b, b + 3), std::vector<double> ({ 1.0, 0.0, 0.0 }));
}

// At 0 dB numerator and denominator must coincide whatever the bandwidth, even for a negative q.
TEST (FilterSections, PeakingWithZeroGainIsFlatAndItsBandwidthIsCorrectedTowardsNyquist)
{
    for (const float fc : { 0.02f, 0.1f, 0.3f })
        for (const float q : { 0.5f, 1.0f, 4.0f, -1.0f })
        {
            double a[3], b[3];
            SpecMath::eqzbiquad (a, b, fc, q, 6, 0.0f);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR (b[i], a[i], 1.0e-15) << fc << " " << q;
        }
    // alpha = (1 - a2) / (1 + a2) with A = 1; the bandwidth in octaves is asinh (alpha / sin w) / (ln 2 / 2).
    double a[3], b[3];
    SpecMath::eqzbiquad (a, b, 0.1f, 1.0f, 6, 0.0f);
    // Undoes the normalisation by a0: the stored a[2] is (1 − alpha) / (1 + alpha). For the
    // expected bandwidth alpha is about 0.312, so a[2] is about 0.524.
    const double alpha = (1.0 - a[2]) / (1.0 + a[2]);
    const double octaves = std::asinh (alpha / std::sin (2.0 * M_PI * 0.1)) / 0.34657359027997264;
    EXPECT_NEAR (octaves, 1.4679, 1.0e-4) << "q = 1 alone would give 1.3885";
}

TEST (FilterSections, FirstOrderShelvesAtZeroGainAreTheIdentityAndTheLowShelfReachesItsGain)
{
    for (const int type : { 4, 5 })
    {
        float a[2], b[2];
        SpecMath::dzbilin (a, b, 0.1f, type, 0.0f);
        EXPECT_NEAR (a[1], b[1], 1.0e-7f);
        EXPECT_NEAR (b[0], 1.0f, 1.0e-7f);
    }
    float a[2], b[2];
    SpecMath::dzbilin (a, b, 0.1f, 4, 6.0f);
    // At zero frequency z = 1, so each polynomial reduces to the sum of its coefficients and their
    // ratio is the gain, about 1.995 for 6 dB.
    EXPECT_NEAR ((b[0] + b[1]) / (a[0] + a[1]), std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
}

TEST (FilterSections, BilinearTransformMatchesScipy)
{
    const auto& file = reference ("filter_sections.txt");
    for (const char* name : { "butter_1", "butter_2", "butter_3", "butter_4", "butter_5", "butter_6", "butter_7",
                              "butter_8", "cheby_high_5", "first_order" })
    {
        SCOPED_TRACE (name);
        const auto s = file.get (std::string ("s_") + name);
        const auto z = file.get (std::string ("z_") + name);
        const int order = static_cast<int> (s[0]);
        const float fs = static_cast<float> (s[1]);
        // An s_ entry holds the order, fs, then order + 1 values of a and as many of b. For order
        // 2, a sits at 2 to 4 and b at 5 to 7. Both are narrowed to float, whose rounding is
        // coarser than the 1e-9 tolerance, so the expected z values must belong to the narrowed
        // coefficients.
        std::vector<float> as (s.begin() + 2, s.begin() + 3 + order), bs (s.begin() + 3 + order, s.end());
        std::vector<double> az (static_cast<std::size_t> (order) + 1), bz (az.size());
        SpecMath::stoz (az.data(), bz.data(), as.data(), bs.data(), order, fs);
        for (int k = 0; k <= order; ++k)
        {
            // Coefficients of high order grow like binomials: relative to the largest one.
            EXPECT_NEAR (az[k], z[k], 1.0e-9 * (1.0 + std::abs (z[k]))) << "a" << k;
            // The z_ entry has no header, so b starts right after the order + 1 values of a.
            EXPECT_NEAR (bz[k], z[order + 1 + k], 1.0e-9 * (1.0 + std::abs (z[order + 1 + k]))) << "b" << k;
        }
    }
    // Order 0 leaves only the division by a0: 4 / 4 = 1 and 2 / 4 = 0.5, both exact in binary, so
    // equality can be required.
    float as[1] = { 4.0f }, bs[1] = { 2.0f };
    double az[1], bz[1];
    SpecMath::stoz (az, bz, as, bs, 0, 48000.0f);
    EXPECT_EQ (az[0], 1.0);
    EXPECT_EQ (bz[0], 0.5);
}

} // namespace
