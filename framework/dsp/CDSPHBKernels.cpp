/*
 * Fits half-band filter weights with a Remez exchange and serves them from a table. design()
 * alternates between solveExchange(), which computes the free weights for m + 1 frequencies, and a
 * scan of the error on a dense grid, which picks the frequencies for the next round. get() runs
 * design() for both kinds and all indices on its first call and later only looks up the result.
 * getTapCount() supplies the kernel sizes for that table.
 */
#include "framework/dsp/CDSPHBKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace r8b
{

namespace
{
// Entries must stay within 1 .. maxTaps, because Kernel::taps and the work array in design() have
// that fixed size.
constexpr int normalTaps[CDSPHBKernels::indexCount] = { 11, 6, 5, 4, 3, 3, 2 };
constexpr int thirdBandTaps[CDSPHBKernels::indexCount] = { 8, 5, 4, 3, 3, 3, 2 };

// Tap j sits 2j + 1 samples from the centre, hence the odd multiples of w. At w = 0 this is the
// plain sum of the weights.
double weightedSum (const double* taps, int n, double w) noexcept
{
    double sum = 0.0;

    for (int j = 0; j < n; ++j)
        sum += taps[j] * std::cos ((2 * j + 1) * w);

    return sum;
}

/** Solves the (m + 1) x (m + 1) system of the exchange step in long double with partial pivoting: the m
    free weights and the ripple that make the error alternate over the m + 1 points. */
bool solveExchange (const std::vector<double>& points, int n, const std::vector<int>& freeTaps, double* taps,
                    double& ripple)
{
    const auto m = static_cast<int> (freeTaps.size());
    const auto size = m + 1;
    // Augmented matrix with one row per frequency: columns 0 to m - 1 hold the free weights,
    // column m the ripple, column m + 1 the right side. Three free taps give 4 x 5 entries.
    std::vector<long double> matrix (static_cast<std::size_t> (size * (size + 1)));
    auto at = [&] (int r, int c) -> long double& { return matrix[static_cast<std::size_t> (r * (size + 1) + c)]; };
    std::vector<bool> isFree (static_cast<std::size_t> (n), false);

    for (auto j : freeTaps)
        isFree[static_cast<std::size_t> (j)] = true;

    for (int r = 0; r < size; ++r)
    {
        const auto w = static_cast<long double> (points[static_cast<std::size_t> (r)]);
        // The share of the fixed taps moves to the right side, so the solver sees only the free
        // ones.
        auto target = 0.5L;

        for (int j = 0; j < n; ++j)
            if (! isFree[static_cast<std::size_t> (j)])
                target -= static_cast<long double> (taps[j]) * std::cos (static_cast<long double> (2 * j + 1) * w);

        for (int c = 0; c < m; ++c)
            at (r, c) = std::cos (static_cast<long double> (2 * freeTaps[static_cast<std::size_t> (c)] + 1) * w);

        // The alternating sign forces the error to flip from one point to the next while its
        // magnitude stays equal.
        at (r, m) = (r % 2 == 0) ? 1.0L : -1.0L;
        at (r, size) = target;
    }

    for (int c = 0; c < size; ++c)
    {
        int pivot = c;

        for (int r = c + 1; r < size; ++r)
            if (std::fabs (at (r, c)) > std::fabs (at (pivot, c)))
                pivot = r;

        // Nothing has been written to taps yet, so after a failure the caller still holds the
        // weights of its previous round.
        if (at (pivot, c) == 0.0L)
            return false;

        for (int k = 0; k <= size; ++k)
            std::swap (at (c, k), at (pivot, k));

        // Clearing the column above as well as below the pivot leaves a diagonal matrix, so no
        // back substitution is needed and each unknown is a single division.
        for (int r = 0; r < size; ++r)
        {
            if (r == c)
                continue;

            const auto factor = at (r, c) / at (c, c);

            for (int k = c; k <= size; ++k)
                at (r, k) -= factor * at (c, k);
        }
    }

    for (int c = 0; c < m; ++c)
        taps[freeTaps[static_cast<std::size_t> (c)]] = static_cast<double> (at (c, size) / at (c, c));

    // The solved ripple can have either sign, depending on which way the first point deviates;
    // design() compares magnitudes.
    ripple = static_cast<double> (std::fabs (at (m, size) / at (m, m)));
    return true;
}
} // namespace

CDSPHBKernels::Kernel CDSPHBKernels::design (int n, double edge, std::initializer_list<GivenTap> given)
{
    Kernel kernel;
    kernel.tapCount = n;
    kernel.passBandEdge = edge;

    double taps[maxTaps] {};
    std::vector<int> freeTaps;

    for (int j = 0; j < n; ++j)
    {
        // A given index outside 0 .. n - 1 matches no tap and has no effect; of two entries with
        // the same index the first wins.
        const auto fixed = std::find_if (given.begin(), given.end(), [j] (const GivenTap& tap) { return tap.index == j; });

        if (fixed != given.end())
            taps[j] = fixed->value;
        else
            freeTaps.push_back (j);
    }

    const auto m = static_cast<int> (freeTaps.size());

    // The grid grows with the tap count because longer kernels have more ripples: 11 taps give
    // 4400 intervals, with both 0 and the band edge included.
    const int gridSize = 400 * n;
    std::vector<double> grid (static_cast<std::size_t> (gridSize) + 1);

    for (int i = 0; i <= gridSize; ++i)
        grid[static_cast<std::size_t> (i)] = edge * i / gridSize;

    // Start from Chebyshev-spaced points, the usual first guess of the extremals.
    std::vector<double> points (static_cast<std::size_t> (m) + 1);

    // For m = 2 the points are 0, edge / 2 and edge. The max() avoids a division by zero when no
    // tap is free.
    for (int k = 0; k <= m; ++k)
        points[static_cast<std::size_t> (k)] = edge * 0.5 * (1.0 - std::cos (M_PI * k / std::max (m, 1)));

    double ripple = 0.0;

    // With all taps given there is nothing to solve, and only the ripple measurement below runs.
    for (int iteration = 0; m > 0 && iteration < 60; ++iteration)
    {
        if (! solveExchange (points, n, freeTaps, taps, ripple))
            break;

        std::vector<double> error (grid.size());

        for (std::size_t i = 0; i < grid.size(); ++i)
            error[i] = weightedSum (taps, n, grid[i]) - 0.5;

        // Local extrema of the error, then the alternating subset with the largest magnitudes.
        std::vector<std::size_t> extrema;

        for (std::size_t i = 0; i < grid.size(); ++i)
        {
            // Outside neighbours count as -1, so both ends of the band can qualify as extrema.
            const auto left = i == 0 ? -1.0 : std::fabs (error[i - 1]);
            const auto right = i + 1 == grid.size() ? -1.0 : std::fabs (error[i + 1]);

            if (std::fabs (error[i]) >= left && std::fabs (error[i]) >= right)
                extrema.push_back (i);
        }

        std::vector<std::size_t> alternating;

        for (auto i : extrema)
        {
            // Neighbouring extrema of equal sign collapse into the larger one, which also merges
            // the two points of a flat top.
            if (! alternating.empty() && (error[i] > 0) == (error[alternating.back()] > 0))
            {
                if (std::fabs (error[i]) > std::fabs (error[alternating.back()]))
                    alternating.back() = i;
            }
            else
            {
                alternating.push_back (i);
            }
        }

        // Removing from an end keeps the signs alternating; removing from the middle would leave
        // two equal signs side by side.
        while (alternating.size() > points.size())
        {
            // Drop the smaller end.
            if (std::fabs (error[alternating.front()]) < std::fabs (error[alternating.back()]))
                alternating.erase (alternating.begin());
            else
                alternating.pop_back();
        }

        double largest = 0.0;

        for (auto e : error)
            largest = std::max (largest, std::fabs (e));

        // Too few alternations cannot fill the next system, so the weights just solved are kept.
        if (alternating.size() < points.size())
            break;

        for (std::size_t k = 0; k < points.size(); ++k)
            points[k] = grid[alternating[k]];

        // The fit is optimal once no grid point deviates more than the solved points do; one
        // millionth of the ripple is close enough.
        if (largest - ripple <= 1.0e-6 * ripple)
            break;
    }

    // Measured afresh from the final weights, since the loop may have been skipped or left early.
    double largest = 0.0;

    for (int i = 0; i <= gridSize; ++i)
        largest = std::max (largest, std::fabs (weightedSum (taps, n, grid[static_cast<std::size_t> (i)]) - 0.5));

    std::copy (taps, taps + n, kernel.taps);
    kernel.ripple = largest;
    return kernel;
}

int CDSPHBKernels::getTapCount (int steepnessIndex, bool thirdBand) noexcept
{
    const auto index = std::clamp (steepnessIndex, 0, indexCount - 1);
    return thirdBand ? thirdBandTaps[index] : normalTaps[index];
}

const CDSPHBKernels::Kernel& CDSPHBKernels::get (int steepnessIndex, bool thirdBand)
{
    using Table = std::array<Kernel, 2 * indexCount>;

    // Function-local static: designed once, thread-safe initialisation.
    static const Table table = []
    {
        Table t;

        for (int kind = 0; kind < 2; ++kind)
            for (int i = 0; i < indexCount; ++i)
            {
                // Each index halves the edge: pi / 4 for the normal kind at index 0, pi / 8 at
                // index 1. The third-band kind starts at pi / 6.
                const auto edge = M_PI * (kind == 0 ? 0.5 : 1.0 / 3.0) / static_cast<double> (1 << (i + 1));
                const auto count = getTapCount (i, kind == 1);
                auto& kernel = t[static_cast<std::size_t> (kind * indexCount + i)];

                // Four of the 11 taps are given here, so the exchange fits the other seven over
                // eight points.
                if (i == 0 && kind == 0)
                    kernel = design (count, edge, { { 0, 0.6266716770694815 }, { 1, -0.1840715334263588 },
                                                    { 2, 0.08552999561083605 }, { 10, 2.3667022010173616e-06 } });
                else if (i == 0)
                    kernel = design (count, edge, { { 0, 0.6198061094777505 }, { 1, -0.16654070578314714 } });
                else if (i == indexCount - 1 && kind == 0)
                    kernel = design (count, edge, { { 0, 0.5625070592247968 }, { 1, -0.0625070597563784 } });
                else if (i == indexCount - 1)
                    kernel = design (count, edge, { { 0, 0.5625031374494346 }, { 1, -0.06250313755443535 } });
                else
                    kernel = design (count, edge);
            }

        return t;
    }();

    const auto index = std::clamp (steepnessIndex, 0, indexCount - 1);
    // Normal kernels fill entries 0 to 6 and third-band ones 7 to 13, so third-band index 2 is
    // entry 9.
    return table[static_cast<std::size_t> ((thirdBand ? indexCount : 0) + index)];
}

} // namespace r8b
