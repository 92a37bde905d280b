#pragma once

// Helpers shared by the analysis sources; not part of the toolkit's interface.

#include <cstddef>
#include <vector>

namespace icstdsp::analysis_detail
{

constexpr float smallestNormalFloat = 1.17549435e-38f;
constexpr double smallestNormalDouble = 2.2250738585072014e-308;
// The single-precision constants the routines fix their roundings with.
constexpr float piFloat = 3.1415927f;
constexpr float twoPiFloat = 6.2831855f;
constexpr double twoPiDouble = 6.283185307179586;

inline bool isPowerOfTwo (int n) noexcept
{
    return n > 0 && (n & (n - 1)) == 0;
}

/** A frame length the real transform accepts: a power of two, at least 4. */
inline bool isFrameLength (int n) noexcept
{
    return n >= 4 && isPowerOfTwo (n);
}

/** Scratch storage of one call, zeroed. */
template <typename T>
std::vector<T> scratch (int count)
{
    return std::vector<T> (static_cast<std::size_t> (count > 0 ? count : 0), T {});
}

} // namespace icstdsp::analysis_detail
