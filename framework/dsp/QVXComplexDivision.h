#pragma once

#include <cmath>
#include <complex>

namespace QVXComplexDivision
{
/** a / b without the library's special-case division (slow, and not inlined); a zero or non-finite
    divisor keeps the library's result. */
template <typename T>
inline std::complex<T> divide (std::complex<T> a, std::complex<T> b) noexcept
{
    const auto norm = b.real() * b.real() + b.imag() * b.imag();
    if (! (norm > T (0)) || ! std::isfinite (norm))
        return a / b;
    return { (a.real() * b.real() + a.imag() * b.imag()) / norm, (a.imag() * b.real() - a.real() * b.imag()) / norm };
}
} // namespace QVXComplexDivision
