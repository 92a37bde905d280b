// The toolkit's statistics against their references in the same run: plain scalar loops
// accumulating in double, std::nth_element on a copy, and ranking with std::sort. Names read
// <operation>/<implementation>/<size>; compare the rows of one operation and size.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

// Fills two correlated float arrays once per benchmark run and hands them to one statistic over
// and over. runStatistic owns the arrays, the timed loop and the item count, while each BM_
// function supplies only a lambda with the common signature (x, y, n). The same arrays go into
// every iteration, so a reference that has to reorder its input works on a copy. The registrations
// at the end give both rows of a pair the same size, which keeps them comparable.
struct Samples
{
    explicit Samples (int n) : x (static_cast<std::size_t> (n)), y (x.size())
    {
        // The fixed seed makes the rows of one operation and size work on the same values.
        std::mt19937 generator (4321);
        std::normal_distribution<float> values (1.0f, 2.0f);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            x[i] = values (generator);
            // Half of x plus independent noise keeps the correlation well away from 0 and 1. With
            // a standard deviation of 2 for x and for the noise, the covariance is about 0.5 * 4 =
            // 2, the variance of y about 5, and the correlation about 2 / sqrt (4 * 5) = 0.45.
            y[i] = 0.5f * x[i] + values (generator);
        }
    }
    // The order matters: y is sized from x.size() in the constructor, so x must be declared first.
    std::vector<float> x, y;
};

template <typename Statistic>
void runStatistic (benchmark::State& state, Statistic&& statistic)
{
    const auto n = static_cast<int> (state.range (0));
    Samples samples (n);
    for (auto _ : state)
    {
        // Only this call and the DoNotOptimize after it are in the timed loop. Without the latter
        // the compiler could drop a result nobody reads.
        auto value = statistic (samples.x.data(), samples.y.data(), n);
        benchmark::DoNotOptimize (value);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

// Plain loops as a user would write them, accumulating in double.
double plainMean (const float* x, int n)
{
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += x[i];
    return total / n;
}

double plainVar (const float* x, int n)
{
    const double m = plainMean (x, n);
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += (x[i] - m) * (x[i] - m);
    // Needs n of at least 2. The divisor differs from plainCov's: for the values 0 and 2 the
    // squares sum to 2, giving 2 / 1 = 2 here, while plainCov of the same array with itself gives
    // 2 / 2 = 1.
    return total / (n - 1);
}

double plainCov (const float* x, const float* y, int n)
{
    const double mx = plainMean (x, n), my = plainMean (y, n);
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += (x[i] - mx) * (y[i] - my);
    return total / n;
}

double plainPearson (const float* x, const float* y, int n)
{
    const double mx = plainMean (x, n), my = plainMean (y, n);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double dx = x[i] - mx, dy = y[i] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // The three sums share the same missing divisor, so it cancels and none is applied. A constant
    // input makes sxx or syy zero and the result NaN.
    return sxy / std::sqrt (sxx * syy);
}

float nthOfCopy (const float* x, int n, int k)
{
    std::vector<float> copy (x, x + n);
    // Puts the k-th smallest value (counted from 0) at position k without sorting the rest, so k
    // must be below n. The reordering stays in the copy.
    std::nth_element (copy.begin(), copy.begin() + k, copy.end());
    return copy[static_cast<std::size_t> (k)];
}

// Ranks by sorting (value, index) pairs with std::sort.
std::vector<int> ranksBySort (const float* v, int n)
{
    std::vector<std::pair<float, int>> pairs (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        pairs[static_cast<std::size_t> (i)] = { v[i], i };
    // Pairs compare by value and then by index, so equal values get distinct ranks in input order.
    std::sort (pairs.begin(), pairs.end());
    std::vector<int> rank (static_cast<std::size_t> (n));
    // Inverts the sorted order: { 3, 1, 2 } sorts to indices 1, 2, 0, which gives the ranks { 2,
    // 0, 1 }.
    for (int r = 0; r < n; ++r)
        rank[static_cast<std::size_t> (pairs[static_cast<std::size_t> (r)].second)] = r;
    return rank;
}

double spearmanBySort (const float* x, const float* y, int n)
{
    const auto rx = ranksBySort (x, n), ry = ranksBySort (y, n);
    double squares = 0.0;
    for (std::size_t i = 0; i < rx.size(); ++i)
    {
        // The difference is held in double before squaring, since 99999 squared would not fit a
        // 32-bit int.
        const double d = rx[i] - ry[i];
        squares += d * d;
    }
    // The closed form requires distinct ranks, which ranksBySort guarantees. For three values in
    // opposite order the differences are -2, 0 and 2, so the result is 1 - 6 * 8 / 24 = -1. The
    // cast comes first so that n * n is computed in double.
    return 1.0 - 6.0 * squares / ((static_cast<double> (n) * n - 1.0) * n);
}

void BM_Mean_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return BlkDsp::mean (x, n); }); }
void BM_Mean_PlainDouble (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return plainMean (x, n); }); }
void BM_Var_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return BlkDsp::var (x, n); }); }
void BM_Var_PlainDouble (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return plainVar (x, n); }); }
void BM_Cov_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float* y, int n) { return BlkDsp::cov (x, y, n); }); }
void BM_Cov_PlainDouble (benchmark::State& s) { runStatistic (s, [] (float* x, float* y, int n) { return plainCov (x, y, n); }); }
void BM_Cpears_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float* y, int n) { return BlkDsp::cpears (x, y, n); }); }
void BM_Cpears_PlainDouble (benchmark::State& s) { runStatistic (s, [] (float* x, float* y, int n) { return plainPearson (x, y, n); }); }

void BM_Median_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return BlkDsp::median (x, n); }); }
// For an even n this is the upper of the two middle values: index 50000 of 0 to 99999.
void BM_Median_NthElementCopy (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return nthOfCopy (x, n, n / 2); }); }
void BM_Quantile_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return BlkDsp::quantile (x, 0.9f, n); }); }
// Integer arithmetic gives index 90000 for n = 100000, with no rounding of 0.9 involved.
void BM_Quantile_NthElementCopy (benchmark::State& s) { runStatistic (s, [] (float* x, float*, int n) { return nthOfCopy (x, n, (9 * n) / 10); }); }
void BM_Cspear_Toolkit (benchmark::State& s) { runStatistic (s, [] (float* x, float* y, int n) { return BlkDsp::cspear (x, y, n); }); }
void BM_Cspear_StdSortRanks (benchmark::State& s) { runStatistic (s, [] (float* x, float* y, int n) { return spearmanBySort (x, y, n); }); }

} // namespace

BENCHMARK (BM_Mean_Toolkit)->Arg (65536);
BENCHMARK (BM_Mean_PlainDouble)->Arg (65536);
BENCHMARK (BM_Var_Toolkit)->Arg (65536);
BENCHMARK (BM_Var_PlainDouble)->Arg (65536);
BENCHMARK (BM_Cov_Toolkit)->Arg (65536);
BENCHMARK (BM_Cov_PlainDouble)->Arg (65536);
BENCHMARK (BM_Cpears_Toolkit)->Arg (65536);
BENCHMARK (BM_Cpears_PlainDouble)->Arg (65536);
BENCHMARK (BM_Median_Toolkit)->Arg (100000);
BENCHMARK (BM_Median_NthElementCopy)->Arg (100000);
BENCHMARK (BM_Quantile_Toolkit)->Arg (100000);
BENCHMARK (BM_Quantile_NthElementCopy)->Arg (100000);
BENCHMARK (BM_Cspear_Toolkit)->Arg (100000);
BENCHMARK (BM_Cspear_StdSortRanks)->Arg (100000);
