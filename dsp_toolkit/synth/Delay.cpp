#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <algorithm>
#include <new>

namespace icstdsp
{

Delay::Delay (int size, float fs, float y)
    : directGain (y)
{
    capacity = std::max (1, size);
    line = new (std::nothrow) float[static_cast<std::size_t> (capacity)] {};
    if (line == nullptr)
        capacity = 0;
    const float samples = 0.02f * fs;
    fadeLength = samples >= 1.0f ? (samples < 1.0e9f ? static_cast<int> (samples) : 1000000000) : 1;
    fadeStep = 1.0f / static_cast<float> (fadeLength);
}

Delay::~Delay()
{
    delete[] line;
}

void Delay::SetType (int delay) noexcept
{
    target = std::clamp (delay, 0, capacity);
}

void Delay::Update (float* in, float* out, int n)
{
    if (n <= 0)
        return;
    if (line != nullptr)
        BlkDsp::delay (out, in, n, line, position, active);
    else
        std::copy (in, in + n, out);
    if (state == 0 && active == target)
        return;

    // The change: fade out to the scaled input, let the line refill at the new length while the
    // scaled input plays, fade back in. The weights act on the delayed samples already in out.
    int i = 0;
    for (;;)
    {
        if (state == 0)
        {
            pending = target;
            counter = fadeLength;
            g = 1.0f;
            state = 1;
            continue;
        }
        const int k = std::min (counter, n - i);
        if (state == 2)
            for (int j = 0; j < k; ++j, ++i)
                out[i] = directGain * in[i];
        else
            for (int j = 0; j < k; ++j, ++i)
            {
                g = state == 1 ? g - fadeStep : g + fadeStep;
                out[i] = g * out[i] + (1.0f - g) * directGain * in[i];
            }
        counter -= k;
        if (counter > 0 || (state == 3 && i == n))
            return;

        if (state == 1)
        {
            // The rest of this block was delayed by the old length; the line needs pending more
            // samples to refill at the new one.
            active = pending;
            counter = pending + (n - i);
            state = 2;
        }
        else if (state == 2)
        {
            counter = fadeLength;
            state = 3;
        }
        else
        {
            state = 0;
            return;
        }
    }
}

} // namespace icstdsp
