#pragma once

// Inside the plate reverb: its state record, delay lines and filter steps. Not exported; the
// reverb's own source and its tests include this header.

#include "dsp_toolkit/reverb/DattorroVerb.h"

#include <cstddef>
#include <cstdint>

namespace icstdsp::dattorro
{

/** A delay line of a power-of-two number of slots. Masks, offsets and the time counter are 32 bits
    wide, so every line up to the rate clamp fits; an element delay samples old sits at
    (time + offset) & mask. Offset 0 is the line's own length, offsets 1 ... 3 output taps. */
struct DelayBuffer
{
    double* buffer;
    std::uint32_t mask;
    std::uint32_t readOffset[4];
};

/** The allocation the reverb makes (record and lines), zeroed like calloc, and its release (like
    free); tests swap them to make an allocation fail and to count what is released. */
using Allocator = void* (*) (std::size_t count, std::size_t size);
using Releaser = void (*) (void* block);
extern Allocator allocate;
extern Releaser release;

/** Slots for a line of length samples: the smallest power of two strictly greater (0 gets 1). */
std::uint32_t slotsFor (std::uint32_t length) noexcept;

/** Length in samples of a line or tap of n samples at 29,761 Hz, at rate: ceil (n / 29761 * rate). */
std::uint32_t lengthAt (int n, double rate) noexcept;

/** Clears the record and allocates zeroed slots; false (no storage, mask 0) when that fails. */
bool DelayBuffer_init (DelayBuffer* line, std::uint32_t length);
void DelayBuffer_delete (DelayBuffer* line);

inline void DelayBuffer_write (DelayBuffer* line, std::uint32_t time, double x) noexcept
{
    line->buffer[time & line->mask] = x;
}

inline double DelayBuffer_read (const DelayBuffer* line, unsigned tap, std::uint32_t time) noexcept
{
    return line->buffer[(time + line->readOffset[tap]) & line->mask];
}

inline double DelayBuffer_process (DelayBuffer* line, std::uint32_t time, double x) noexcept
{
    DelayBuffer_write (line, time, x);
    return DelayBuffer_read (line, 0, time);
}

inline void DelayBuffer_setDelay (DelayBuffer* line, unsigned tap, std::uint32_t delay) noexcept
{
    line->readOffset[tap] = line->mask - delay + 1u;
}

/** One all-pass step of gain g through the line. */
inline double AllPassFilter_process (DelayBuffer* line, std::uint32_t time, double g, double x) noexcept
{
    const double y = DelayBuffer_read (line, 0, time);
    const double w = x - g * y;
    DelayBuffer_write (line, time, w);
    return g * w + y;
}

/** One-pole low-pass: state moves toward x by k. */
inline double LowPassFilter_process (double* state, double k, double x) noexcept
{
    *state = *state + k * (x - *state);
    return *state;
}

inline double clamp (double x, double low, double high) noexcept
{
    return x < low ? low : (high < x ? high : x);
}

} // namespace icstdsp::dattorro

/** The reverb's state, fields in the order of the tank's description. */
struct DattorroVerb
{
    // Four input diffusers, the two first decay diffusers, the two first tank delays.
    icstdsp::dattorro::DelayBuffer inputDiffuser[4];
    icstdsp::dattorro::DelayBuffer decayDiffuser1[2];     // left, right
    icstdsp::dattorro::DelayBuffer preDampingDelay[2];     // left, right
    double damping[2];                                     // left, right low-pass states
    icstdsp::dattorro::DelayBuffer decayDiffuser2[2];      // left, right
    icstdsp::dattorro::DelayBuffer postDampingDelay[2];    // left, right
    double inputDiffusion1;
    double inputDiffusion2;
    double decayDiffusion;
    double dampingCoefficient;
    double decay;
    double decayDiffusion2;
    double sampleRate;
    std::uint32_t time;
};

namespace icstdsp::dattorro
{

/** Builds the record in place for rate (clamped to at most 768,000); false when a line cannot be
    allocated (the lines that were allocated stay for the caller to free). */
bool initialize (DattorroVerb* verb, double sampleRate);

/** The left (side 0) or right (side 1) output of the last processed sample. */
double outputOf (const DattorroVerb* verb, int side) noexcept;

} // namespace icstdsp::dattorro
