/*
 * Checks the stack blur of single-channel images against a slow direct calculation, its multiplier
 * and shift tables, and properties such as symmetry and unchanged flat areas. Test data is held as
 * rows of ints; blurred copies them into an image, blurs that in place and reads it back, so the
 * source stays available for comparison. referenceBlur takes its scale factors from the tables
 * under test, which is why the tables have a test of their own.
 */
#include "framework/ui/toolkit/QVXStackBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Pixels = std::vector<std::vector<int>>;

// Needs at least one row, and rows of equal length, because the width is taken from the first.
// Values must lie in 0 to 255 to survive the cast to a byte.
juce::Image makeImage (const Pixels& rows)
{
    juce::Image image (juce::Image::SingleChannel, static_cast<int> (rows[0].size()), static_cast<int> (rows.size()), true);
    // Pixels are addressed through pixelStride and the line pointer, so padding between pixels or
    // at line ends does no harm.
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            bitmap.getLinePointer (y)[x * bitmap.pixelStride] = static_cast<juce::uint8> (rows[static_cast<size_t> (y)][static_cast<size_t> (x)]);
    return image;
}

Pixels readImage (const juce::Image& image)
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    Pixels rows (static_cast<size_t> (bitmap.height), std::vector<int> (static_cast<size_t> (bitmap.width)));
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            rows[static_cast<size_t> (y)][static_cast<size_t> (x)] = bitmap.getLinePointer (y)[x * bitmap.pixelStride];
    return rows;
}

Pixels blurred (const Pixels& rows, unsigned int radius)
{
    auto image = makeImage (rows);
    QVXStackBlur::applyStackBlurBW (image, radius);
    return readImage (image);
}

// The same seed repeats the same pixels with a given standard library. Another library may map the
// generator's output differently, so tests should compare results with each other and not with
// literal values.
Pixels randomPixels (int width, int height, unsigned int seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> value (0, 255);
    Pixels rows (static_cast<size_t> (height), std::vector<int> (static_cast<size_t> (width)));
    for (auto& row : rows)
        for (auto& v : row)
            v = value (random);
    return rows;
}

/** The definition, without running sums: each output is the triangle-weighted sum (weights
    r + 1 - |k|) over the edge-clamped neighbours, scaled by mul >> shr; rows first, then columns. */
Pixels referenceBlur (Pixels rows, int radius)
{
    // 64 bits keep the product from overflowing an int. At radius 254 a white row sums to 255 *
    // 65025 = 16581375; times 259 that is 4294576125, and shifted right by 24 it is 255 again.
    const auto mul = static_cast<std::uint64_t> (QVXStackBlur::stackblur_mul[static_cast<size_t> (radius)]);
    const auto shr = QVXStackBlur::stackblur_shr[static_cast<size_t> (radius)];
    const auto height = static_cast<int> (rows.size()), width = static_cast<int> (rows[0].size());

    const auto pass = [&] (auto get, auto set, int count, int lines)
    {
        for (int line = 0; line < lines; ++line)
        {
            // Results are collected apart and written back once the line is done; writing in place
            // would feed blurred values into the sums of later pixels.
            std::vector<int> out (static_cast<size_t> (count));
            for (int i = 0; i < count; ++i)
            {
                std::uint64_t sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += static_cast<std::uint64_t> (get (line, std::clamp (i + k, 0, count - 1)) * (radius + 1 - std::abs (k)));
                out[static_cast<size_t> (i)] = static_cast<int> ((sum * mul) >> shr);
            }
            for (int i = 0; i < count; ++i)
                set (line, i, out[static_cast<size_t> (i)]);
        }
    };

    // Each pass drops fractions, so the order of the two passes can affect the result and must
    // match the blur under test. The second call swaps the roles of x and y and of width and
    // height.
    pass ([&] (int y, int x) { return rows[static_cast<size_t> (y)][static_cast<size_t> (x)]; },
          [&] (int y, int x, int v) { rows[static_cast<size_t> (y)][static_cast<size_t> (x)] = v; }, width, height);
    pass ([&] (int x, int y) { return rows[static_cast<size_t> (y)][static_cast<size_t> (x)]; },
          [&] (int x, int y, int v) { rows[static_cast<size_t> (y)][static_cast<size_t> (x)] = v; }, height, width);
    return rows;
}
} // namespace

TEST (QVXStackBlurTest, TablesFollowTheRuleAndThePublishedRows)
{
    for (int r = 0; r < 255; ++r)
    {
        SCOPED_TRACE (r);
        // (r + 1) squared is the sum of the triangle weights. For r = 2 they are 1, 2, 3, 2, 1, or
        // 9: 4096 / 9 rounds up to 456 with shift 12, while shift 13 would give 911, above the
        // limit of 512.
        const auto weight = std::pow (static_cast<double> (r + 1), 2.0);
        const int shr = QVXStackBlur::stackblur_shr[static_cast<size_t> (r)];
        EXPECT_LE (std::ceil (std::ldexp (1.0, shr) / weight), 512.0);
        EXPECT_GT (std::ceil (std::ldexp (1.0, shr + 1) / weight), 512.0);  // the largest such shift
        EXPECT_EQ (QVXStackBlur::stackblur_mul[static_cast<size_t> (r)], static_cast<int> (std::ceil (std::ldexp (1.0, shr) / weight)));
    }

    const int firstMul[] = { 512, 512, 456, 512, 328, 456, 335, 512 };
    const int firstShr[] = { 9, 11, 12, 13, 13, 14, 14, 15 };
    for (size_t r = 0; r < 8; ++r)
    {
        EXPECT_EQ (QVXStackBlur::stackblur_mul[r], firstMul[r]);
        EXPECT_EQ (QVXStackBlur::stackblur_shr[r], firstShr[r]);
    }
    EXPECT_EQ (QVXStackBlur::stackblur_mul[254], 259);
    EXPECT_EQ (QVXStackBlur::stackblur_shr[254], 24);
}

TEST (QVXStackBlurTest, RunningSumsEqualTheWeightedDefinition)
{
    // Sizes below, at and above the radius: rows shorter than the stack clamp to their last pixel.
    struct Case { int width, height, radius; };
    for (const auto c : { Case { 17, 9, 2 }, Case { 17, 9, 4 }, Case { 5, 23, 7 }, Case { 1, 12, 3 }, Case { 12, 1, 3 },
                          Case { 40, 30, 11 }, Case { 3, 3, 254 } })
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " radius " << c.radius);
        const auto source = randomPixels (c.width, c.height, static_cast<unsigned int> (c.width * 131 + c.radius));
        EXPECT_EQ (blurred (source, static_cast<unsigned int> (c.radius)), referenceBlur (source, c.radius));
    }
}

// The multiplier is rounded up so that flat areas do not darken: 77 at radius 2 gives 77 * 9 * 456
// = 316008, and shifted right by 12 that is 77. Radii 0 and 1000 lie outside the accepted range
// and must behave as well.
TEST (QVXStackBlurTest, UniformImagesStayUnchangedAtEveryRadius)
{
    for (const int value : { 0, 1, 77, 254, 255 })
        for (const unsigned int radius : { 0u, 2u, 9u, 100u, 254u, 1000u })
        {
            SCOPED_TRACE (testing::Message() << "value " << value << " radius " << radius);
            const Pixels uniform (6, std::vector<int> (9, value));
            EXPECT_EQ (blurred (uniform, radius), uniform);
        }
}

TEST (QVXStackBlurTest, RadiusIsRaisedToTwoAndCappedAt254)
{
    const auto source = randomPixels (31, 19, 7);
    EXPECT_EQ (blurred (source, 0), blurred (source, 2));
    EXPECT_EQ (blurred (source, 1), blurred (source, 2));
    // Shows that the raising stops at 2; without it, a blur that ignored its radius would pass
    // this test.
    EXPECT_NE (blurred (source, 3), blurred (source, 2));
    EXPECT_EQ (blurred (source, 300), blurred (source, 254));
}

TEST (QVXStackBlurTest, ASinglePixelSpreadsSymmetricallyWithItsPeakInPlace)
{
    // With the dot at 10 and a radius of 5 the blur covers 5 to 15, clear of the borders, so edge
    // clamping cannot disturb the symmetry.
    Pixels dot (21, std::vector<int> (21, 0));
    dot[10][10] = 255;
    const auto result = blurred (dot, 5);

    int peak = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
        {
            const auto v = result[static_cast<size_t> (y)][static_cast<size_t> (x)];
            peak = std::max (peak, v);
            EXPECT_EQ (v, result[static_cast<size_t> (20 - y)][static_cast<size_t> (x)]);
            EXPECT_EQ (v, result[static_cast<size_t> (y)][static_cast<size_t> (20 - x)]);
            EXPECT_EQ (v, result[static_cast<size_t> (x)][static_cast<size_t> (y)]);
        }

    EXPECT_EQ (result[10][10], peak);
    // The faintest reach still counts: the row pass leaves 255 / 36, cut to 7, and the column pass
    // 7 * 6 / 36, cut to 1.
    EXPECT_GT (result[10][15], 0);   // reaches the radius
    EXPECT_EQ (result[10][16], 0);   // and no further
}
