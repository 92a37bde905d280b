#include "dsp_toolkit/specmath/SpecMath.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace icstdsp
{

namespace
{

// Restart points of the root search. A private generator rather than rand(): the host's own rand()
// sequence stays untouched, and concurrent searches need no lock. The state is seeded once (here)
// and only ever advanced; each draw takes its own counter value with one atomic add, then mixes it
// (the SplitMix64 finaliser), so threads never see the same draw.
std::atomic<std::uint64_t> restartCounter { 0x243f6a8885a308d3ull };

std::uint64_t nextRestartBits() noexcept
{
    std::uint64_t z = restartCounter.fetch_add (0x9e3779b97f4a7c15ull, std::memory_order_relaxed) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

template <typename T>
struct Solver;

template <>
struct Solver<double>
{
    static constexpr double initialTolerance = 5.9604644775390622e-14;
    static constexpr int stepsPerDegree = 40;
    static constexpr int restartAfter = 40;
    static constexpr double growth = 1.4142135;

    // Uniform in [-1, 1): the top 53 bits as a fraction of 2^52, minus 1.
    static double restartPoint() noexcept { return static_cast<double> (nextRestartBits() >> 11) * 0x1p-52 - 1.0; }
};

template <>
struct Solver<float>
{
    static constexpr float initialTolerance = 1.1920929e-07f;
    static constexpr int stepsPerDegree = 20;
    static constexpr int restartAfter = 20;
    static constexpr float growth = 1.4142135f;

    static float restartPoint() noexcept { return static_cast<float> (nextRestartBits() >> 40) * 0x1p-23f - 1.0f; }
};

template <typename T>
struct Complex
{
    T re, im;
};

template <typename T>
inline T norm (Complex<T> z) { return z.re * z.re + z.im * z.im; }

// Laguerre's search for one root of p_m .. p_d from z = 0. `budget` is shared by every root of the
// call; false when it runs out. On success `root` and `tolerance` (H at convergence) are set.
template <typename T>
bool searchRoot (const T* p, int m, int d, int& budget, Complex<T>& root, T& tolerance)
{
    using Traits = Solver<T>;
    const T g = static_cast<T> (d - m);
    const T escape = T (1) + std::abs (p[m]) / std::abs (p[d]);
    const T escapeSquared = T (4) * escape * escape;

    Complex<T> z { 0, 0 };
    T h = Traits::initialTolerance;
    int steps = 0;
    auto restart = [&]
    {
        z = { Traits::restartPoint(), T (0) };
        h = Traits::initialTolerance;
        steps = 0;
    };

    for (;;)
    {
        // P, P', P''/2 at z and P at the probe ((1 + H) Re z, Im z), in one Horner pass.
        Complex<T> f { p[d], 0 }, f1 { 0, 0 }, f2 { 0, 0 }, probe { p[d], 0 };
        const Complex<T> zp { (T (1) + h) * z.re, z.im };
        for (int k = d - 1; k >= m; --k)
        {
            f2 = { f2.re * z.re - f2.im * z.im + f1.re, f2.re * z.im + f2.im * z.re + f1.im };
            f1 = { f1.re * z.re - f1.im * z.im + f.re, f1.re * z.im + f1.im * z.re + f.im };
            f = { f.re * z.re - f.im * z.im + p[k], f.re * z.im + f.im * z.re };
            probe = { probe.re * zp.re - probe.im * zp.im + p[k], probe.re * zp.im + probe.im * zp.re };
        }

        // Converged when a relative step of H in the real part changes P at least as much as P's
        // own size: P is then rounding noise.
        const Complex<T> change { probe.re - f.re, probe.im - f.im };
        if (norm (change) >= norm (f))
        {
            root = z;
            tolerance = h;
            return true;
        }
        if (budget <= 0)
            return false;
        if (steps >= Traits::restartAfter)
        {
            restart();
            continue;
        }

        // S = (g - 1) ((g - 1) P'^2 - g P P''), P'' = 2 (P''/2).
        const Complex<T> second { T (2) * f2.re, T (2) * f2.im };
        const Complex<T> slopeSquared { f1.re * f1.re - f1.im * f1.im, T (2) * f1.re * f1.im };
        const Complex<T> product { f.re * second.re - f.im * second.im, f.re * second.im + f.im * second.re };
        const Complex<T> s { (g - 1) * ((g - 1) * slopeSquared.re - g * product.re),
                             (g - 1) * ((g - 1) * slopeSquared.im - g * product.im) };
        const T magnitude = std::sqrt (norm (s));
        const Complex<T> sigma { std::sqrt ((magnitude + s.re) * T (0.5)),
                                 std::copysign (std::sqrt ((magnitude - s.re) * T (0.5)), s.im) };
        const bool plus = f1.re * sigma.re + f1.im * sigma.im >= 0;
        const Complex<T> denominator { plus ? f1.re + sigma.re : f1.re - sigma.re,
                                       plus ? f1.im + sigma.im : f1.im - sigma.im };
        const T denominatorNorm = norm (denominator);
        if (denominatorNorm > 0)
        {
            h = h * Traits::growth;
            // z <- z - g P / denominator
            const Complex<T> quotient { (f.re * denominator.re + f.im * denominator.im) / denominatorNorm,
                                        (f.im * denominator.re - f.re * denominator.im) / denominatorNorm };
            z = { z.re - g * quotient.re, z.im - g * quotient.im };
            if (norm (z) > escapeSquared)
                restart();
            else
                ++steps;
        }
        else
        {
            restart();
        }
        --budget;
    }
}

template <typename T>
int solve (T* p, T* r, int n)
{
    if (n <= 0)
        return 0;
    int d = n;
    while (d >= 1 && p[d] == 0)
        --d;

    int found = 0;
    auto emit = [&] (T re, T im)
    {
        r[2 * found] = re;
        r[2 * found + 1] = im;
        ++found;
    };

    int m = 0;
    if (d >= 1)
        while (m < d && p[m] == 0)
        {
            emit (0, 0);
            ++m;
        }

    int budget = Solver<T>::stepsPerDegree * n;
    while (d - m >= 3)
    {
        Complex<T> z {};
        T h = 0;
        if (! searchRoot (p, m, d, budget, z, h))
            return -1;
        const T u = z.re;
        const T v = z.im;
        if (v * v <= h * std::sqrt (h) * u * u)
        {
            emit (u, 0);
            T q = p[d];
            for (int k = d - 1; k >= m; --k)
            {
                q = q * u + p[k];
                p[k] = q;
            }
            m += 1;
        }
        else
        {
            emit (u, v);
            emit (u, -v);
            const T twiceRe = T (2) * u;
            const T radiusSquared = u * u + v * v;
            for (int k = d - 2; k >= m; --k)
            {
                p[k + 1] += p[k + 2] * twiceRe;
                p[k] += p[k + 2] * -radiusSquared;
            }
            m += 2;
        }
    }

    if (d - m == 1)
    {
        emit (-p[m] / p[d], 0);
    }
    else if (d - m == 2)
    {
        const T a = p[d];
        const T b = p[d - 1];
        const T c = p[m];
        const T discriminant = b * b - T (4) * a * c;
        const T s = T (-0.5) / a;
        if (discriminant >= 0)
        {
            const T root = std::sqrt (discriminant);
            emit ((b - root) * s, 0);
            emit ((b + root) * s, 0);
        }
        else
        {
            const T root = std::sqrt (-discriminant);
            emit (b * s, s * root);
            emit (b * s, -s * root);
        }
    }
    return d;
}

} // namespace

int SpecMath::findroot (float* p, float* r, int n) { return solve (p, r, n); }
int SpecMath::findroot (double* p, double* r, int n) { return solve (p, r, n); }

int SpecMath::roots (const float* p, float* r, int n)
{
    if (n <= 0)
        return 0;
    std::vector<float> work (p, p + n + 1);
    return findroot (work.data(), r, n);
}

int SpecMath::roots (const double* p, float* r, int n)
{
    if (n <= 0)
        return 0;
    std::vector<double> work (p, p + n + 1);
    // Zero-filled, so the pairs a failed or degree-reduced search leaves out come back as 0.
    std::vector<double> found (2 * static_cast<std::size_t> (n), 0.0);
    findroot (work.data(), found.data(), n);
    for (int k = 0; k < 2 * n; ++k)
        r[k] = static_cast<float> (found[static_cast<std::size_t> (k)]);
    return 2 * n;
}

void SpecMath::roottops (double* a, double* b, const float* r, int n)
{
    if (n < 0)
        return;
    a[0] = 1.0;
    b[0] = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double re = r[2 * k];
        const double im = r[2 * k + 1];
        // Multiply by (x - root): c_(k+1) <- c_k, then c_j <- c_(j-1) - root * c_j from the top.
        a[k + 1] = a[k];
        b[k + 1] = b[k];
        for (int j = k; j >= 0; --j)
        {
            const double lowerRe = j > 0 ? a[j - 1] : 0.0;
            const double lowerIm = j > 0 ? b[j - 1] : 0.0;
            const double productRe = re * a[j] - im * b[j];
            const double productIm = re * b[j] + im * a[j];
            a[j] = lowerRe - productRe;
            b[j] = lowerIm - productIm;
        }
    }
}

float SpecMath::froot (float (*f) (float, float*, int), float* par, int npar, float x0, float x1, float tol)
{
    if (! (tol >= 1.17549435e-38f)) // also replaces a NaN tolerance
        tol = 1.17549435e-38f;
    const bool x1Negative = f (x1, par, npar) < 0.0f;
    float negativeEnd = x1Negative ? x1 : x0;
    float positiveEnd = x1Negative ? x0 : x1;
    float mid = (negativeEnd + positiveEnd) * 0.5f;
    // Also ends once the midpoint can no longer move away from an end, so tol = 0 terminates.
    while (std::abs (positiveEnd - mid) > tol && std::abs (mid - negativeEnd) > tol)
    {
        if (f (mid, par, npar) < 0.0f)
            negativeEnd = mid;
        else
            positiveEnd = mid;
        mid = (negativeEnd + positiveEnd) * 0.5f;
    }
    return mid;
}

} // namespace icstdsp
