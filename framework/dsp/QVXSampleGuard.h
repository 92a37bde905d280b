#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>

/** Keeps samples that no audio holds out of everything behind it: a NaN, an infinity, or a finite
    magnitude beyond absurdMagnitude, as a host or a plug-in before this one may pass by mistake. Each
    takes the place of its channel's last good sample, so one bad sample costs about that sample: no
    burst through a resonance, no dropout, no click from filters cleared to recover. A run of them
    fades the held sample out (time constant holdFadeSeconds), so a long one plays as silence, not as
    a constant offset.

    Also the scan the check is made of, for owners that check their own output the same way: without
    the sign bit a float's bits order as its magnitude does, NaN above infinity above every finite
    value, so one integer pass in vectors finds the level and whether any sample is bad.

    Threads: prepare while no block runs; process on the audio thread, never allocating. */
class QVXSampleGuard
{
public:
    /** Magnitudes above 2^20 (about 1.05e6, +120 dBFS) count as bad: no audio signal reaches them.
        The phaser's loudest setting ("Disperse" at the top of the feedback range, 1 / (1 - 0.999) =
        1000 times its input at a resonance) with both its gains at +12 dB makes about 15850 of a
        full-scale input, 36 dB below. */
    static constexpr std::int32_t absurdBits = (127 + 20) << 23;
    static constexpr float absurdMagnitude = 1048576.0f;
    static constexpr double holdFadeSeconds = 0.002;

    /** Forgets the held samples (the next bad one before a good one becomes 0) and sets the fade of a
        run of bad samples for this rate, in Hz. */
    void prepare (double sampleRate) noexcept;

    /** Replaces the bad samples among numSamples of channel 0 or 1, in place. A block without one
        costs one vector pass. */
    void process (float* samples, int channel, int numSamples) noexcept;

    /** The largest magnitude among the samples, as the bits of a float without its sign; 0 for none. */
    static std::int32_t highestMagnitudeBits (const float* samples, int numSamples) noexcept;

    /** Whether a magnitude's bits (from highestMagnitudeBits) are a bad sample's. */
    static bool isBad (std::int32_t magnitudeBits) noexcept { return magnitudeBits > absurdBits; }

    /** A sample's magnitude as the bits of a float without its sign. */
    static std::int32_t magnitudeBitsOf (float sample) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return bits & 0x7fffffff;
    }

    /** The magnitude those bits stand for. */
    static float magnitudeFromBits (std::int32_t magnitudeBits) noexcept;

private:
    void _replaceBadSamples (float* samples, float& held, int numSamples) const noexcept;

    std::array<float, 2> lastGood {};
    float holdFade = 0.0f;

    JUCE_LEAK_DETECTOR (QVXSampleGuard)
};
