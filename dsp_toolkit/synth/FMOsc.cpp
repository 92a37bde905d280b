/*
 * Generates a cosine from a lookup table, with the phase kept as a 32-bit integer whose full range
 * is one cycle, so overflow simply enters the next cycle. UpdateCar writes float audio and
 * UpdateMod integer phase offsets, the kind that pm takes; both share _update, where they differ
 * in amplitude scaling and output format. Pitch, amplitude and feedback glide by steps fixed at
 * the start of the block. pm is read for each sample.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <cstdint>

namespace icstdsp
{

void FMOsc::UpdateCar (float* out, int n, float a, float pitch, float amp, float fb, int* pm, bool add)
{
    _update<true> (out, n, a, pitch, amp, fb, pm, add);
}

void FMOsc::UpdateMod (int* out, int n, float a, float pitch, float amp, float fb, int* pm, bool add)
{
    _update<false> (out, n, a, pitch, amp, fb, pm, add);
}

template <bool carrier>
void FMOsc::_update (void* out, int n, float a, float pitch, float amp, float fb, int* pm, bool add)
{
    using namespace synth;

    const std::int32_t incrementStep = glideStep (pitchIncrement (pitch, logRange, minIncrement), increment, a);

    const float feedbackAmount = fb < 1.0f ? fb : 1.0f;
    // At full feedback (feedback >> 15) * last peaks at 41,287 * 16,383, about 6.8e8: within a
    // signed 32-bit int, and 0.16 of a cycle.
    const float feedbackTarget = feedbackAmount > 0.0f ? feedbackAmount * 1352914560.0f : 0.0f;   // 0.63 * 2^31
    const std::int32_t feedbackStep = glideStep (feedbackTarget, feedback, a);

    float carrierStep = 0.0f;
    std::int32_t modulatorStep = 0;
    if constexpr (carrier)
    {
        // 4,095 * 2^-26: a table value of 16,383 gives 0.9997.
        const float target = clampTo (amp, 1.0e-8f, 1.0f) * 6.10202551e-5f;
        carrierStep = (target - carrierAmplitude) * a;
    }
    else
    {
        const float amount = amp < 1.0f ? amp : 1.0f;
        // The factor is the largest float below 2^31, so the target still converts to a 32-bit
        // int.
        const float target = amount > 0.0f ? amount * 2147483520.0f : 0.0f;   // 2^31 - 128
        modulatorStep = glideStep (target, modulatorAmplitude, a);
    }

    std::uint32_t newPhase;
    if (handshake.Take (newPhase))
    {
        phase = newPhase;
        // Without this the first sample after a phase reset would be modulated by one from before
        // it.
        last = 0;
    }

    const std::int16_t* const cosine = tab;
    const auto sample = [cosine] (std::uint32_t x)
    {
        // x = 2^31 gives j = -16,384, so tab must hold 16,385 entries.
        const std::int32_t j = static_cast<std::int32_t> (x) >> 17;   // -16,384 ... 16,383
        return static_cast<std::int32_t> (cosine[j < 0 ? -j : j]);     // cos is even: half a period suffices
    };
    const auto write = [out, add, this] (int i, std::int32_t s)
    {
        if constexpr (carrier)
        {
            const float value = static_cast<float> (s) * carrierAmplitude;
            auto* audio = static_cast<float*> (out);
            audio[i] = add ? audio[i] + value : value;
        }
        else
        {
            // Full amplitude times a table peak is nearly 2^21 * 2^14 = 2^35, eight cycles: the
            // product needs 64 bits, and keeping the low 32 drops only whole cycles.
            const auto value = static_cast<std::uint32_t> (static_cast<std::int64_t> (modulatorAmplitude >> 10) * s);
            auto* offsets = static_cast<int*> (out);
            offsets[i] = static_cast<int> (add ? static_cast<std::uint32_t> (offsets[i]) + value : value);
        }
    };
    const auto advance = [&]
    {
        if constexpr (carrier)
            carrierAmplitude += carrierStep;
        else
            modulatorAmplitude = wrapAdd (modulatorAmplitude, modulatorStep);
        phase += static_cast<std::uint32_t> (increment);
        increment = wrapAdd (increment, incrementStep);
    };

    if (feedback == 0 && feedbackStep == 0)
    {
        // No self modulation: no sample waits for the one before it.
        for (int i = 0; i < n; ++i)
        {
            const std::int32_t s = sample (static_cast<std::uint32_t> (pm[i]) + phase);
            // Kept up to date so that feedback starting in a later block has the true previous
            // sample.
            last = s;
            write (i, s);
            advance();
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // One-sample self modulation, then the external offset; all of it wraps.
        const auto selfModulation = static_cast<std::uint32_t> ((feedback >> 15) * last);
        const std::int32_t s = sample (selfModulation + static_cast<std::uint32_t> (pm[i]) + phase);
        last = s;
        write (i, s);
        advance();
        feedback = wrapAdd (feedback, feedbackStep);
    }
}

} // namespace icstdsp
