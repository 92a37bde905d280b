#pragma once

// Small helpers of the vector-core tests: float bit patterns, distances in units in the last place,
// the plain block summation and the reference vectors.

#include "support/ReferenceData.h"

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

/** The block summation written out plainly: the leading count mod run terms in single precision,
    then each run summed in single precision from 0 and added to a double. */
template <typename Term>
float plainBlockSum (int count, int run, Term term)
{
    const int head = count % run;
    float headSum = 0.0f;
    for (int i = 0; i < head; ++i)
        headSum += term (i);
    double total = headSum;
    for (int start = head; start < count; start += run)
    {
        float runSum = 0.0f;
        for (int k = 0; k < run; ++k)
            runSum += term (start + k);
        total += runSum;
    }
    return static_cast<float> (total);
}

/** The vector core's reference vectors (reference/ref_vector_core.py), read once. */
inline const ReferenceFile& vectorCoreReference()
{
    static const ReferenceFile file ("vector_core.txt");
    return file;
}

} // namespace tovren_test
