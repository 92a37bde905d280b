#pragma once

// Direct sums in long double for the transform tests, and fixed-seed test data.

#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace tovren_test
{

using LongComplex = std::complex<long double>;

inline constexpr long double longPi = 3.141592653589793238462643383279502884L;

template <typename T>
long double epsilonOf()
{
    return std::numeric_limits<T>::epsilon();
}

/** n uniform values in [-1, 1) from a fixed seed. */
inline std::vector<double> randomValues (std::size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> values (n);
    for (auto& value : values)
        value = uniform (generator);
    return values;
}

template <typename T>
std::vector<T> convertTo (const std::vector<double>& values)
{
    return std::vector<T> (values.begin(), values.end());
}

/** e^{sign·2πi·m/period} for m = 0 … period − 1, so a direct DFT indexes instead of calling sin. */
inline std::vector<LongComplex> unitRoots (std::size_t period, int sign)
{
    std::vector<LongComplex> roots (period);
    for (std::size_t m = 0; m < period; ++m)
    {
        const long double angle = 2.0L * longPi * static_cast<long double> (m) / static_cast<long double> (period);
        roots[m] = LongComplex (std::cos (angle), sign * std::sin (angle));
    }
    return roots;
}

/** Direct DFT of interleaved complex points: X_k = Σ_j c_j·e^{sign·2πi·jk/N}. */
template <typename T>
std::vector<LongComplex> directDft (const std::vector<T>& interleaved, int sign)
{
    const std::size_t points = interleaved.size() / 2;
    const auto roots = unitRoots (points, sign);
    std::vector<LongComplex> result (points);
    for (std::size_t k = 0; k < points; ++k)
    {
        LongComplex sum = 0;
        for (std::size_t j = 0; j < points; ++j)
            sum += LongComplex (interleaved[2 * j], interleaved[2 * j + 1]) * roots[(j * k) % points];
        result[k] = sum;
    }
    return result;
}

/** √(Σ x²) of a real array in long double. */
template <typename T>
long double norm2 (const std::vector<T>& values)
{
    long double sum = 0;
    for (const auto value : values)
        sum += static_cast<long double> (value) * value;
    return std::sqrt (sum);
}

/** √(Σ (a − b)²) of two real arrays of the same length, in long double. */
template <typename T, typename U>
long double distance (const std::vector<T>& a, const std::vector<U>& b)
{
    long double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        const long double d = static_cast<long double> (a[i]) - static_cast<long double> (b[i]);
        sum += d * d;
    }
    return std::sqrt (sum);
}

/** Interleaves complex values into reals. */
inline std::vector<long double> interleave (const std::vector<LongComplex>& values)
{
    std::vector<long double> out (2 * values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        out[2 * k] = values[k].real();
        out[2 * k + 1] = values[k].imag();
    }
    return out;
}

inline int log2Of (int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

} // namespace tovren_test
