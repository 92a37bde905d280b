#include "framework/ui/toolkit/QVXStackBlur.h"

#include <algorithm>
#include <vector>

namespace QVXStackBlur
{
namespace
{
struct Divider
{
    std::uint64_t mul;
    unsigned int shr;
    std::uint8_t operator() (std::uint32_t sum) const noexcept { return static_cast<std::uint8_t> ((sum * mul) >> shr); }
};

/** One row: count pixels step bytes apart, blurred in place with a stack of 2r + 1 bytes. */
void blurLine (std::uint8_t* pixels, int count, int step, int radius, Divider divide, std::uint8_t* stack) noexcept
{
    const auto div = 2 * radius + 1;
    const auto last = count - 1;
    const auto at = [pixels, step] (int i) -> std::uint8_t& { return pixels[static_cast<std::ptrdiff_t> (i) * step]; };

    const std::uint32_t first = at (0);
    std::uint32_t sum = first * static_cast<std::uint32_t> ((radius + 1) * (radius + 2) / 2);
    std::uint32_t sumIn = 0;
    const std::uint32_t sumOutStart = first * static_cast<std::uint32_t> (radius + 1);
    std::uint32_t sumOut = sumOutStart;

    for (int i = 0; i <= radius; ++i)
        stack[i] = static_cast<std::uint8_t> (first);

    for (int i = 1; i <= radius; ++i)
    {
        const std::uint32_t p = at (std::min (i, last));
        stack[radius + i] = static_cast<std::uint8_t> (p);
        sum += p * static_cast<std::uint32_t> (radius + 1 - i);
        sumIn += p;
    }

    auto sp = radius;
    auto ahead = std::min (radius + 1, last);

    for (int x = 0; x < count; ++x)
    {
        // The pixel read below lies at least one ahead of x, except at the very end, where the value
        // no longer reaches an output.
        at (x) = divide (sum);
        sum -= sumOut;

        auto oldest = sp + div - radius;
        if (oldest >= div)
            oldest -= div;

        sumOut -= stack[oldest];
        const std::uint8_t incoming = at (ahead);
        stack[oldest] = incoming;
        sumIn += incoming;
        sum += sumIn;

        if (ahead < last)
            ++ahead;

        if (++sp >= div)
            sp = 0;

        sumOut += stack[sp];
        sumIn -= stack[sp];
    }
}

/** The vertical pass over all columns at once, row by row: the same running sums, one per column, so
    the inner loops walk memory in order and vectorise. */
void blurColumns (juce::Image::BitmapData& bitmap, int radius, Divider divide)
{
    const auto width = bitmap.width, height = bitmap.height, last = height - 1;
    const auto div = 2 * radius + 1;
    const auto widthSize = static_cast<size_t> (width);

    // Grow-only scratch: repeated blurs of one size allocate nothing.
    thread_local std::vector<std::uint8_t> stackStore;
    thread_local std::vector<std::uint32_t> sumStore;
    stackStore.resize (std::max (stackStore.size(), widthSize * static_cast<size_t> (div)));
    sumStore.resize (std::max (sumStore.size(), widthSize * 3));

    auto* sum = sumStore.data();
    auto* sumIn = sum + width;
    auto* sumOut = sumIn + width;
    const auto stackRow = [&] (int k) { return stackStore.data() + static_cast<size_t> (k) * widthSize; };
    const auto row = [&] (int y) { return bitmap.getLinePointer (y); };
    const auto step = bitmap.pixelStride;

    const auto* firstRow = row (0);
    for (int x = 0; x < width; ++x)
    {
        const std::uint32_t p = firstRow[x * step];
        sum[x] = p * static_cast<std::uint32_t> ((radius + 1) * (radius + 2) / 2);
        sumOut[x] = p * static_cast<std::uint32_t> (radius + 1);
        sumIn[x] = 0;
    }

    for (int k = 0; k <= radius; ++k)
        for (int x = 0; x < width; ++x)
            stackRow (k)[x] = firstRow[x * step];

    for (int i = 1; i <= radius; ++i)
    {
        const auto* source = row (std::min (i, last));
        auto* entry = stackRow (radius + i);
        const auto weight = static_cast<std::uint32_t> (radius + 1 - i);

        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t p = source[x * step];
            entry[x] = static_cast<std::uint8_t> (p);
            sum[x] += p * weight;
            sumIn[x] += p;
        }
    }

    auto sp = radius;
    auto ahead = std::min (radius + 1, last);

    for (int y = 0; y < height; ++y)
    {
        auto oldest = sp + div - radius;
        if (oldest >= div)
            oldest -= div;

        auto* out = row (y);
        const auto* incomingRow = row (ahead);
        auto* oldestEntry = stackRow (oldest);
        const auto* nextEntry = stackRow (sp + 1 >= div ? 0 : sp + 1);

        for (int x = 0; x < width; ++x)
        {
            out[x * step] = divide (sum[x]);
            sum[x] -= sumOut[x];
            sumOut[x] -= oldestEntry[x];
            const std::uint8_t incoming = incomingRow[x * step];
            oldestEntry[x] = incoming;
            sumIn[x] += incoming;
            sum[x] += sumIn[x];
            sumOut[x] += nextEntry[x];
            sumIn[x] -= nextEntry[x];
        }

        if (ahead < last)
            ++ahead;

        if (++sp >= div)
            sp = 0;
    }
}
} // namespace

void applyStackBlurBW (juce::Image& image, unsigned int radius)
{
    if (! image.isValid())
        return;

    const auto r = static_cast<int> (radius < 3 ? 2u : std::min (radius, 254u));
    const Divider divide { stackblur_mul[static_cast<size_t> (r)], stackblur_shr[static_cast<size_t> (r)] };

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    std::uint8_t stack[2 * 254 + 1];

    for (int y = 0; y < bitmap.height; ++y)
        blurLine (bitmap.getLinePointer (y), bitmap.width, bitmap.pixelStride, r, divide, stack);

    blurColumns (bitmap, r, divide);
}
} // namespace QVXStackBlur
