/*
 * Hands each call to juce::FloatVectorOperations only when the count is positive, so callers need
 * neither a check of their own nor a JUCE header.
 */
#include "framework/platform/QVXVectorOps.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace QVXVectorOps
{
    void clear (float* dest, int numValues) noexcept
    {
        // A negative count could otherwise become a huge unsigned byte size.
        if (numValues > 0)
            juce::FloatVectorOperations::clear (dest, numValues);
    }

    void multiply (float* dest, const float* source, int numValues) noexcept
    {
        if (numValues > 0)
            juce::FloatVectorOperations::multiply (dest, source, numValues);
    }

    void multiply (float* dest, float factor, int numValues) noexcept
    {
        if (numValues > 0)
            juce::FloatVectorOperations::multiply (dest, factor, numValues);
    }

    // The ranges must not overlap, as JUCE may copy them with memcpy.
    void copy (float* dest, const float* source, int numValues) noexcept
    {
        if (numValues > 0)
            juce::FloatVectorOperations::copy (dest, source, numValues);
    }
}
