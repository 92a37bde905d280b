#pragma once

// Vector routines of the DSP units, on JUCE's FloatVectorOperations (SIMD where the CPU offers it).
// Any thread; none allocates or locks. Counts <= 0 do nothing.
namespace QVXVectorOps
{
    /** dest[i] = 0. */
    void clear (float* dest, int numValues) noexcept;

    /** dest[i] *= source[i]. */
    void multiply (float* dest, const float* source, int numValues) noexcept;

    /** dest[i] *= factor. */
    void multiply (float* dest, float factor, int numValues) noexcept;

    /** dest[i] = source[i]. */
    void copy (float* dest, const float* source, int numValues) noexcept;
}
