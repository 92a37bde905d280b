/*
 * Checks a half-band filter designer against known coefficients and against filters evaluated
 * directly from its output. `design` runs the designer and returns the coefficients it reports,
 * `paths` turns them into the complex responses of two allpass chains, and `filterResponse`
 * averages these. `groupDelayOf` and `phaseMismatch` measure delays on such responses, so the
 * designer's delay functions are judged by an independent calculation. For the searches that aim
 * at a given delay, a table of function pointers sends the phase and group delay variants through
 * the same test bodies, and `boundDelays` supplies the range in which a request can be met.
 */
#include "dsp_toolkit/hiir/PolyphaseIir2Designer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace
{

using Designer = hiir::PolyphaseIir2Designer;
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

// The two paths of a design at f (cycles per sample): path 0 the product of its sections, path 1 the
// product of its sections times z^-1. Phase shifter: sections (a - z^-2) / (1 - a z^-2).
std::array<Complex, 2> paths (const std::vector<double>& coefs, double f, bool phaseShifter = false)
{
    const Complex z2 = std::exp (Complex (0.0, -4.0 * pi * f));  // z^-2
    // The sign folds both kinds of section into one formula: with lambda = -1, (a + z^-2) / (1 + a
    // z^-2) becomes (a - z^-2) / (1 - a z^-2).
    const double lambda = phaseShifter ? -1.0 : 1.0;
    std::array<Complex, 2> path { Complex (1.0), std::exp (Complex (0.0, -2.0 * pi * f)) };
    // Sections alternate between the paths: even indices multiply into path 0, odd ones into path
    // 1, so four coefficients give two sections each. A section has magnitude 1 and changes the
    // phase alone.
    for (std::size_t i = 0; i < coefs.size(); ++i)
        path[i & 1] *= (coefs[i] + lambda * z2) / (1.0 + lambda * coefs[i] * z2);
    return path;
}

Complex filterResponse (const std::vector<double>& coefs, double f)
{
    const auto path = paths (coefs, f);
    // At f = 0 both paths are 1, so the mean is 1. At f = 0.5 the sections are 1 again but z^-1 is
    // -1, so the paths cancel; this makes the mean a low-pass filter.
    return 0.5 * (path[0] + path[1]);
}

// -d arg / dw by a central difference (the phase unwrapped across the step).
template <typename Response>
double groupDelayOf (Response&& response, double f)
{
    const double step = 1.0e-6;
    // Taking the argument of the ratio keeps the angle close to 0, where the difference of two
    // separate arguments could jump by 2 pi. A pure z^-1 turns by -2 pi * 2e-6 over the two steps,
    // which the return line scales to a delay of 1.
    const double turn = std::arg (response (f + step) / response (f - step));
    return -turn / (2.0 * pi * 2.0 * step);
}

// w tau + arg, reduced to (-pi, pi]: 0 when tau is a phase delay of the response's phase.
double phaseMismatch (double tau, Complex response, double f)
{
    // Delays that differ by a whole number of periods, 1 / f, give the same result, so a mismatch
    // of 0 confirms the delay modulo 1 / f. The response must not be zero.
    return std::arg (std::exp (Complex (0.0, 2.0 * pi * f * tau)) * response / std::abs (response));
}

std::vector<double> design (double attenuation, double tbw)
{
    // The -1 fill marks untouched slots. The check below reads the slot just after the last
    // coefficient, so a design used here must have fewer than 64 coefficients.
    std::vector<double> coefs (64, -1.0);
    const int count = Designer::compute_coefs (coefs.data(), attenuation, tbw);
    EXPECT_EQ (coefs[static_cast<std::size_t> (count)], -1.0) << "nothing written beyond nbr_coefs";
    coefs.resize (static_cast<std::size_t> (count));
    return coefs;
}

TEST (HalfBandDesigner, ReproducesTheReferenceDesigns)
{
    const auto seventy = design (70.0, 0.1);
    const double expected[] = { 0.079866426, 0.283829345, 0.545323651, 0.834411891 };
    ASSERT_EQ (seventy.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (seventy[i], expected[i], 1.0e-9);
    EXPECT_NEAR (Designer::compute_atten_from_order_tbw (4, 0.1), 70.0439, 1.0e-4);

    const auto steep = design (96.0, 0.01);
    ASSERT_EQ (steep.size(), 12u) << "order 25";
    EXPECT_NEAR (steep.front(), 0.036681502, 1.0e-9);
    EXPECT_NEAR (steep.back(), 0.987816371, 1.0e-9);

    // With no coefficients the order is 1 and the attenuation -10 log10 (4 r / (1 + 4 r)), r = sqrt (q):
    // this recovers the transition parameter q of tbw = 0.1.
    const double share = std::pow (10.0, -Designer::compute_atten_from_order_tbw (0, 0.1) / 10.0);
    // Solves share = 4 r / (1 + 4 r) for r. With q = 0.0204, r is 0.1428 and share is 0.3636;
    // 0.3636 / (4 * 0.6364) leads back to 0.1428.
    const double r = share / (4.0 * (1.0 - share));
    EXPECT_NEAR (r * r, 0.0204022714, 1.0e-10);

    // At f = 0 both reported delays equal the sum of 2 (1 - a) / (1 + a) over path 0's sections,
    // here coefficients 0 and 2: 1.70416 + 0.58845 = 2.29262 to the tolerance. Away from zero the
    // two delays part.
    EXPECT_NEAR (Designer::compute_phase_delay (seventy.data(), 4, 0.0, false), 2.29262, 1.0e-5);
    EXPECT_NEAR (Designer::compute_phase_delay (seventy.data(), 4, 0.01, false), 2.29570, 1.0e-5);
    EXPECT_NEAR (Designer::compute_group_delay (seventy.data(), 4, 0.0, false), 2.29262, 1.0e-5);
    EXPECT_NEAR (Designer::compute_group_delay (seventy.data(), 4, 0.01, false), 2.29659, 1.0e-5);
}

TEST (HalfBandDesigner, NeverAsksForFewerThanOneCoefficient)
{
    for (const double attenuation : { 0.01, 0.5, 1.0, 3.0, 10.0 })
        for (const double tbw : { 0.01, 0.1, 0.45 })
        {
            // Without coefficients a transition band of 0.1 already gives about 4.39 dB, so some
            // of these requests would be met by none at all; the count is still held to at least
            // 1.
            EXPECT_GE (Designer::compute_nbr_coefs_from_proto (attenuation, tbw), 1) << attenuation << " dB, " << tbw;
            std::vector<double> coefs (64);
            EXPECT_GE (Designer::compute_coefs (coefs.data(), attenuation, tbw), 1);
        }
    std::vector<double> none;
    EXPECT_DOUBLE_EQ (Designer::compute_phase_delay (none.data(), 0, 0.1, false), 0.5) << "half a sample: the paths' average";
    // The group delay is that of path 0 alone, which without sections is the constant 1 and has no
    // delay; the phase delay above includes path 1's z^-1.
    EXPECT_EQ (Designer::compute_group_delay (none.data(), 0, 0.1, false), 0.0);
}

TEST (HalfBandDesigner, DesignsMeetTheirTargetsWhenEvaluatedAsTwoPathFilters)
{
    struct Target { double attenuation, tbw; };
    for (const Target target : { Target { 30.0, 0.4 }, Target { 40.0, 0.2 }, Target { 70.0, 0.1 }, Target { 96.0, 0.01 },
                               Target { 120.0, 0.05 }, Target { 150.0, 0.02 } })
    {
        SCOPED_TRACE (testing::Message() << target.attenuation << " dB, tbw " << target.tbw);
        const auto coefs = design (target.attenuation, target.tbw);
        const int count = static_cast<int> (coefs.size());
        EXPECT_EQ (count, Designer::compute_nbr_coefs_from_proto (target.attenuation, target.tbw));
        const double designed = Designer::compute_atten_from_order_tbw (count, target.tbw);
        // The count is a whole number, so the attenuation it achieves generally exceeds the
        // request: 70 dB at 0.1 takes four coefficients, which give 70.0439 dB.
        EXPECT_GE (designed, target.attenuation);
        for (std::size_t i = 1; i < coefs.size(); ++i)
            EXPECT_LT (coefs[i - 1], coefs[i]) << "coefficients increase";

        // Stop band: from a quarter of the sample rate plus half the transition band to Nyquist.
        const double stopStart = 0.25 + 0.5 * target.tbw;
        double worst = 0.0;
        // The 401 points include both band edges. The highest ripple can fall at the edge, so
        // leaving out i = 0 could understate the worst case.
        for (int i = 0; i <= 400; ++i)
            worst = std::max (worst, std::abs (filterResponse (coefs, stopStart + (0.5 - stopStart) * i / 400.0)));
        // The requested attenuation is met; the reported one is the equiripple peak's, up to the
        // truncation of its series (a few 1e-4 dB).
        EXPECT_LE (20.0 * std::log10 (worst), -target.attenuation);
        EXPECT_NEAR (20.0 * std::log10 (worst), -designed, 1.0e-3);

        // The pass band ends as far below 0.25 as the stop band starts above it: for a transition
        // band of 0.1 they meet the transition at 0.2 and 0.3.
        const double passEnd = 0.25 - 0.5 * target.tbw;
        for (const double share : { 0.05, 0.3, 0.6, 0.9 })
        {
            const double f = share * passEnd;
            SCOPED_TRACE (testing::Message() << "f = " << f);
            const double phaseDelay = Designer::compute_phase_delay (coefs.data(), count, f, false);
            EXPECT_NEAR (phaseMismatch (phaseDelay, filterResponse (coefs, f), f), 0.0, 1.0e-9);

            // The reported group delay is path 0's; the filter's is the mean of both paths', which
            // differ by the paths' phase mismatch, small in the pass band (a few percent at 30 dB).
            const double groupDelay = Designer::compute_group_delay (coefs.data(), count, f, false);
            // The tolerance is relative and leaves room for the rounding and truncation of the
            // numerical derivative, not for a difference in definition.
            EXPECT_NEAR (groupDelay, groupDelayOf ([&] (double x) { return paths (coefs, x)[0]; }, f), 1.0e-5 * groupDelay);
            EXPECT_NEAR (groupDelay, groupDelayOf ([&] (double x) { return filterResponse (coefs, x); }, f), 0.05 * groupDelay);
        }
    }
}

TEST (HalfBandDesigner, PhaseShifterDelaysAreThoseOfPathZeroWithNegatedSections)
{
    const auto coefs = design (70.0, 0.1);
    for (const double f : { 0.02, 0.1, 0.2, 0.3 })
    {
        SCOPED_TRACE (f);
        const double phaseDelay = Designer::compute_phase_delay (coefs.data(), 4, f, true);
        EXPECT_NEAR (phaseMismatch (phaseDelay, paths (coefs, f, true)[0], f), 0.0, 1.0e-9);
        const double groupDelay = Designer::compute_group_delay (coefs.data(), 4, f, true);
        EXPECT_NEAR (groupDelay, groupDelayOf ([&] (double x) { return paths (coefs, x, true)[0]; }, f), 1.0e-5 * std::abs (groupDelay));
    }
}

using DelayDesign = int (*) (double[], double*, double*, int, double, double, double, double, double, double, double);
using DelayOf = double (*) (const double[], int, double, bool);

// Pairs a search for a delay with the function that measures the same kind of delay. The two
// members must match, or the search would be checked against the wrong quantity.
struct DelayTarget
{
    const char* name;
    // Arguments in order: coefficient array, attenuation and bandwidth outputs, count, wanted
    // delay, frequency, delay tolerance, lowest and highest accepted attenuation, and the two
    // bounding bandwidths.
    DelayDesign designFor;
    DelayOf delayOf;
};

// The delays of the designs at the two bounding bandwidths.
std::pair<double, double> boundDelays (const DelayTarget& target, int count, double f, double tbw1, double tbw2)
{
    std::vector<double> bound (static_cast<std::size_t> (count));
    Designer::compute_coefs_spec_order_tbw (bound.data(), count, tbw1);
    // The delay has to be read here, because the next design overwrites the same array.
    const double delay1 = target.delayOf (bound.data(), count, f, false);
    Designer::compute_coefs_spec_order_tbw (bound.data(), count, tbw2);
    return { delay1, target.delayOf (bound.data(), count, f, false) };
}

const DelayTarget delayTargets[] = {
    { "phase delay", &Designer::compute_coefs_spec_order_pdly, &Designer::compute_phase_delay },
    { "group delay", &Designer::compute_coefs_spec_order_gdly, &Designer::compute_group_delay },
};

TEST (HalfBandDesigner, DelayTargetedDesignFindsTheBandwidthOfTheRequestedDelay)
{
    constexpr int count = 5;
    constexpr double f = 0.02, tbw1 = 0.02, tbw2 = 0.3;
    for (const auto& target : delayTargets)
    {
        SCOPED_TRACE (target.name);
        const auto [delay1, delay2] = boundDelays (target, count, f, tbw1, tbw2);
        // A weighted mean lies strictly between the two bounds whichever is larger, so the request
        // is bracketed; the uneven weights keep it away from the middle.
        const double wanted = 0.3 * delay1 + 0.7 * delay2;

        std::vector<double> coefs (count);
        double attenuation = -1.0, tbw = -1.0;
        ASSERT_EQ (target.designFor (coefs.data(), &attenuation, &tbw, count, wanted, f, 1.0e-6, 0.0, 1000.0, tbw1, tbw2),
                   Designer::ResCode_OK);
        EXPECT_GT (tbw, tbw1);
        EXPECT_LT (tbw, tbw2);
        EXPECT_NEAR (target.delayOf (coefs.data(), count, f, false), wanted, 1.0e-6);
        // The reported attenuation must belong to the reported bandwidth, not to an earlier trial
        // of the search.
        EXPECT_DOUBLE_EQ (attenuation, Designer::compute_atten_from_order_tbw (count, tbw));
        std::vector<double> same (count);
        Designer::compute_coefs_spec_order_tbw (same.data(), count, tbw);
        EXPECT_EQ (coefs, same) << "the array holds the design of the bandwidth reported";

        // Null outputs are allowed.
        EXPECT_EQ (target.designFor (coefs.data(), nullptr, nullptr, count, wanted, f, 1.0e-6, 0.0, 1000.0, tbw1, tbw2),
                   Designer::ResCode_OK);
    }
}

TEST (HalfBandDesigner, DelayTargetedDesignReachesEveryResultCode)
{
    constexpr int count = 5;
    constexpr double f = 0.02, tbw1 = 0.02, tbw2 = 0.3;
    for (const auto& target : delayTargets)
    {
        SCOPED_TRACE (target.name);
        const auto [delay1, delay2] = boundDelays (target, count, f, tbw1, tbw2);
        const double inside = 0.5 * (delay1 + delay2);

        std::vector<double> coefs (count, 0.0);
        double attenuation = -1.0, tbw = -1.0;
        // The bounds themselves are refused, so the bracket is open at both ends; the other two
        // values lie above and below it.
        for (const double outside : { delay1, delay2, 2.0 * std::max (delay1, delay2), 0.0 })
            EXPECT_EQ (target.designFor (coefs.data(), &attenuation, &tbw, count, outside, f, 1.0e-6, 0.0, 1000.0, tbw1, tbw2),
                       Designer::ResCode_NOT_BRACKETED) << outside;
        EXPECT_EQ (coefs, std::vector<double> (count, 0.0)) << "nothing designed without a bracket";

        // The delay is bracketed, so the attenuation limits decide: five coefficients stay below
        // the 500 dB floor here and exceed the 1 dB ceiling in the next call.
        EXPECT_EQ (target.designFor (coefs.data(), &attenuation, &tbw, count, inside, f, 1.0e-6, 500.0, 1000.0, tbw1, tbw2),
                   Designer::ResCode_ATTEN_OUT_OF_RANGE);
        EXPECT_EQ (target.designFor (coefs.data(), &attenuation, &tbw, count, inside, f, 1.0e-6, 0.0, 1.0, tbw1, tbw2),
                   Designer::ResCode_ATTEN_OUT_OF_RANGE);
        // A distance from the wanted delay cannot be as low as -1, so this tolerance is
        // unreachable and the search has to give up by itself.
        EXPECT_EQ (target.designFor (coefs.data(), &attenuation, &tbw, count, inside, f, -1.0, 0.0, 1000.0, tbw1, tbw2),
                   Designer::ResCode_NO_CONVERGENCE);
        EXPECT_EQ (attenuation, -1.0) << "failures report nothing";
        EXPECT_EQ (tbw, -1.0);
        EXPECT_NE (coefs, std::vector<double> (count, 0.0)) << "the last trial stays in the array";

        // Beyond the search's scratch of 256 coefficients: refused, nothing written.
        std::vector<double> large (300, 7.0);
        // The array holds 300 values although 257 are requested, so a stray write would land
        // inside it and show up in the comparison below.
        EXPECT_EQ (target.designFor (large.data(), &attenuation, &tbw, 257, inside, f, 1.0e-6, 0.0, 1000.0, tbw1, tbw2),
                   Designer::ResCode_TOO_MANY_COEFS);
        EXPECT_EQ (large, std::vector<double> (300, 7.0));
        EXPECT_EQ (attenuation, -1.0);
        EXPECT_EQ (tbw, -1.0);
    }
}

TEST (HalfBandDesigner, BandwidthsOutOfRangeEndWithoutHanging)
{
    std::vector<double> coefs (8);
    // Returning at all is half of the check: a negative bandwidth must end the series with
    // non-finite coefficients instead of looping.
    Designer::compute_coefs_spec_order_tbw (coefs.data(), 8, -0.3);
    for (const double c : coefs)
        EXPECT_FALSE (std::isfinite (c));
    EXPECT_GE (Designer::compute_nbr_coefs_from_proto (60.0, -0.3), 1);
}

} // namespace
