/*
 * Runs a plate reverb one sample at a time on delay lines that share a single time counter.
 * DattorroVerb_create allocates the record and has initialize size the lines and taps for the
 * sample rate. DattorroVerb_process sends the input through four all-pass diffusers into two tank
 * halves, each fed by the other's last line, and then advances the counter. The outputs are not
 * stored: outputOf sums them from the taps on request, so they are read after the process call
 * they belong to.
 */
#include "dsp_toolkit/reverb/DattorroVerb.h"

#include "dsp_toolkit/reverb/DattorroVerbInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace icstdsp::dattorro
{

namespace
{

constexpr double referenceRate = 29761.0;
constexpr double maximumRate = 768000.0;

// Lengths at 29,761 Hz of the four input diffusers and of the tank's lines, and the output taps.
constexpr int inputDiffuserLength[4] = { 142, 107, 379, 277 };
constexpr int decayDiffuser1Length[2] = { 672, 908 };
constexpr int preDampingLength[2] = { 4453, 4217 };
constexpr int decayDiffuser2Length[2] = { 1800, 2656 };
constexpr int postDampingLength[2] = { 3720, 3163 };
// Indexed by the side that owns the line. The first two taps feed the opposite output and the
// third feeds the side's own.
constexpr int preDampingTaps[2][3] = { { 353, 3627, 1990 }, { 266, 2974, 2111 } };
// In this table and the next, the first tap feeds the side's own output and the second the
// opposite one. Each tap must stay shorter than its line.
constexpr int decayDiffuser2Taps[2][2] = { { 187, 1228 }, { 335, 1913 } };
constexpr int postDampingTaps[2][2] = { { 1066, 2673 }, { 121, 1996 } };

bool initLine (DelayBuffer& line, int n, double rate)
{
    return DelayBuffer_init (&line, lengthAt (n, rate));
}

template <std::size_t count>
void setTaps (DelayBuffer& line, const int (&taps)[count], double rate) noexcept
{
    // Offset 0 already holds the line's own length, so the taps start at 1.
    for (std::size_t i = 0; i < count; ++i)
        DelayBuffer_setDelay (&line, static_cast<unsigned> (i + 1), lengthAt (taps[i], rate));
}

void deleteLines (DattorroVerb* verb)
{
    for (auto& line : verb->inputDiffuser)
        DelayBuffer_delete (&line);
    for (int side = 0; side < 2; ++side)
    {
        DelayBuffer_delete (&verb->decayDiffuser1[side]);
        DelayBuffer_delete (&verb->preDampingDelay[side]);
        DelayBuffer_delete (&verb->decayDiffuser2[side]);
        DelayBuffer_delete (&verb->postDampingDelay[side]);
    }
}

} // namespace

// The output of one side (0 left, 1 right): three taps of the other side's tank added, then the
// own side's taps, summed in this order with the last term added.
double outputOf (const DattorroVerb* verb, int side) noexcept
{
    const int other = 1 - side;
    // process has already advanced time, so a tap of delay 1 would return the newest value
    // written.
    const std::uint32_t t = verb->time;
    double y = DelayBuffer_read (&verb->preDampingDelay[other], 1, t);
    y += DelayBuffer_read (&verb->preDampingDelay[other], 2, t);
    y -= DelayBuffer_read (&verb->decayDiffuser2[other], 2, t);
    y += DelayBuffer_read (&verb->postDampingDelay[other], 2, t);
    y -= DelayBuffer_read (&verb->preDampingDelay[side], 3, t);
    y -= DelayBuffer_read (&verb->decayDiffuser2[side], 1, t);
    y += DelayBuffer_read (&verb->postDampingDelay[side], 1, t);
    return y;
}

// Every allocation and release here goes through this pair. Swap both together, and not while an
// instance is alive, since its blocks must go back to the matching releaser.
Allocator allocate = std::calloc;
Releaser release = std::free;

std::uint32_t slotsFor (std::uint32_t length) noexcept
{
    std::uint32_t slots = 1;
    // With slots equal to length, DelayBuffer_process would read back the sample it had just
    // written instead of the one written length samples ago.
    while (slots <= length)
        slots <<= 1;
    return slots;
}

std::uint32_t lengthAt (int n, double rate) noexcept
{
    const double seconds = static_cast<double> (n) / referenceRate;
    // Rounding up turns 142 samples at 29,761 Hz into 211 at 44,100 Hz (210.4 before rounding).
    return static_cast<std::uint32_t> (std::ceil (seconds * rate));
}

bool DelayBuffer_init (DelayBuffer* line, std::uint32_t length)
{
    std::memset (line, 0, sizeof (DelayBuffer));
    const std::uint32_t slots = slotsFor (length);
    line->buffer = static_cast<double*> (allocate (slots, sizeof (double)));
    if (line->buffer == nullptr)
        return false;
    line->mask = slots - 1;
    // Adding slots - length equals stepping back by length under the mask: 211 samples in 256
    // slots give an offset of 45.
    line->readOffset[0] = slots - length;
    return true;
}

void DelayBuffer_delete (DelayBuffer* line)
{
    // The buffer is null if its allocation failed, so a replacement releaser must accept null as
    // free does.
    release (line->buffer);
    line->buffer = nullptr;
}

bool initialize (DattorroVerb* verb, double sampleRate)
{
    // Sets the time, filter states and buffer pointers to zero. Calling this on a live record
    // would lose its lines without freeing them.
    std::memset (verb, 0, sizeof (DattorroVerb));
    const double rate = std::fmin (maximumRate, sampleRate);
    verb->sampleRate = rate;

    bool allocated = true;
    // The init call stands before && allocated, so each line is still tried after an earlier one
    // has failed.
    for (int i = 0; i < 4; ++i)
        allocated = initLine (verb->inputDiffuser[i], inputDiffuserLength[i], rate) && allocated;
    for (int side = 0; side < 2; ++side)
    {
        allocated = initLine (verb->decayDiffuser1[side], decayDiffuser1Length[side], rate) && allocated;
        allocated = initLine (verb->preDampingDelay[side], preDampingLength[side], rate) && allocated;
        allocated = initLine (verb->decayDiffuser2[side], decayDiffuser2Length[side], rate) && allocated;
        allocated = initLine (verb->postDampingDelay[side], postDampingLength[side], rate) && allocated;
        // Needs the mask set by initLine. After a failed allocation it only computes offsets and
        // touches no buffer.
        setTaps (verb->preDampingDelay[side], preDampingTaps[side], rate);
        setTaps (verb->decayDiffuser2[side], decayDiffuser2Taps[side], rate);
        setTaps (verb->postDampingDelay[side], postDampingTaps[side], rate);
    }

    verb->inputDiffusion1 = 0.75;
    verb->inputDiffusion2 = 0.625;
    verb->decayDiffusion = 0.7;
    verb->dampingCoefficient = 0.95;
    verb->decay = 0.75;
    // Same rule as DattorroVerb_setDecay: 0.9 is limited to 0.5. Keep the two in step.
    verb->decayDiffusion2 = clamp (0.75 + 0.15, 0.25, 0.5);
    return allocated;
}

} // namespace icstdsp::dattorro

using namespace icstdsp::dattorro;

extern "C" {

DattorroVerb* DattorroVerb_create (double sampleRate)
{
    // Written as a negation so that NaN, for which every comparison is false, is rejected too.
    if (! (sampleRate > 0.0))
        return nullptr;
    auto* verb = static_cast<DattorroVerb*> (allocate (1, sizeof (DattorroVerb)));
    if (verb == nullptr)
        return nullptr;
    if (! initialize (verb, sampleRate))
    {
        // Frees the lines that did get storage, then the record.
        DattorroVerb_delete (verb);
        return nullptr;
    }
    return verb;
}

void DattorroVerb_delete (DattorroVerb* verb)
{
    if (verb == nullptr)
        return;
    // The line pointers live inside the record, so the lines must be released first.
    deleteLines (verb);
    release (verb);
}

void DattorroVerb_process (DattorroVerb* verb, double input)
{
    // All lines use this one time value for the whole sample; it changes only after both sides are
    // done.
    const std::uint32_t t = verb->time;

    double v = AllPassFilter_process (&verb->inputDiffuser[0], t, verb->inputDiffusion1, input);
    v = AllPassFilter_process (&verb->inputDiffuser[1], t, verb->inputDiffusion1, v);
    v = AllPassFilter_process (&verb->inputDiffuser[2], t, verb->inputDiffusion2, v);
    v = AllPassFilter_process (&verb->inputDiffuser[3], t, verb->inputDiffusion2, v);

    // The left side reads the right's last line before the right writes it; the right then reads
    // the left's, just written: both see the value written one line length earlier.
    for (int side = 0; side < 2; ++side)
    {
        const double fromOther = DelayBuffer_read (&verb->postDampingDelay[1 - side], 0, t);
        // decay is applied here and again after the damping, so a full trip through both halves
        // scales the signal by decay to the fourth power, about 0.32 at 0.75.
        double u = v + verb->decay * fromOther;
        // The first decay diffuser takes its gain negated, unlike the second one below.
        u = AllPassFilter_process (&verb->decayDiffuser1[side], t, -verb->decayDiffusion, u);
        u = DelayBuffer_process (&verb->preDampingDelay[side], t, u);
        u = verb->decay * LowPassFilter_process (&verb->damping[side], verb->dampingCoefficient, u);
        u = AllPassFilter_process (&verb->decayDiffuser2[side], t, verb->decayDiffusion2, u);
        DelayBuffer_write (&verb->postDampingDelay[side], t, u);
    }

    // The counter may wrap at 2^32: every slot count is a power of two, so the masked positions
    // carry on without a break.
    verb->time = t + 1u;
}

double DattorroVerb_getLeft (DattorroVerb* verb)
{
    return outputOf (verb, 0);
}

double DattorroVerb_getRight (DattorroVerb* verb)
{
    return outputOf (verb, 1);
}

void DattorroVerb_setInputDiffusion1 (DattorroVerb* verb, double value) { verb->inputDiffusion1 = value; }
void DattorroVerb_setInputDiffusion2 (DattorroVerb* verb, double value) { verb->inputDiffusion2 = value; }
void DattorroVerb_setDecayDiffusion (DattorroVerb* verb, double value) { verb->decayDiffusion = value; }
void DattorroVerb_setDamping (DattorroVerb* verb, double value) { verb->dampingCoefficient = value; }

void DattorroVerb_setDecay (DattorroVerb* verb, double value)
{
    verb->decay = value;
    // A decay of 0.05 gives 0.25, 0.2 gives 0.35, and 0.35 or more gives 0.5.
    verb->decayDiffusion2 = clamp (value + 0.15, 0.25, 0.5);
}

} // extern "C"
