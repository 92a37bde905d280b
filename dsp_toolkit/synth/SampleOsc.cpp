/*
 * Plays a sample buffer at a gliding speed through a 10-tap interpolator, once or looped. PreComp
 * must first extend and filter the buffer in place, and only once, since a second pass would
 * filter it again. Update then carries position and increment from call to call, and returns 0
 * while playing, 1 past the end and -1 before the start.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/synth/SynthShared.h"

#include <cstdint>

namespace icstdsp
{

namespace
{

constexpr std::int64_t one = std::int64_t { 1 } << 32;   // one sample in the 32.32 positions
constexpr int guardSamples = 16;

// Half of a symmetric 17-tap FIR (the centre last) that lifts the upper spectrum the interpolation
// kernel attenuates; gain about 1.003 at 0 Hz.
constexpr float emphasisAbove47500[9] = { 0.0028f, -0.0119f, 0.0322f, -0.0709f, 0.1375f,
                                          -0.2544f, 0.4384f, -0.6334f, 1.7224f };
constexpr float emphasisUpTo47500[9] = { 0.0074f, -0.0251f, 0.0561f, -0.1067f, 0.1849f,
                                         -0.3117f, 0.5023f, -0.7006f, 1.7897f };

std::int64_t toFixed (float samples) noexcept
{
    return synth::truncToInt64 (samples * 4294967296.0f);   // product in single precision
}

} // namespace

void SampleOsc::PreComp (float* data, int size, int loop, float fs)
{
    if (size < 0)
        return;
    const int n = loop < size ? loop : size;
    // The guard continues the loop past the end: size 10 and loop 3 put data[7], data[8], data[9],
    // data[7] and so on from data[10]. The buffer needs room for size + 16 floats.
    for (int i = 0; i < guardSamples; ++i)
        data[size + i] = n >= 1 ? data[size - n + i % n] : 0.0f;

    const float* half = fs > 47500.0f ? emphasisAbove47500 : emphasisUpTo47500;
    float taps[17], state[16] = {};
    for (int k = 0; k < 9; ++k)
        taps[k] = taps[16 - k] = half[k];
    BlkDsp::fir (data, size + guardSamples, taps, 16, state);
}

int SampleOsc::Update (float* out, float* data, int n, float a, float speed, int size, int start, float loop)
{
    // A negative start continues from the stored position and increment.
    if (start >= 0)
    {
        position = (static_cast<std::int64_t> (start < size ? start : size) + 4) * one;
        increment = toFixed (speed);
    }
    // The last position below end reads from data[size + 3], so its ten taps reach data[size +
    // 12], inside the guard.
    const std::int64_t end = (static_cast<std::int64_t> (size) + 4) * one;
    const std::int64_t loopFixed = toFixed (loop);
    const std::int64_t loopLength = loopFixed < static_cast<std::int64_t> (size) * one ? loopFixed
                                                                                      : static_cast<std::int64_t> (size) * one;
    if (n <= 0)
        return 0;

    const std::int64_t step = synth::truncToInt64 ((speed * 4294967296.0f - static_cast<float> (increment)) * a);
    const float* const kernel = c;
    for (int i = 0; i < n; ++i)
    {
        // Unsigned, so a position before the start counts as out of range too.
        if (static_cast<std::uint64_t> (position) >= static_cast<std::uint64_t> (end))
        {
            const int remaining = n - i;
            if (position < 0 || loopLength <= 0)
            {
                BlkDsp::set (out + i, 0.0f, remaining);
                // The glide runs on through the silent samples, so the speed can still turn back.
                increment += step * remaining;
                // Playback resumes from the edge it left once the speed turns back.
                if (position < 0)
                {
                    if (increment > 0)
                        position = 0;
                    return -1;
                }
                if (increment < 0)
                    position = end - 1;
                return 1;
            }
            position -= loopLength;
            // An increment longer than the loop needs more than one wrap: end 14, loop 3 and
            // position 21 give 18, then 4 % 3 + 14 - 3 = 12.
            if (position >= end)
                position = (position - end) % loopLength + end - loopLength;
        }

        // The top 11 fraction bits pick one of 2048 tap sets: fraction 0.5 gives set 1024.
        const float* const taps = kernel + 10 * static_cast<int> ((position & 0xffffffff) >> 21);
        const float* const x = data + (position >> 32);
        float sum = 0.0f;
        for (int k = 0; k < 10; ++k)
            sum += taps[k] * x[k];
        out[i] = sum;

        position += increment;
        increment += step;
    }
    return 0;
}

} // namespace icstdsp
