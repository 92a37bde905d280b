#include "framework/dsp/QVXSampleGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void QVXSampleGuard::prepare (double sampleRate) noexcept
{
    lastGood = {};
    holdFade = sampleRate > 0.0 ? (float) std::exp (-1.0 / (holdFadeSeconds * sampleRate)) : 0.0f;
}

void QVXSampleGuard::process (float* samples, int channel, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto& held = lastGood[(size_t) juce::jlimit (0, 1, channel)];

    if (! isBad (highestMagnitudeBits (samples, numSamples)))
    {
        held = samples[numSamples - 1];
        return;
    }

    _replaceBadSamples (samples, held, numSamples);
}

void QVXSampleGuard::_replaceBadSamples (float* samples, float& held, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (isBad (magnitudeBitsOf (samples[i])))
        {
            // The first of a run is the last good sample itself, the steadiest stand-in; the fade
            // only matters to a long run.
            samples[i] = held;
            held *= holdFade;
        }
        else
        {
            held = samples[i];
        }
    }
}

std::int32_t QVXSampleGuard::highestMagnitudeBits (const float* samples, int numSamples) noexcept
{
    // Sixteen running maxima keep four independent vector chains, not one chain of dependent compares.
    constexpr int width = 16;
    std::array<std::int32_t, width> highest {};
    int i = 0;

    for (; i + width <= numSamples; i += width)
        for (int j = 0; j < width; ++j)
            highest[(size_t) j] = std::max (highest[(size_t) j], magnitudeBitsOf (samples[i + j]));

    for (; i < numSamples; ++i)
        highest[0] = std::max (highest[0], magnitudeBitsOf (samples[i]));

    return *std::max_element (highest.begin(), highest.end());
}

float QVXSampleGuard::magnitudeFromBits (std::int32_t magnitudeBits) noexcept
{
    float magnitude;
    std::memcpy (&magnitude, &magnitudeBits, sizeof (magnitude));
    return magnitude;
}
