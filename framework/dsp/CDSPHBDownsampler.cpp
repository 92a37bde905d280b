#include "framework/dsp/CDSPHBDownsampler.h"

#include "framework/dsp/CDSPHBKernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace r8b
{

namespace
{
/** One output per even centre whose window x[2k - 2n + 1] .. x[2k + 2n - 1] lies in the first `available`
    samples of history; returns the number of outputs. */
template <int n>
int convolveHalving (const double* taps, const double* history, int available, double* output)
{
    const auto window = 4 * n - 1;
    int made = 0;

    for (int start = 0; start + window <= available; start += 2)
    {
        const double* centre = history + start + 2 * n - 1;
        double sum = centre[0];

        for (int i = 0; i < n; ++i)
            sum += taps[i] * (centre[-2 * i - 1] + centre[2 * i + 1]);

        output[made++] = sum;
    }

    return made;
}

template <int... counts>
auto makeRoutineTable (std::integer_sequence<int, counts...>)
{
    using Routine = int (*) (const double*, const double*, int, double*);
    return std::array<Routine, sizeof... (counts)> { &convolveHalving<counts + 1>... };
}
} // namespace

CDSPHBDownsampler::CDSPHBDownsampler (int steepnessIndex, bool thirdBand, double incomingLatencyFrac)
{
    const auto& kernel = CDSPHBKernels::get (steepnessIndex, thirdBand);
    tapCount = kernel.tapCount;
    std::copy (kernel.taps, kernel.taps + tapCount, taps);

    static const auto routines = makeRoutineTable (std::make_integer_sequence<int, CDSPHBKernels::maxTaps>());
    convolve = routines[static_cast<std::size_t> (tapCount - 1)];

    const auto halved = incomingLatencyFrac * 0.5;
    latency = static_cast<int> (halved);
    latencyFrac = halved - latency;

    buffer.alloc (capacity + 4 * tapCount);
    clear();
}

int CDSPHBDownsampler::getInLenBeforeOutPos (int outputPosition) const
{
    return static_cast<int> ((outputPosition + latency + latencyFrac) * 2.0) + 2 * tapCount - 1;
}

void CDSPHBDownsampler::clear()
{
    buffer.clear();
    // 2n - 1 zeros stand for the samples before the first input, so the first output is centred on it.
    buffered = 2 * tapCount - 1;
    outputsToDrop = latency;
}

int CDSPHBDownsampler::process (double* input, int inputLength, double*& output)
{
    int produced = 0;

    while (inputLength > 0)
    {
        const auto chunk = std::min (inputLength, buffer.getSize() - buffered);
        std::memcpy (buffer.get() + buffered, input, sizeof (double) * static_cast<std::size_t> (chunk));
        buffered += chunk;
        input += chunk;
        inputLength -= chunk;

        auto made = convolve (taps, buffer.get(), buffered, output + produced);
        const auto consumed = 2 * made;

        if (outputsToDrop > 0)
        {
            const auto dropped = std::min (outputsToDrop, made);
            std::memmove (output + produced, output + produced + dropped,
                          sizeof (double) * static_cast<std::size_t> (made - dropped));
            outputsToDrop -= dropped;
            made -= dropped;
        }

        produced += made;

        // The next window starts at the next even centre; an odd leftover stays in front of it.
        std::memmove (buffer.get(), buffer.get() + consumed, sizeof (double) * static_cast<std::size_t> (buffered - consumed));
        buffered -= consumed;
    }

    return produced;
}

} // namespace r8b
