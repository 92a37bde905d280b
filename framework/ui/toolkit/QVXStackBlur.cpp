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

/** Grow-only scratch memory of the calling thread: repeated blurs of one size allocate nothing. */
template <typename Value>
Value* scratch (std::vector<Value>& store, size_t size)
{
    if (store.size() < size)
        store.resize (size);
    return store.data();
}

/** Blurs every column of a plane in place: count lines of width pixels, each line stride bytes after
    the previous, one byte per pixel (step bytes apart within a line). All columns run at once, line by
    line, each with its own running sums, so the inner loops walk memory in order and vectorise; the
    columns are taken in strips that keep the stacks in the first-level cache whatever the radius. */
template <int fixedStep>
void blurColumns (std::uint8_t* plane, int width, int count, std::ptrdiff_t stride, int dynamicStep, int radius, Divider divide)
{
    constexpr int stripWidth = 128;
    const auto step = fixedStep > 0 ? fixedStep : dynamicStep;
    const auto div = 2 * radius + 1;
    const auto last = count - 1;

    thread_local std::vector<std::uint8_t> stackStore;
    thread_local std::vector<std::uint32_t> sumStore;
    auto* const stack = scratch (stackStore, static_cast<size_t> (div * stripWidth));
    auto* const sum = scratch (sumStore, 3 * stripWidth);
    auto* const sumIn = sum + stripWidth;
    auto* const sumOut = sumIn + stripWidth;

    const auto line = [plane, stride] (int i) { return plane + i * stride; };
    const auto stackLine = [stack] (int k) { return stack + k * stripWidth; };
    const auto firstWeight = static_cast<std::uint32_t> ((radius + 1) * (radius + 2) / 2);

    for (int strip = 0; strip < width; strip += stripWidth)
    {
        const auto columns = std::min (stripWidth, width - strip);
        const auto at = [=] (std::uint8_t* l, int x) -> std::uint8_t& { return l[(strip + x) * step]; };

        // The stack starts as the first pixel r + 1 times (left half and centre), then pixels 1 to r.
        auto* first = line (0);
        for (int x = 0; x < columns; ++x)
        {
            const std::uint32_t p = at (first, x);
            sum[x] = p * firstWeight;
            sumOut[x] = p * static_cast<std::uint32_t> (radius + 1);
            sumIn[x] = 0;
        }

        for (int k = 0; k <= radius; ++k)
            for (int x = 0; x < columns; ++x)
                stackLine (k)[x] = at (first, x);

        for (int i = 1; i <= radius; ++i)
        {
            auto* source = line (std::min (i, last));
            auto* entry = stackLine (radius + i);
            const auto weight = static_cast<std::uint32_t> (radius + 1 - i);

            for (int x = 0; x < columns; ++x)
            {
                const std::uint32_t p = at (source, x);
                entry[x] = static_cast<std::uint8_t> (p);
                sum[x] += p * weight;
                sumIn[x] += p;
            }
        }

        auto sp = radius;
        auto ahead = std::min (radius + 1, last);

        for (int i = 0; i < count; ++i)
        {
            // Each output drops the oldest stack entry and takes in the pixel r + 1 ahead (clamped to
            // the last). That pixel lies ahead of the one written, except at the very end, where the
            // value no longer reaches an output.
            auto oldest = sp + radius + 1;
            if (oldest >= div)
                oldest -= div;
            const auto next = sp + 1 >= div ? 0 : sp + 1;

            auto* out = line (i);
            auto* incomingLine = line (ahead);
            auto* oldestEntry = stackLine (oldest);
            const auto* nextEntry = stackLine (next);

            for (int x = 0; x < columns; ++x)
            {
                at (out, x) = divide (sum[x]);
                sum[x] -= sumOut[x];
                sumOut[x] -= oldestEntry[x];
                const std::uint8_t incoming = at (incomingLine, x);
                oldestEntry[x] = incoming;
                sumIn[x] += incoming;
                sum[x] += sumIn[x];
                sumOut[x] += nextEntry[x];
                sumIn[x] -= nextEntry[x];
            }

            if (ahead < last)
                ++ahead;
            sp = next;
        }
    }
}

/** Copies a width x height plane (pixels step bytes apart) into a height x width one, in tiles. */
void transpose (const std::uint8_t* source, std::ptrdiff_t sourceStride, int step,
                std::uint8_t* target, std::ptrdiff_t targetStride, int targetStep, int width, int height)
{
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile)
        for (int x0 = 0; x0 < width; x0 += tile)
            for (int y = y0; y < std::min (y0 + tile, height); ++y)
                for (int x = x0; x < std::min (x0 + tile, width); ++x)
                    target[x * targetStride + y * targetStep] = source[y * sourceStride + x * step];
}
} // namespace

void applyStackBlurBW (juce::Image& image, unsigned int radius)
{
    if (! image.isValid())
        return;

    const auto r = static_cast<int> (radius < 3 ? 2u : std::min (radius, 254u));
    const Divider divide { stackblur_mul[static_cast<size_t> (r)], stackblur_shr[static_cast<size_t> (r)] };

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    const auto width = bitmap.width, height = bitmap.height, step = bitmap.pixelStride;
    auto* const pixels = bitmap.getLinePointer (0);

    // The horizontal pass runs as a vertical one over the transposed plane.
    thread_local std::vector<std::uint8_t> transposedStore;
    auto* const transposed = scratch (transposedStore, static_cast<size_t> (width) * static_cast<size_t> (height));
    transpose (pixels, bitmap.lineStride, step, transposed, height, 1, width, height);
    blurColumns<1> (transposed, height, width, height, 1, r, divide);
    transpose (transposed, height, 1, pixels, bitmap.lineStride, step, height, width);

    if (step == 1)
        blurColumns<1> (pixels, width, height, bitmap.lineStride, 1, r, divide);
    else
        blurColumns<0> (pixels, width, height, bitmap.lineStride, step, r, divide);
}
} // namespace QVXStackBlur
