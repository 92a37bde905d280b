#pragma once

// Small helpers of the vector-core tests: float bit patterns and distances in units in the last place.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tovren_test
{

inline std::uint32_t floatBits (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** Distance in representable floats between a and b (0 for equal values, +0 and -0 included). */
inline double ulpDistance (float a, float b)
{
    if (a == b)
        return 0.0;
    auto ordered = [] (float x)
    {
        const auto bits = static_cast<std::int64_t> (floatBits (x));
        return bits & 0x80000000 ? -(bits & 0x7fffffff) : bits;
    };
    return std::fabs (static_cast<double> (ordered (a) - ordered (b)));
}

/** Copies of float values as a writable vector. */
inline std::vector<float> floats (std::initializer_list<float> values)
{
    return std::vector<float> (values);
}

} // namespace tovren_test
