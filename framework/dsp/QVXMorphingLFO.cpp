/*
 * Produces one modulation value per call from a phase counted in cycles. getNextSample advances
 * and wraps the phase, adds the offset, evaluates one shape or a blend of two neighbours, then
 * applies amount and fade. The shape functions mix a pure waveform with a variant built from the
 * random queues, whose element is chosen by randomIndex. It must therefore be set before a shape
 * is evaluated, and the queues move on when a looping phase wraps.
 */
#include "framework/dsp/QVXMorphingLFO.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    constexpr float fivePiSquared = 49.348026f;

    // Bhaskara's rational sine for theta in [-pi, pi]: smooth, cheap, exact at 0 and +-pi/2.
    float bhaskaraSine (float theta) noexcept
    {
        if (theta > 0.0f)
        {
            const float u = (pi - theta) * theta;
            return 16.0f * u / (fivePiSquared - 4.0f * u);
        }

        const float v = (theta + pi) * (-theta);
        return -16.0f * v / (fivePiSquared - 4.0f * v);
    }

    // Drops the oldest level and appends a new one: [previous, present, next] moves on one cycle.
    void pushLevel (QVXMorphingLFO::RandomQueue& queue, float level) noexcept
    {
        queue[0] = queue[1];
        queue[1] = queue[2];
        queue[2] = level;
    }
}

QVXMorphingLFO::QVXMorphingLFO()
{
    random.setSeedRandomly();
}

void QVXMorphingLFO::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase::prepareToPlay (newSampleRate, newBlockSize);

    // The order of the draws decides which levels a fixed seed gives, so swapping the loops would
    // change seeded renders.
    for (size_t element = 0; element < 3; ++element)
        for (auto* queue : { &randomA, &randomB, &previousA, &previousB })
            (*queue)[element] = random.nextFloat();
}

void QVXMorphingLFO::shuffleRandom() noexcept
{
    // The previous queues must take element 2 before the random queues are pushed. With randomA
    // {0.1, 0.2, 0.3} and a draw of 0.9, previousA ends in 0.3 and randomA becomes {0.2, 0.3,
    // 0.9}, so previousA[2] equals randomA[1].
    pushLevel (previousA, randomA[2]);
    pushLevel (previousB, randomB[2]);
    pushLevel (randomA, random.nextFloat());
    pushLevel (randomB, random.nextFloat());
    shuffled = true;
}

void QVXMorphingLFO::startFade (int lengthInSamples, bool inverted) noexcept
{
    fadeLength = lengthInSamples;
    fadeInverted = inverted;
    fadeCounter = 0;
    fadeActive = true;
}

void QVXMorphingLFO::copyRandomLevelsFrom (const QVXMorphingLFO& other) noexcept
{
    randomA = other.randomA;
    randomB = other.randomB;
    previousA = other.previousA;
    previousB = other.previousB;
}

float QVXMorphingLFO::_positionInCycle (float t) const noexcept
{
    // For a tiny negative t the subtraction rounds to 1.0 in single precision; the clamp keeps the
    // position below 1.
    if (playMode == loop)
        return std::clamp (t - std::floor (t), 0.0f, 0.99999988f);

    // A one-shot that has arrived stays at the end of its cycle instead of jumping back to 0.
    if (t != 0.0f && t == std::floor (t))
        return 1.0f;

    return t - std::floor (t);
}

float QVXMorphingLFO::getNextSample (double numSamples) noexcept
{
    phase += rate / (double) sampleRate * numSamples;

    if (playMode == oneShot)
    {
        if (phase > 1.0)
            phase = 1.0;
    }
    else if (playMode == loop && phase > 1.0)
    {
        phase = std::clamp (phase - std::floor (phase), 0.0, 0.9999999999999998);
        shuffleRandom();
    }

    const auto t = (float) (phase + phaseOffset);
    // The offset can push t into a neighbouring cycle. Phase 0.9 with offset 0.25 gives t = 1.15,
    // so element 2 is read at x = 0.15; when the phase wraps, the shuffle moves those levels to
    // element 1 and the waveform carries on with them.
    randomIndex = t < 0.0f ? 0 : (t > 1.0f ? 2 : 1);
    const auto x = _positionInCycle (t);

    float value = 0.0f;

    if (discrete)
    {
        value = _shapeValue (shapeIndex, t, x, randomize);
    }
    else
    {
        int first = sine;
        float m = 0.0f;

        if (shape < 0.33333334f)
        {
            m = 3.0f * shape;
        }
        else if (shape < 0.6666667f)
        {
            first = triangle;
            m = (shape - 0.33333334f) * 3.0f;
        }
        else
        {
            first = ramp;
            m = (shape - 0.6666667f) * 3.0f;
        }

        // Shape 0.5 gives first = triangle and m = 0.5, an equal mix with the ramp. Shapes outside
        // 0..1 end up as pure sine or square here. first + 1 relies on the order of the Shape
        // enum.
        if (m <= 0.0f)
            value = _shapeValue (first, t, x, randomize);
        else if (m >= 1.0f)
            value = _shapeValue (first + 1, t, x, randomize);
        else
            value = _shapeValue (first, t, x, randomize) * (1.0f - m) + _shapeValue (first + 1, t, x, randomize) * m;
    }

    lastShapeValue = value;

    // A negative amount is lifted by its own size, at most 1, to stay in range: value 0.2 at
    // amount -0.5 gives -0.1 + 0.5 = 0.4.
    const float scaled = amount >= 0.0f ? value * amount
                                        : value * amount - std::max (amount, -1.0f);

    if (fadeActive && fadeLength > 0)
    {
        fadeCounter += (int) std::nearbyint (numSamples);
        auto g = (float) fadeCounter / (float) fadeLength;

        if (fadeInverted)
            g = 1.0f - g;

        fadeGain = std::clamp (g, 0.0f, 1.0f);

        // fadeGain keeps its last value after the fade, so an inverted one holds the output at 0
        // until another fade starts.
        if (fadeCounter >= fadeLength)
        {
            fadeCounter = 0;
            fadeActive = false;
        }
    }

    return std::clamp (scaled, 0.0f, 1.0f) * fadeGain;
}

float QVXMorphingLFO::_shapeValue (int index, float t, float x, float r) const noexcept
{
    switch (index)
    {
        case sine:     return _sine (t, r);
        case triangle: return _triangle (x, r);
        case ramp:     return _ramp (x, r);
        case square:   return _square (x, r);
        default:       return 0.0f;
    }
}

float QVXMorphingLFO::_triangle (float x, float r) const noexcept
{
    const float pure = x < 0.25f ? 2.0f * x + 0.5f
                     : (x < 0.75f ? 1.5f - 2.0f * x : 2.0f * x - 1.5f);

    if (r == 0.0f)
        return pure;

    const auto i = (size_t) randomIndex;
    float variant;

    if (x < 0.25f)
    {
        // The variant runs in straight lines from previousA at x = 0 through previousB at 0.25 and
        // randomB at 0.75 to randomA at 1, where a following cycle whose previousA holds that
        // level picks up without a step.
        variant = (1.0f - 4.0f * x) * previousA[i] + 4.0f * x * previousB[i];
    }
    else if (x < 0.75f)
    {
        const float u = 2.0f * x - 0.5f;
        variant = (1.0f - u) * previousB[i] + u * randomB[i];
    }
    else
    {
        const float w = 4.0f * (x - 0.75f);
        variant = (1.0f - w) * randomB[i] + w * randomA[i];
    }

    return (1.0f - r) * pure + r * variant;
}

float QVXMorphingLFO::_ramp (float x, float r) const noexcept
{
    const float pure = 1.0f - x;

    if (r == 0.0f)
        return pure;

    const auto i = (size_t) randomIndex;
    // Only the starting height is random, between 0.125 and 1: levels 0.8 and 0.5 give 1 - 0.875 *
    // 0.4 = 0.65.
    const float variant = (1.0f - 0.875f * randomA[i] * randomB[i]) * (1.0f - x);
    return (1.0f - r) * pure + r * variant;
}

float QVXMorphingLFO::_square (float x, float r) const noexcept
{
    const float pure = x <= 0.5f ? 1.0f : 0.0f;

    if (r == 0.0f)
        return pure;

    const auto i = (size_t) randomIndex;
    const float variant = x <= 0.5f ? randomA[i] : randomB[i];
    return (1.0f - r) * pure + r * variant;
}

float QVXMorphingLFO::_sine (float t, float r) const noexcept
{
    const float x = _positionInCycle (t);

    const float scaled = x * (float) QVXLFODefines::SINE_TABLE_SIZE;
    const auto index = (int) scaled;
    const float fraction = scaled - (float) index;
    // Masking needs a power-of-two table size. It wraps the upper neighbour of the last entry, and
    // a finished one-shot at x = 1, to entry 0.
    constexpr int mask = QVXLFODefines::SINE_TABLE_SIZE - 1;
    const float s = (1.0f - fraction) * mSineTable[(size_t) (index & mask)]
                  + fraction * mSineTable[(size_t) ((index + 1) & mask)];

    if (r == 0.0f)
        return s;

    const auto i = (size_t) randomIndex;

    // c is a raised cosine over the cycle: 0 at x = 0, 1 at x = 0.5.
    float y = x + 0.75f;
    if (y > 1.0f)
        y -= 1.0f;

    const float c = 0.5f - 0.5f * bhaskaraSine (twoPi * y - pi);
    // p jumps from previousA to randomB at x = 0.5, but its weight 1 - c is 0 there, so the jump
    // is not heard.
    const float p = x <= 0.5f ? (0.5f - x) * previousB[i] + (x + 0.5f) * previousA[i]
                              : (1.5f - x) * randomB[i] + (x - 0.5f) * randomA[i];
    const float q = (1.0f - s) * previousA[i] + s * randomA[i];
    const float C = q * c + (1.0f - c) * p;

    // C serves as a phase for a second sine: 0.25 gives 1, 0.5 gives 0.5 and 0.75 gives 0.
    return (1.0f - r) * s + r * (0.5f - 0.5f * bhaskaraSine (twoPi * C - pi));
}
