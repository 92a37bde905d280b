// Responses against a plain std::complex<double> evaluation at each point, and the per-call times of
// the design functions (design time, no goal): eqzbiquad, stoz of order 8, the half-band designer's
// compute_coefs and its delay-targeted search.
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/hiir/PolyphaseIir2Designer.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using icstdsp::SpecMath;
using Complex = std::complex<double>;

// Serves as the grid size, the output vector length and the items counted per iteration, so the
// reported item rate is response points per second.
constexpr int responsePoints = 4096;

// An 8th-order low-pass: four Butterworth biquads multiplied out.
struct EighthOrder
{
    // Both polynomials start as the constant 1, the identity for multiply, and each section adds
    // two coefficients: 1, 3, 5, 7, then 9. That final length has to agree with the order 8 passed
    // to freqz and gdelz.
    EighthOrder()
    {
        a = { 1.0 };
        b = { 1.0 };
        float fc[4], q[4];
        SpecMath::fqbutter (fc, q, 8);
        for (int i = 0; i < 4; ++i)
        {
            double sa[3], sb[3];
            // Only the Q values from fqbutter vary between sections; the corner is the same 0.1f
            // for all four, as the sections of a Butterworth low-pass share one corner.
            SpecMath::eqzbiquad (sa, sb, 0.1f, q[i], 0, 0.0f);
            a = multiply (a, sa);
            b = multiply (b, sb);
        }
        // The grid is in cycles per sample, starts at 0 and stops short of 0.5: the last point is
        // 0.5 * 4095 / 4096, about 0.49988.
        for (int i = 0; i < responsePoints; ++i)
            f.push_back (0.5f * static_cast<float> (i) / responsePoints);
    }
    // Convolves p with a section that must point to three coefficients. Both are in ascending
    // powers, and so is the result: {1, 2} times {1, 3, 5} gives {1, 5, 11, 10}. It is static so
    // that the analog design below can use it without building a filter.
    static std::vector<double> multiply (const std::vector<double>& p, const double* section)
    {
        std::vector<double> r (p.size() + 2, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                r[i + k] += p[i] * section[k];
        return r;
    }
    // Index k holds the coefficient of z^-k; a is the denominator and b the numerator.
    std::vector<double> a, b;
    std::vector<float> f;
};

// Evaluates c[0] + c[1] z + c[2] z^2 and so on from the highest power down, so c must not be
// empty. For {1, 2, 3} at z = 2 the value goes 3, 8, 17.
Complex horner (const std::vector<double>& c, Complex z)
{
    Complex value = c.back();
    // The test compares before it decrements, so the unsigned index reaches 0 in the body and the
    // loop then ends.
    for (std::size_t k = c.size() - 1; k-- > 0;)
        value = value * z + c[k];
    return value;
}

void BM_Freqz_Toolkit (benchmark::State& state)
{
    // Built ahead of the timed loop, so only the response evaluation is measured.
    EighthOrder filter;
    std::vector<float> magnitude (responsePoints), phase (responsePoints);
    for (auto _ : state)
    {
        BlkDsp::freqz (magnitude.data(), phase.data(), filter.f.data(), responsePoints, filter.a.data(), 8, filter.b.data(), 8);
        benchmark::DoNotOptimize (phase.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * responsePoints);
}

void BM_Freqz_StdComplexDouble (benchmark::State& state)
{
    EighthOrder filter;
    std::vector<float> magnitude (responsePoints), phase (responsePoints);
    for (auto _ : state)
    {
        for (int i = 0; i < responsePoints; ++i)
        {
            // This z is the one-sample delay e^(-j 2 pi f), which is why horner can take the
            // coefficients in ascending order. At f = 0.25 it is -j.
            const Complex z = std::polar (1.0, -2.0 * M_PI * filter.f[static_cast<std::size_t> (i)]);
            const Complex h = horner (filter.b, z) / horner (filter.a, z);
            magnitude[static_cast<std::size_t> (i)] = static_cast<float> (std::abs (h));
            phase[static_cast<std::size_t> (i)] = static_cast<float> (std::arg (h));
        }
        benchmark::DoNotOptimize (phase.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * responsePoints);
}

void BM_Gdelz_Toolkit (benchmark::State& state)
{
    EighthOrder filter;
    std::vector<float> delay (responsePoints);
    for (auto _ : state)
    {
        BlkDsp::gdelz (delay.data(), filter.f.data(), responsePoints, filter.a.data(), 8, filter.b.data(), 8);
        benchmark::DoNotOptimize (delay.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * responsePoints);
}

void BM_Gdelz_StdComplexDouble (benchmark::State& state)
{
    EighthOrder filter;
    // Weighting each coefficient by its index gives the derivative needed for group delay: a
    // polynomial P contributes Re (ramped P / P) samples. A pure delay b = {0, 1} has the ramp {0,
    // 1}, so the ratio is 1 sample.
    std::vector<double> rampedA (filter.a.size()), rampedB (filter.b.size());
    // One loop bound serves both vectors because a and b have equal length.
    for (std::size_t k = 0; k < rampedA.size(); ++k)
    {
        rampedA[k] = static_cast<double> (k) * filter.a[k];
        rampedB[k] = static_cast<double> (k) * filter.b[k];
    }
    std::vector<float> delay (responsePoints);
    for (auto _ : state)
    {
        for (int i = 0; i < responsePoints; ++i)
        {
            const Complex z = std::polar (1.0, -2.0 * M_PI * filter.f[static_cast<std::size_t> (i)]);
            // The total delay is the numerator's share minus the denominator's, as the phase of a
            // quotient is the difference of the phases.
            delay[static_cast<std::size_t> (i)] = static_cast<float> (std::real (horner (rampedB, z) / horner (filter.b, z))
                                                                      - std::real (horner (rampedA, z) / horner (filter.a, z)));
        }
        benchmark::DoNotOptimize (delay.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * responsePoints);
}

void BM_Design_Eqzbiquad (benchmark::State& state)
{
    double a[3], b[3];
    float fc = 0.1f;
    for (auto _ : state)
    {
        SpecMath::eqzbiquad (a, b, fc, 0.7f, 6, 3.0f);
        benchmark::DoNotOptimize (a);
        benchmark::DoNotOptimize (b);
        // Makes the compiler assume fc may have changed, so the design cannot be computed once and
        // reused for later iterations.
        benchmark::DoNotOptimize (fc);
    }
}

void BM_Design_StozOrder8 (benchmark::State& state)
{
    // An analog 8th-order Butterworth low-pass at 1 kHz, multiplied out in ascending powers of s.
    std::vector<double> denominator { 1.0 };
    float fc[4], q[4];
    SpecMath::fqbutter (fc, q, 8);
    SpecMath::fqlowpass (fc, 1000.0f, 4, 48000.0f);
    for (int i = 0; i < 4; ++i)
    {
        const double w = 2.0 * M_PI * fc[i];
        // The denominator section is s^2 + (w / Q) s + w^2, stored from the constant term up, with
        // w in radians per second.
        const double section[3] = { w * w, w / q[i], 1.0 };
        denominator = EighthOrder::multiply (denominator, section);
    }
    // The coefficients are narrowed to float. With all corners at 1 kHz the constant term is w^8,
    // about 2.4e30, which fits; at 11 kHz it would exceed the float range.
    std::vector<float> as (denominator.begin(), denominator.end()), bs (9, 0.0f);
    // Equal constant terms give a gain of 1 at s = 0, and the zero higher terms leave an all-pole
    // low-pass.
    bs[0] = as[0];
    std::array<double, 9> az {}, bz {};
    for (auto _ : state)
    {
        SpecMath::stoz (az.data(), bz.data(), as.data(), bs.data(), 8, 48000.0f);
        benchmark::DoNotOptimize (az.data());
        benchmark::DoNotOptimize (bz.data());
        benchmark::ClobberMemory();
    }
}

void BM_Design_HalfBandComputeCoefs (benchmark::State& state)
{
    // The coefficient count follows from the attenuation and transition width, so a steeper design
    // must still fit these 64 entries.
    std::array<double, 64> coefs {};
    double attenuation = static_cast<double> (state.range (0));
    for (auto _ : state)
    {
        const int count = hiir::PolyphaseIir2Designer::compute_coefs (coefs.data(), attenuation, 0.05);
        benchmark::DoNotOptimize (count);
        benchmark::DoNotOptimize (attenuation);
        benchmark::ClobberMemory();
    }
}

void BM_Design_HalfBandPhaseDelaySearch (benchmark::State& state)
{
    std::array<double, 8> coefs {};
    double attenuation = 0.0, tbw = 0.0;
    for (auto _ : state)
    {
        const int result = hiir::PolyphaseIir2Designer::compute_coefs_spec_order_pdly (
            coefs.data(), &attenuation, &tbw, 8, 5.0, 0.05, 1.0e-9, 0.0, 1000.0, 0.01, 0.45);
        // A failed search marks the run as an error and ends the loop, so its time is not reported
        // as a valid design time.
        if (result != hiir::PolyphaseIir2Designer::ResCode_OK)
            state.SkipWithError ("the search found no design");
        benchmark::DoNotOptimize (result);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK (BM_Freqz_Toolkit);
BENCHMARK (BM_Freqz_StdComplexDouble);
BENCHMARK (BM_Gdelz_Toolkit);
BENCHMARK (BM_Gdelz_StdComplexDouble);
BENCHMARK (BM_Design_Eqzbiquad);
BENCHMARK (BM_Design_StozOrder8);
BENCHMARK (BM_Design_HalfBandComputeCoefs)->Arg (70)->Arg (140);
BENCHMARK (BM_Design_HalfBandPhaseDelaySearch);
