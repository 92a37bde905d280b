#include "framework/dsp/CDSPHBUpsampler.h"

#include "framework/dsp/CDSPHBKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace r8b
{

namespace
{
/** Output pairs for every centre whose window x[k - n + 1] .. x[k + n] lies in the first `available`
    samples of history; returns the number of centres done. One instance per tap count, so the tap loop is
    unrolled by the compiler. */
template <int n>
int convolvePairs (const double* taps, const double* history, int available, double* output)
{
    const auto centres = available - 2 * n + 1;

    for (int k = 0; k < centres; ++k)
    {
        const double* centre = history + k + n - 1;
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += taps[i] * (centre[-i] + centre[i + 1]);

        output[2 * k] = centre[0];
        output[2 * k + 1] = sum;
    }

    return std::max (centres, 0);
}

template <int... counts>
auto makeRoutineTable (std::integer_sequence<int, counts...>)
{
    using Routine = int (*) (const double*, const double*, int, double*);
    return std::array<Routine, sizeof... (counts)> { &convolvePairs<counts + 1>... };
}
} // namespace

CDSPHBUpsampler::CDSPHBUpsampler (int steepnessIndex, bool thirdBand, double incomingLatencyFrac)
{
    const auto& kernel = CDSPHBKernels::get (steepnessIndex, thirdBand);
    tapCount = kernel.tapCount;
    std::copy (kernel.taps, kernel.taps + tapCount, taps);

    static const auto routines = makeRoutineTable (std::make_integer_sequence<int, CDSPHBKernels::maxTaps>());
    convolve = routines[static_cast<std::size_t> (tapCount - 1)];

    const auto doubled = 2.0 * incomingLatencyFrac;
    latency = static_cast<int> (doubled);
    latencyFrac = doubled - latency;

    buffer.alloc (capacity + 2 * tapCount);
    clear();
}

int CDSPHBUpsampler::getInLenBeforeOutPos (int outputPosition) const
{
    return static_cast<int> ((outputPosition + latency + latencyFrac) * 0.5) + tapCount;
}

void CDSPHBUpsampler::clear()
{
    buffer.clear();
    // n - 1 zeros stand for the samples before the first input, so the first pair is centred on it.
    buffered = tapCount - 1;
    outputsToDrop = latency;
}

int CDSPHBUpsampler::process (double* input, int inputLength, double*& output)
{
    const auto keep = 2 * tapCount - 1;
    int produced = 0;

    while (inputLength > 0)
    {
        const auto chunk = std::min (inputLength, buffer.getSize() - buffered);
        std::memcpy (buffer.get() + buffered, input, sizeof (double) * static_cast<std::size_t> (chunk));
        buffered += chunk;
        input += chunk;
        inputLength -= chunk;

        const auto centres = convolve (taps, buffer.get(), buffered, output + produced);
        auto made = 2 * centres;

        if (outputsToDrop > 0)
        {
            const auto dropped = std::min (outputsToDrop, made);
            std::memmove (output + produced, output + produced + dropped,
                          sizeof (double) * static_cast<std::size_t> (made - dropped));
            outputsToDrop -= dropped;
            made -= dropped;
        }

        produced += made;

        // Keep the window history for the next centre at the start of the buffer.
        const auto remaining = std::min (buffered, keep);
        std::memmove (buffer.get(), buffer.get() + buffered - remaining, sizeof (double) * static_cast<std::size_t> (remaining));
        buffered = remaining;
    }

    return produced;
}

} // namespace r8b
