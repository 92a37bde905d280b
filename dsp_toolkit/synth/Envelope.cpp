/*
 * Plays an envelope as a chain of segments, each with a type, level, time and successor. SetParam
 * and Preset edit the tables, and Event posts a request that waits for the next Update. Update
 * first acts on posted events, then renders the active segment until it runs out or the block is
 * full. SetSegment converts a table entry into the curve coefficients and sample count that Update
 * reads, starting from the last output so that segments join.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <algorithm>
#include <cmath>

namespace icstdsp
{

namespace
{

// Still a count that Update decrements: 2^31 - 1 samples, about 12 hours at 48 kHz.
constexpr int forever = 0x7fffffff;

float clampedDuration (float samples) noexcept
{
    return synth::clampTo (samples, 1.0f, 500000.0f);
}

// Half away from zero, in double precision, of a value already within an int's range.
int roundedIndex (float value, int high) noexcept
{
    return static_cast<int> (std::round (static_cast<double> (synth::clampTo (value, 0.0f, static_cast<float> (high)))));
}

} // namespace

Envelope::Envelope (float T1, float T2, int count)
{
    const float t1 = clampedDuration (T1), t2 = clampedDuration (T2);
    sqrtT2 = std::sqrt (t2);
    H = 0.5f * std::log (t1 / t2);
    // Segments 0 to E - 1 can be set. The extra entry at E keeps type 5, level 0 and itself as
    // successor, because SetParam refuses that index, so a chain ending there falls to zero and
    // rests.
    E = std::max (3, count);
    releaseIndex = E;
    active = E;
    const auto size = static_cast<std::size_t> (E) + 1u;
    types = new int[size];
    successors = new int[size];
    levels = new float[size] {};
    times = new float[size] {};
    depths = new float[size] {};
    std::fill (types, types + size, 5);
    std::fill (successors, successors + size, E);
}

Envelope::~Envelope()
{
    delete[] types;
    delete[] successors;
    delete[] levels;
    delete[] times;
    delete[] depths;
}

void Envelope::SetParam (int param, float value, int segment)
{
    const bool settable = segment >= 0 && segment < E;
    switch (param)
    {
        case 0: if (settable) times[segment] = synth::clampTo (value, 0.0f, 1.0f); break;
        case 1: if (settable) depths[segment] = synth::clampTo (value, -1.0f, 1.0f); break;
        case 2: if (settable) levels[segment] = synth::clampTo (value, -1.0f, 1.0f); break;
        case 3: sensitivity = synth::clampTo (value, 0.0f, 1.0f); break;
        case 4: if (settable) types[segment] = roundedIndex (value, 5); break;
        case 5:
            if (settable)
            {
                successors[segment] = roundedIndex (value, E);
                // Changing the chain stops what is playing: the next Update moves to segment E,
                // and it takes a later Event (0) to start again.
                Event (2);
            }
            break;
        case 6:
            releaseIndex = roundedIndex (value, E);
            Event (2);
            break;
        default: break;
    }
}

void Envelope::Event (int e) noexcept
{
    // The value goes in before the count is raised with release order, so an Update that acquires
    // the new count also sees this event or a newer one.
    event.store (e, std::memory_order_relaxed);
    eventCount.fetch_add (1, std::memory_order_release);
}

void Envelope::Preset (int p)
{
    struct Step
    {
        int param;
        float value;
        int segment;
    };
    // Preset 0: attack (type 2 to full level), decay/sustain (type 5 toward level 1), release
    // (type 5 to 0, repeating). Preset 1: attack (type 2 to level 0), linear decay (type 3 to
    // level 1), sustain (type 5 toward level 2), release at segment 3 (type 5 toward level 3).
    static constexpr Step presets[2][9] = {
        { { 5, 1.0f, 0 }, { 4, 2.0f, 0 }, { 2, 1.0f, 0 }, { 5, 2.0f, 1 }, { 4, 5.0f, 1 }, { 6, 2.0f, 0 },
          { 5, 2.0f, 2 }, { 4, 5.0f, 2 }, { 2, 0.0f, 2 } },
        { { 5, 1.0f, 0 }, { 4, 2.0f, 0 }, { 5, 2.0f, 1 }, { 4, 3.0f, 1 }, { 5, 3.0f, 2 }, { 4, 5.0f, 2 },
          { 6, 3.0f, 0 }, { 5, 3.0f, 3 }, { 4, 5.0f, 3 } },
    };
    if (p != 0 && p != 1)
        return;
    // With E = 3 the entries for segment 3 in preset 1 are refused, yet index 3 is then the end
    // segment, which already falls to 0 by type 5.
    for (const auto& step : presets[p])
        SetParam (step.param, step.value, step.segment);   // range checks and event postings apply
}

void Envelope::SetSegment (int segment, float start, float tmod, float vel)
{
    if (segment < 0 || segment > E)
        return;
    active = segment;
    const float t = synth::clampTo (times[segment] + tmod * depths[segment], 0.0f, 1.0f);
    // The time scale is geometric: N = T2 * (T1 / T2)^t, so t = 0 gives T2 and t = 1 gives T1.
    // With T1 = 100, T2 = 10000 and t = 0.5, q is 31.6 and N is 1000.
    const float q = synth::E32 (t * H) * sqrtT2;
    const int N = std::max (1, static_cast<int> (std::round (static_cast<double> (q) * static_cast<double> (q))));
    remaining = N;
    activeType = types[segment];

    const float L = (1.0f - (1.0f - synth::clampTo (vel, 0.0f, 1.0f)) * sensitivity) * levels[segment];
    const float S = start;
    const float inverseN = 1.0f / static_cast<float> (N);
    switch (activeType)
    {
        case 0:
            a0 = S;
            a1 = L - S;
            x = 0.0f;
            dx = inverseN;
            break;
        case 1:
            a0 = S;
            a2 = S - L;
            a1 = -2.0f * (S - L);
            x = 0.0f;
            dx = inverseN;
            break;
        case 2:
            a0 = S;
            // The factors 2/3 and -5/3 sum to -1, so x = 1 lands on L, still moving at a fifth of
            // the starting slope.
            a2 = (S - L) * 0.666666687f;
            a1 = a2 * -2.5f;
            x = 0.0f;
            dx = inverseN;
            break;
        case 3:
            x = S;
            dx = (L - S) / static_cast<float> (N);
            break;
        case 4:
            a0 = S;
            // An S-curve, S + (S - L)(2x^3 - 3x^2): flat at both ends, halfway at x = 0.5.
            a2 = 2.0f * (S - L);
            a1 = a2 * -1.5f;
            x = 0.0f;
            dx = inverseN;
            break;
        default:
            // Exponential approach. A zero target that is its own successor decays for 12 N
            // samples, is entered again near zero, snaps to 0 and holds.
            a1 = 1.0f - inverseN;
            if (std::fabs (L) > 1e-5f)
            {
                a0 = L / static_cast<float> (N);
                remaining = forever;
                x = S;
            }
            else
            {
                a0 = 0.0f;
                if (std::fabs (x) > 1e-5f)
                {
                    // (1 - 1/N)^(12 N) is at most e^-12, about 6e-6, so a start of 1 ends below
                    // the 1e-5 limit and the re-entry takes the other branch.
                    remaining = 12 * N;
                    x = S;
                }
                else
                {
                    remaining = forever;
                    x = 0.0f;
                }
            }
            break;
    }
}

void Envelope::Update (float* out, int n, float tmod, float vel)
{
    if (n < 1)
        return;

    const std::uint32_t count = eventCount.load (std::memory_order_acquire);
    // Each pass reads the newest event, so of several posted since the last Update the latest
    // decides. Comparing with != keeps working when the counter wraps.
    for (; acknowledged != count; ++acknowledged)
    {
        const int e = event.load (std::memory_order_relaxed);
        if (e == 0)
            SetSegment (0, last, tmod, vel);
        else if (e == 1)
            SetSegment (releaseIndex, last, tmod, vel);
        else if (e == 2)
            SetSegment (E, last, tmod, vel);
    }

    for (;;)
    {
        const int k = std::min (remaining, n);
        float value = x;
        switch (activeType)
        {
            case 0:
                for (int i = 0; i < k; ++i)
                {
                    x += dx;
                    out[i] = a1 * (x * x) + a0;
                }
                break;
            case 1:
            case 2:
                for (int i = 0; i < k; ++i)
                {
                    x += dx;
                    out[i] = (a2 * x + a1) * x + a0;
                }
                break;
            case 3:
                for (int i = 0; i < k; ++i)
                {
                    x += dx;
                    out[i] = x;
                }
                break;
            case 4:
                for (int i = 0; i < k; ++i)
                {
                    x += dx;
                    out[i] = (a2 * x + a1) * (x * x) + a0;
                }
                break;
            default:
                // A sustained or finished approach sits at its fixed point: the same value follows.
                if (a1 * value + a0 == value)
                {
                    std::fill (out, out + k, value);
                    break;
                }
                for (int i = 0; i < k; ++i)
                {
                    value = a1 * value + a0;
                    out[i] = value;
                }
                x = value;
                break;
        }
        // The next segment starts from the value really written, so rounding in x causes no jump.
        // SetSegment keeps remaining at 1 or more, which the index k - 1 needs.
        last = out[k - 1];
        const int before = remaining;
        remaining -= k;
        // Equality falls through: a segment ending exactly with the block sets up its successor
        // now, with this block's tmod and vel.
        if (before > n)
            return;
        SetSegment (successors[active], last, tmod, vel);
        n -= k;
        out += k;
        if (n == 0)
            return;
    }
}

} // namespace icstdsp
