#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/** Stack Blur of a single-channel image: a separable, triangle-weighted approximation of a Gaussian
    blur whose cost per pixel does not depend on the radius. */
namespace QVXStackBlur
{
namespace Detail
{
    // shr[r] is the largest s with ceil (2^s / (r + 1)^2) <= 512; mul[r] is that quotient, so
    // (sum * mul[r]) >> shr[r] divides a weighted sum by (r + 1)^2 in integers.
    constexpr std::uint64_t ceilDivide (std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

    constexpr std::uint8_t shiftFor (int radius)
    {
        const auto weight = static_cast<std::uint64_t> (radius + 1) * static_cast<std::uint64_t> (radius + 1);
        std::uint8_t shift = 0;
        while (ceilDivide (std::uint64_t { 1 } << (shift + 1), weight) <= 512)
            ++shift;
        return shift;
    }

    template <typename Value, typename Make>
    constexpr std::array<Value, 255> makeTable (Make make)
    {
        std::array<Value, 255> table {};
        for (int r = 0; r < 255; ++r)
            table[static_cast<size_t> (r)] = static_cast<Value> (make (r));
        return table;
    }
} // namespace Detail

inline constexpr std::array<std::uint8_t, 255> stackblur_shr =
    Detail::makeTable<std::uint8_t> ([] (int r) { return Detail::shiftFor (r); });

inline constexpr std::array<std::uint16_t, 255> stackblur_mul = Detail::makeTable<std::uint16_t> ([] (int r)
{
    const auto weight = static_cast<std::uint64_t> (r + 1) * static_cast<std::uint64_t> (r + 1);
    return Detail::ceilDivide (std::uint64_t { 1 } << Detail::shiftFor (r), weight);
});

/** Message thread (or any thread owning the image). Blurs the image's first channel in place. The
    radius is capped at 254 and raised to 2 when below 3; pixels beyond the edges count as copies of
    the edge pixels. Meant for single-channel images; other formats blur their first byte per pixel. */
void applyStackBlurBW (juce::Image& image, unsigned int radius);
} // namespace QVXStackBlur
