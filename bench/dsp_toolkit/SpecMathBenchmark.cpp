// SpecMath against glibc's libm in the same run: per call, over log-spaced sweeps of each function's
// range with both signs. Each function faces libm's function of the precision it computes in (erff,
// erfcf and bessj work in double, so they face erf, erfc and jn). probit, rgamma, rbeta and findroot
// have no libm counterpart: their times are recorded across their ranges.

#include "dsp_toolkit/specmath/SpecMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using icstdsp::SpecMath;

constexpr int sweepSize = 1024;

// Log-spaced magnitudes from lo to hi, alternating signs when `bothSigns`, in a fixed shuffled order
// so branch prediction cannot learn the segment sequence.
template <typename T>
std::vector<T> sweep (double lo, double hi, bool bothSigns = true)
{
    std::vector<T> values (sweepSize);
    for (int i = 0; i < sweepSize; ++i)
    {
        const double magnitude = lo * std::pow (hi / lo, static_cast<double> (i) / (sweepSize - 1));
        values[static_cast<std::size_t> (i)] = static_cast<T> (bothSigns && i % 2 == 1 ? -magnitude : magnitude);
    }
    std::shuffle (values.begin(), values.end(), std::mt19937 (29));
    return values;
}

template <typename T, typename Function>
void runSweep (benchmark::State& state, const std::vector<T>& arguments, Function function)
{
    for (auto _ : state)
    {
        for (const T x : arguments)
            benchmark::DoNotOptimize (function (x));
    }
    const auto calls = static_cast<double> (state.iterations()) * static_cast<double> (arguments.size());
    state.counters["ns/call"] = benchmark::Counter (calls * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Pairs of the toolkit function and its libm reference over the same sweep.
#define SPECMATH_PAIR(name, type, lo, hi, signs, ours, theirs)                                              \
    void BM_SpecMath_##name (benchmark::State& state) { runSweep (state, sweep<type> (lo, hi, signs), [] (type x) { return ours; }); } \
    void BM_Libm_##name (benchmark::State& state) { runSweep (state, sweep<type> (lo, hi, signs), [] (type x) { return theirs; }); } \
    BENCHMARK (BM_SpecMath_##name);                                                                          \
    BENCHMARK (BM_Libm_##name);

SPECMATH_PAIR (erf, double, 1.0e-4, 7.5, true, SpecMath::erf (x), std::erf (x))
SPECMATH_PAIR (erff, float, 1.0e-4, 7.5, true, SpecMath::erff (x), std::erf (static_cast<double> (x)))
SPECMATH_PAIR (erfc, double, 1.0e-4, 26.0, true, SpecMath::erfc (x), std::erfc (x))
SPECMATH_PAIR (erfcf, float, 1.0e-4, 9.0, true, SpecMath::erfcf (x), std::erfc (static_cast<double> (x)))
SPECMATH_PAIR (gammaln, double, 1.0e-4, 1.0e4, true, SpecMath::gammaln (x), [] (double v) { int sign; return ::lgamma_r (v, &sign); }(x))
SPECMATH_PAIR (gammalnf, float, 1.0e-4, 1.0e4, true, SpecMath::gammalnf (x), [] (float v) { int sign; return ::lgammaf_r (v, &sign); }(x))
SPECMATH_PAIR (dbesj0, double, 1.0e-3, 1.0e3, true, SpecMath::dbesj0 (x), ::j0 (x))
SPECMATH_PAIR (dbesj1, double, 1.0e-3, 1.0e3, true, SpecMath::dbesj1 (x), ::j1 (x))
SPECMATH_PAIR (asinh, double, 1.0e-6, 1.0e6, true, SpecMath::asinh (x), std::asinh (x))
SPECMATH_PAIR (asinhf, float, 1.0e-6, 1.0e6, true, SpecMath::asinhf (x), std::asinh (x))
SPECMATH_PAIR (acosh, double, 1.0 + 1.0e-6, 1.0e6, false, SpecMath::acosh (x), std::acosh (x))
SPECMATH_PAIR (acoshf, float, 1.0 + 1.0e-6, 1.0e6, false, SpecMath::acoshf (x), std::acosh (x))
SPECMATH_PAIR (atanh, double, 1.0e-6, 0.999999, true, SpecMath::atanh (x), std::atanh (x))
SPECMATH_PAIR (atanhf, float, 1.0e-6, 0.999999, true, SpecMath::atanhf (x), std::atanh (x))

// bessj against jn, per order.
void BM_SpecMath_bessj (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    runSweep (state, sweep<float> (1.0e-2, 100.0), [n] (float x) { return SpecMath::bessj (x, n); });
}
void BM_Libm_bessj (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    runSweep (state, sweep<float> (1.0e-2, 100.0), [n] (float x) { return ::jn (n, static_cast<double> (x)); });
}
BENCHMARK (BM_SpecMath_bessj)->Arg (2)->Arg (5)->Arg (20);
BENCHMARK (BM_Libm_bessj)->Arg (2)->Arg (5)->Arg (20);

// probit: centre, each tail, and the far tails.
void BM_SpecMath_probit (benchmark::State& state)
{
    const double lo = std::pow (10.0, -static_cast<double> (state.range (0)));
    const double hi = std::pow (10.0, -static_cast<double> (state.range (1)));
    auto p = sweep<float> (lo, hi, false);
    for (std::size_t i = 1; i < p.size(); i += 2)
        p[i] = 1.0f - p[i];
    runSweep (state, p, [] (float v) { return SpecMath::probit (v); });
}
BENCHMARK (BM_SpecMath_probit)->Args ({ 30, 2 })->Args ({ 2, 1 })->Args ({ 1, 0 });

// rgamma for small to large a, x swept over [a/100, 10a + 10]: the series below a + 1, the continued
// fraction above.
void BM_SpecMath_rgamma (benchmark::State& state)
{
    const auto a = static_cast<float> (state.range (0)) * 0.1f;
    runSweep (state, sweep<float> (a * 0.01, a * 10.0 + 10.0, false), [a] (float x) { return SpecMath::rgamma (a, x); });
}
BENCHMARK (BM_SpecMath_rgamma)->Arg (1)->Arg (10)->Arg (100)->Arg (1000)->Arg (10000);

// rbeta for a = b from 0.1 to 1000 over x in (0, 1).
void BM_SpecMath_rbeta (benchmark::State& state)
{
    const auto a = static_cast<float> (state.range (0)) * 0.1f;
    auto x = sweep<float> (1.0e-4, 0.5, false);
    for (std::size_t i = 1; i < x.size(); i += 2)
        x[i] = 1.0f - x[i];
    runSweep (state, x, [a] (float v) { return SpecMath::rbeta (v, a, a * 0.7f); });
}
BENCHMARK (BM_SpecMath_rbeta)->Arg (1)->Arg (10)->Arg (100)->Arg (1000)->Arg (10000);

// findroot on random polynomials (normal coefficients, fixed seed), per polynomial.
template <typename T>
void findRoots (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    std::mt19937 random (4242);
    std::normal_distribution<double> normal;
    std::vector<std::vector<T>> polynomials (64, std::vector<T> (static_cast<std::size_t> (n + 1)));
    for (auto& p : polynomials)
        for (auto& c : p)
            c = static_cast<T> (normal (random));
    std::vector<T> work (static_cast<std::size_t> (n + 1)), r (static_cast<std::size_t> (2 * n));
    int failures = 0;
    for (auto _ : state)
        for (const auto& p : polynomials)
        {
            work = p;
            failures += SpecMath::findroot (work.data(), r.data(), n) < 0 ? 1 : 0;
            benchmark::DoNotOptimize (r.data());
        }
    const auto calls = static_cast<double> (state.iterations()) * static_cast<double> (polynomials.size());
    state.counters["ns/call"] = benchmark::Counter (calls * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failures"] = failures;
}
void BM_SpecMath_findroot_double (benchmark::State& state) { findRoots<double> (state); }
void BM_SpecMath_findroot_float (benchmark::State& state) { findRoots<float> (state); }
BENCHMARK (BM_SpecMath_findroot_double)->Arg (4)->Arg (8)->Arg (16);
BENCHMARK (BM_SpecMath_findroot_float)->Arg (4)->Arg (8)->Arg (16);

} // namespace
