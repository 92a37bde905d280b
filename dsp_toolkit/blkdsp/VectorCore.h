#pragma once

// Helpers shared by the vector-core sources of BlkDsp (element-wise, reductions, complex vectors,
// matrices). Internal: nothing here is exported.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace icstdsp::vectorcore
{

/** The position of (row, column) in a row-major matrix whose rows lie `stride` apart; all three are
    non-negative. Worked out in std::size_t, so large matrices do not overflow an int. */
constexpr std::size_t flatIndex (int row, int stride, int column) noexcept
{
    return static_cast<std::size_t> (row) * static_cast<std::size_t> (stride) + static_cast<std::size_t> (column);
}

/** True when the n-element ranges starting at a and b share no element. */
template <typename A, typename B>
inline bool disjoint (const A* a, const B* b, int n) noexcept
{
    const auto aBegin = reinterpret_cast<std::uintptr_t> (a);
    const auto bBegin = reinterpret_cast<std::uintptr_t> (b);
    const auto aEnd = aBegin + static_cast<std::uintptr_t> (n) * sizeof (A);
    const auto bEnd = bBegin + static_cast<std::uintptr_t> (n) * sizeof (B);
    return aEnd <= bBegin || bEnd <= aBegin;
}

inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline float floatOf (std::uint32_t bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

/** Rows a, b, c, d become the columns: afterwards a = (a0, b0, c0, d0), b = (a1, b1, c1, d1), ... */
inline void transpose4 (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    const Float4 ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

/** The toolkit's block summation of the terms t(0) ... t(count - 1): the leading count mod Run
    terms are added in single precision from 0, then every following run of Run terms is added in
    single precision from 0 and its sum added to a double accumulator; the result is rounded to
    single.

    Terms supplies at (i), the single-precision term i, and four (i), the terms i ... i + 3 as
    one vector (each computed exactly as at would). Eight runs are added side by side, one per lane,
    which keeps every run's own order, so the result is bit-identical to the plain loop. */
template <int Run, typename Terms>
inline float blockSum (const Terms& terms, int count) noexcept
{
    static_assert (Run % 4 == 0, "runs are read four terms at a time");
    if (count <= 0)
        return 0.0f;

    const int head = count % Run;
    float headSum = 0.0f;
    for (int i = 0; i < head; ++i)
        headSum += terms.at (i);
    double total = headSum;

    int start = head;
    constexpr int group = 8 * Run;
    for (; start + group <= count; start += group)
    {
        // lanesLow holds the running sums of runs 0-3 of the group, lanesHigh of runs 4-7.
        Float4 lanesLow {}, lanesHigh {};
        for (int k = 0; k < Run; k += 4)
        {
            Float4 a = terms.four (start + k), b = terms.four (start + Run + k);
            Float4 c = terms.four (start + 2 * Run + k), d = terms.four (start + 3 * Run + k);
            Float4 e = terms.four (start + 4 * Run + k), f = terms.four (start + 5 * Run + k);
            Float4 g = terms.four (start + 6 * Run + k), h = terms.four (start + 7 * Run + k);
            transpose4 (a, b, c, d);
            transpose4 (e, f, g, h);
            lanesLow += a;
            lanesHigh += e;
            lanesLow += b;
            lanesHigh += f;
            lanesLow += c;
            lanesHigh += g;
            lanesLow += d;
            lanesHigh += h;
        }
        for (int lane = 0; lane < 4; ++lane)
            total += lanesLow[lane];
        for (int lane = 0; lane < 4; ++lane)
            total += lanesHigh[lane];
    }

    for (; start < count; start += Run)
    {
        float runSum = 0.0f;
        for (int k = 0; k < Run; ++k)
            runSum += terms.at (start + k);
        total += runSum;
    }
    return static_cast<float> (total);
}

/** The elements of x as terms. */
struct ElementTerms
{
    const float* x;
    float at (int i) const noexcept { return x[i]; }
    Float4 four (int i) const noexcept { return load4 (x + i); }
};

/** The squares of the elements of x. */
struct SquareTerms
{
    const float* x;
    float at (int i) const noexcept { return x[i] * x[i]; }
    Float4 four (int i) const noexcept
    {
        const auto v = load4 (x + i);
        return v * v;
    }
};

/** The products a[i] * b[i]. */
struct ProductTerms
{
    const float* a;
    const float* b;
    float at (int i) const noexcept { return a[i] * b[i]; }
    Float4 four (int i) const noexcept { return load4 (a + i) * load4 (b + i); }
};

/** The energy family's sum: squares in runs of 8. */
inline float energyOf (const float* x, int n) noexcept
{
    return blockSum<8> (SquareTerms { x }, n);
}

constexpr float smallestNormal = 1.1754944e-38f;

} // namespace icstdsp::vectorcore
