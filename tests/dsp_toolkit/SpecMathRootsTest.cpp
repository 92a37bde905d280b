#include "dsp_toolkit/specmath/SpecMath.h"

#include "support/ReferenceData.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

using icstdsp::SpecMath;
using Roots = std::vector<std::complex<double>>;

const tovren_test::ReferenceFile& rootCases()
{
    static const tovren_test::ReferenceFile file ("specmath_roots.txt");
    return file;
}

template <typename T>
Roots asComplex (const std::vector<T>& pairs, int count)
{
    Roots result;
    for (int k = 0; k < count; ++k)
        result.emplace_back (pairs[static_cast<std::size_t> (2 * k)], pairs[static_cast<std::size_t> (2 * k + 1)]);
    return result;
}

// Condition number of a simple root z of p: how much a relative change of the coefficients moves
// z, relative to |z|.
double conditionOf (const std::vector<double>& p, std::complex<double> z)
{
    double size = 0.0;
    std::complex<double> slope = 0.0;
    for (std::size_t k = p.size(); k-- > 0;)
    {
        size += std::abs (p[k]) * std::pow (std::abs (z), static_cast<double> (k));
        if (k > 0)
            slope += static_cast<double> (k) * p[k] * std::pow (z, static_cast<double> (k - 1));
    }
    return size / std::max (std::abs (z) * std::abs (slope), std::numeric_limits<double>::min());
}

// Multiset comparison: each expected root claims the nearest found root not yet claimed. A simple
// root may move by the solver's tolerance times its condition number; a root of multiplicity k by
// the k-th root of the tolerance.
void expectSameRoots (const Roots& found, const Roots& expected, const std::vector<double>& p, double tolerance, int multiplicity)
{
    ASSERT_EQ (found.size(), expected.size());
    std::vector<bool> claimed (found.size(), false);
    for (const auto& root : expected)
    {
        std::size_t best = found.size();
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < found.size(); ++i)
            if (! claimed[i] && std::abs (found[i] - root) < bestDistance)
            {
                best = i;
                bestDistance = std::abs (found[i] - root);
            }
        ASSERT_LT (best, found.size());
        claimed[best] = true;
        const double allowed = multiplicity == 1 ? tolerance * std::max (1.0, conditionOf (p, root))
                                                 : 10.0 * std::pow (tolerance, 1.0 / multiplicity);
        EXPECT_LE (bestDistance, allowed * std::max (1.0, std::abs (root))) << "root " << root << " found as " << found[best];
    }
}

template <typename T>
void expectConjugatePairsAdjacent (const Roots& found)
{
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].imag() != 0.0)
        {
            ASSERT_LT (i + 1, found.size());
            EXPECT_EQ (found[i + 1], std::conj (found[i]));
            ++i;
        }
}

TEST (SpecMathRoots, AllThreeSolversFindNumpysRootsAsMultisets)
{
    // The solvers accept a root once a relative step of H (which starts at 6e-14 resp. 1.2e-7 and
    // grows by sqrt(2) per iteration) changes P more than P's size: the backward error is about H.
    const double doubleTolerance = 1.0e-10;
    const double floatTolerance = 1.0e-4;
    // Case 18 (degree 19): the search from 0 finds the root -2.496 fourth, and deflating a float
    // polynomial from the top by a root that large carries errors of about 1e-2 into every later root.
    // This is the float solver's limit (it deflates without polishing); the double solver meets 1e-10.
    const int earlyLargeRootCase = 18;
    int cases = 0;
    for (int i = 0; rootCases().has ("roots_p_" + std::to_string (i)); ++i, ++cases)
    {
        const auto& p = rootCases().get ("roots_p_" + std::to_string (i));
        const auto expected = asComplex (rootCases().get ("roots_" + std::to_string (i)),
                                         static_cast<int> (rootCases().get ("roots_" + std::to_string (i)).size() / 2));
        const int multiplicity = static_cast<int> (rootCases().get ("roots_multiplicity_" + std::to_string (i))[0]);
        const int n = static_cast<int> (p.size()) - 1;
        const int count = static_cast<int> (expected.size());
        SCOPED_TRACE (testing::Message() << "case " << i << ", degree " << n);

        // The double solver, directly.
        std::vector<double> work (p);
        std::vector<double> doubleRoots (static_cast<std::size_t> (2 * n), 0.0);
        ASSERT_EQ (SpecMath::findroot (work.data(), doubleRoots.data(), n), count);
        expectSameRoots (asComplex (doubleRoots, count), expected, p, doubleTolerance, multiplicity);
        expectConjugatePairsAdjacent<double> (asComplex (doubleRoots, count));

        // The double-input roots: float pairs, 2n returned, unfilled pairs cleared.
        std::vector<float> fromDouble (static_cast<std::size_t> (2 * n), 99.0f);
        EXPECT_EQ (SpecMath::roots (p.data(), fromDouble.data(), n), 2 * n);
        expectSameRoots (asComplex (fromDouble, count), expected, p, 1.0e-6, multiplicity); // rounded to float
        for (std::size_t k = static_cast<std::size_t> (2 * count); k < fromDouble.size(); ++k)
            EXPECT_EQ (fromDouble[k], 0.0f);

        // The float solver through roots, which leaves p alone. Float coefficients move the roots
        // by their own condition, so the comparison is with the float polynomial's exact roots:
        // the double solver's answer on the same rounded coefficients.
        const std::vector<float> pf (p.begin(), p.end());
        const auto pfCopy = pf;
        std::vector<float> floatRoots (static_cast<std::size_t> (2 * n), 0.0f);
        ASSERT_EQ (SpecMath::roots (pf.data(), floatRoots.data(), n), count);
        EXPECT_EQ (pf, pfCopy);
        const std::vector<double> rounded (pf.begin(), pf.end());
        auto roundedWork = rounded;
        std::vector<double> roundedRoots (static_cast<std::size_t> (2 * n), 0.0);
        ASSERT_EQ (SpecMath::findroot (roundedWork.data(), roundedRoots.data(), n), count);
        expectSameRoots (asComplex (floatRoots, count), asComplex (roundedRoots, count), rounded, i == earlyLargeRootCase ? 2.0e-2 : floatTolerance, multiplicity);
    }
    EXPECT_GE (cases, 28);
}

TEST (SpecMathRoots, SmallPolynomialsGiveRootsInTheirOrder)
{
    struct Case
    {
        const char* what;
        std::vector<double> p;
        int result;
        std::vector<double> roots;
    };
    const Case cases[] {
        { "(x-1)(x-2)(x-3): 1 by search, then 3 and 2 from the quadratic", { -6, 11, -6, 1 }, 3, { 1, 0, 3, 0, 2, 0 } },
        { "x^3 - 2x^2: two roots at the origin first", { 0, 0, -2, 1 }, 3, { 0, 0, 0, 0, 2, 0 } },
        { "two zero leading coefficients", { 1, 1, 0, 0 }, 1, { -1, 0 } },
        { "x^2 + 1: negative imaginary part first", { 1, 0, 1 }, 2, { 0, -1, 0, 1 } },
        { "all zero", { 0, 0, 0 }, 0, {} },
        { "degree 0", { 5 }, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int n = static_cast<int> (c.p.size()) - 1;
        std::vector<double> p = c.p;
        std::vector<double> r (static_cast<std::size_t> (std::max (2 * n, 1)), 42.0);
        ASSERT_EQ (SpecMath::findroot (p.data(), r.data(), n), c.result);
        for (std::size_t k = 0; k < c.roots.size(); ++k)
            EXPECT_NEAR (r[k], c.roots[k], 1.0e-12) << "entry " << k;
        for (std::size_t k = c.roots.size(); k < r.size(); ++k)
            EXPECT_EQ (r[k], 42.0) << "nothing written beyond the roots";

        std::vector<float> pf (c.p.begin(), c.p.end());
        std::vector<float> rf (r.size(), 42.0f);
        ASSERT_EQ (SpecMath::findroot (pf.data(), rf.data(), n), c.result);
        for (std::size_t k = 0; k < c.roots.size(); ++k)
            EXPECT_NEAR (rf[k], c.roots[k], 2.0e-6) << "entry " << k;
    }
    // x^3 - 1: P' = P'' = 0 at 0, so the first root depends on the random restart; the pair comes
    // as two consecutive entries with opposite imaginary parts.
    std::vector<double> cube { -1, 0, 0, 1 }, found (6);
    ASSERT_EQ (SpecMath::findroot (cube.data(), found.data(), 3), 3);
    expectSameRoots (asComplex (found, 3), { 1.0, { -0.5, 0.8660254037844386 }, { -0.5, -0.8660254037844386 } },
                     { -1, 0, 0, 1 }, 1.0e-10, 1);
    expectConjugatePairsAdjacent<double> (asComplex (found, 3));

    float r[2] = { 42.0f, 42.0f };
    const double p[] = { 1.0 };
    EXPECT_EQ (SpecMath::roots (p, r, -3), 0);
    EXPECT_EQ (SpecMath::roots (p, r, 0), 0);
    EXPECT_EQ (r[0], 42.0f);
}

TEST (SpecMathRoots, PurelyImaginaryAndClusteredRootsAreFound)
{
    // (x^2 + 1)(x^2 + 4) and a Wilkinson-like cluster 1..6: hard cases for the probe and the deflation.
    const std::vector<std::vector<double>> polynomials { { 4, 0, 5, 0, 1 }, { 720, -1764, 1624, -735, 175, -21, 1 } };
    const std::vector<Roots> expected { { { 0, 1 }, { 0, -1 }, { 0, 2 }, { 0, -2 } }, { 1, 2, 3, 4, 5, 6 } };
    for (std::size_t i = 0; i < polynomials.size(); ++i)
    {
        SCOPED_TRACE (i);
        auto p = polynomials[i];
        const int n = static_cast<int> (p.size()) - 1;
        std::vector<double> r (static_cast<std::size_t> (2 * n));
        ASSERT_EQ (SpecMath::findroot (p.data(), r.data(), n), n);
        expectSameRoots (asComplex (r, n), expected[i], polynomials[i], 1.0e-10, 1);
    }
}

TEST (SpecMathRoots, RootsToPolynomialInvertsTheSolver)
{
    const float r[] = { 1, 0, 2, 0 };
    std::vector<double> a (3), b (3);
    SpecMath::roottops (a.data(), b.data(), r, 2);
    EXPECT_EQ (a, (std::vector<double> { 2, -3, 1 }));
    EXPECT_EQ (b, (std::vector<double> { 0, 0, 0 }));

    // Random monic polynomials: roots, then back.
    std::srand (7);
    for (const int n : { 1, 4, 9 })
    {
        SCOPED_TRACE (n);
        std::vector<float> p (static_cast<std::size_t> (n + 1));
        for (auto& c : p)
            c = static_cast<float> (std::rand() % 2001 - 1000) / 500.0f;
        p[static_cast<std::size_t> (n)] = 1.0f;
        std::vector<float> found (static_cast<std::size_t> (2 * n));
        ASSERT_EQ (SpecMath::roots (p.data(), found.data(), n), n);
        std::vector<double> re (static_cast<std::size_t> (n + 1)), im (static_cast<std::size_t> (n + 1));
        SpecMath::roottops (re.data(), im.data(), found.data(), n);
        for (int k = 0; k <= n; ++k)
        {
            EXPECT_NEAR (re[static_cast<std::size_t> (k)], p[static_cast<std::size_t> (k)], 2.0e-4 * (1 + std::abs (p[static_cast<std::size_t> (k)]))) << k;
            EXPECT_NEAR (im[static_cast<std::size_t> (k)], 0.0, 2.0e-4) << k;
        }
    }
}

float minusPoint3 (float x, float*, int) { return x - 0.3f; }
float oneMinus (float x, float*, int) { return 1.0f - x; }
float shifted (float x, float* par, int npar) { return npar == 1 ? x - par[0] : 1.0e30f; }

int calls = 0;
float countedCube (float x, float*, int)
{
    ++calls;
    return x * x * x - 2.0f;
}

TEST (SpecMathRoots, BisectionFindsTheRootForEveryTolerance)
{
    EXPECT_NEAR (SpecMath::froot (minusPoint3, nullptr, 0, 0.0f, 1.0f, 1.0e-6f), 0.3f, 1.0e-6f);
    EXPECT_NEAR (SpecMath::froot (oneMinus, nullptr, 0, 0.0f, 2.0f, 1.0e-6f), 1.0f, 1.0e-6f);
    float par[] = { -2.5f };
    EXPECT_NEAR (SpecMath::froot (shifted, par, 1, -4.0f, 0.0f, 1.0e-5f), -2.5f, 1.0e-5f);

    // Tolerance 0, a NaN tolerance and a negative one still end, at the float next to the root.
    const float cubeRoot = std::cbrt (2.0f);
    for (const float tol : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        calls = 0;
        const float root = SpecMath::froot (countedCube, nullptr, 0, 0.0f, 4.0f, tol);
        EXPECT_LE (std::abs (root - cubeRoot), 2.0f * std::numeric_limits<float>::epsilon() * cubeRoot);
        EXPECT_LT (calls, 200);
    }
}

TEST (SpecMathRoots, ConcurrentSearchesAgreeWithASingleThread)
{
    // x^8 + 1 has P' = P'' = 0 at the start point 0, so every search restarts from a random point
    // of the one shared generator; threads must neither race on it nor disturb each other's roots.
    const std::vector<double> p { 1, 0, 0, 0, 0, 0, 0, 0, 1 };
    const int n = static_cast<int> (p.size()) - 1;
    std::vector<double> reference (static_cast<std::size_t> (2 * n));
    auto work = p;
    ASSERT_EQ (SpecMath::findroot (work.data(), reference.data(), n), n);
    const auto expected = asComplex (reference, n);

    constexpr int threadCount = 4;
    QVXOverlap overlap (std::vector<int> (threadCount, 200));   // searches per thread
    std::vector<int> failures (threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t]
        {
            while (overlap.next (t))
            {
                auto q = p;
                std::vector<double> r (static_cast<std::size_t> (2 * n));
                std::vector<float> pf (p.begin(), p.end()), rf (static_cast<std::size_t> (2 * n));
                if (SpecMath::findroot (q.data(), r.data(), n) != n || SpecMath::roots (pf.data(), rf.data(), n) != n)
                    ++failures[static_cast<std::size_t> (t)];
                const auto found = asComplex (r, n);
                for (const auto& root : expected)
                    if (std::none_of (found.begin(), found.end(), [&] (auto z) { return std::abs (z - root) < 1.0e-9; }))
                        ++failures[static_cast<std::size_t> (t)];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE (overlap.overlapped());
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ (failures[static_cast<std::size_t> (t)], 0) << "thread " << t;
}

TEST (SpecMathRoots, RestartsLeaveTheHostsRandSequenceAlone)
{
    std::srand (1234);
    const int first = std::rand();
    std::srand (1234);
    // x^8 + 1 restarts at once (P' = P'' = 0 at 0) and its roots lie off the imaginary axis. A root
    // with a real part of 0 leaves the convergence probe unchanged, so it is accepted only when P
    // is exactly 0 there: x^6 + 1, whose roots include +-i, fails on about 1 restart sequence in 40.
    std::vector<double> p { 1, 0, 0, 0, 0, 0, 0, 0, 1 };
    std::vector<double> r (16);
    ASSERT_EQ (SpecMath::findroot (p.data(), r.data(), 8), 8);
    EXPECT_EQ (std::rand(), first);
}

} // namespace
