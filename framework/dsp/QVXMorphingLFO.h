#pragma once

#include "framework/constants/QVXLFODefines.h"
#include "framework/dsp/QVXDSPBase.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** A low-frequency oscillator (output 0..1) that morphs between sine, triangle, falling ramp and square,
    or plays one of them, each blended with a variant whose random levels are redrawn once per cycle.

    Audio thread, evaluated once per block; prepareToPlay must run before the first evaluation (it
    draws the random levels). Nothing here allocates after construction. */
class QVXMorphingLFO : public QVXDSPBase<0>
{
public:
    enum Shape { sine = 0, triangle = 1, ramp = 2, square = 3 };
    enum PlayMode { loop = 0, oneShot = 1 };

    /** Shared, read-only sine table: 0.5 x sin (2 pi i / 2048) + 0.5. */
    static constexpr const QVXLFODefines::SineTable& mSineTable = QVXLFODefines::SINE_TABLE;

    /** Levels of the previous, present and next cycle. */
    using RandomQueue = std::array<float, 3>;

    QVXMorphingLFO();

    /** Base steps, then 12 fresh random levels (element 0 of random A, random B, previous A,
        previous B, then element 1 of the four, then element 2). */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Advances the phase by numSamples and returns the value there (0..1). A looping LFO redraws its
        random levels once when the phase wraps, however many cycles the call spans. */
    float getNextSample (double numSamples) noexcept;

    /** Moves the random levels on by one cycle: the next becomes the present, a new next is drawn. */
    void shuffleRandom() noexcept;

    /** Sine shape at position t with its random variant blended in by randomize (0..1). */
    float _sine (float t, float randomize) const noexcept;

    // Controls, written by the owner before each evaluation.
    void setRate (double hz) noexcept { rate = hz; }
    void setPhaseOffset (double offset) noexcept { phaseOffset = offset; }
    /** Continuous morph 0..1: 0 sine, 1/3 triangle, 2/3 ramp, 1 square. */
    void setShape (float newShape) noexcept { shape = newShape; }
    void setRandomize (float newRandomize) noexcept { randomize = newRandomize; }
    /** Output scale; a negative amount inverts (-1 turns the falling ramp into a rising one). */
    void setAmount (float newAmount) noexcept { amount = newAmount; }
    /** discrete true: shapeIndex (a Shape) is played instead of the morph. */
    void setDiscreteShape (bool isDiscrete, int index) noexcept { discrete = isDiscrete; shapeIndex = index; }
    void setPlayMode (int mode) noexcept { playMode = mode; }
    /** Fades the output in (or out when inverted) over lengthInSamples from the next evaluation. */
    void startFade (int lengthInSamples, bool inverted) noexcept;

    /** Host synchronisation writes the phase (0..1) directly. */
    void setPhase (double newPhase) noexcept { phase = newPhase; }
    double getPhase() const noexcept { return phase; }

    float getLastShapeValue() const noexcept { return lastShapeValue; }
    float getFadeGain() const noexcept { return fadeGain; }
    int64_t getRandomIndex() const noexcept { return randomIndex; }

    /** True once shuffleRandom has run; the owner clears it when it has copied the levels. */
    bool wasShuffled() const noexcept { return shuffled; }
    void clearShuffled() noexcept { shuffled = false; }

    /** Takes another LFO's random levels (the right channel following the left). */
    void copyRandomLevelsFrom (const QVXMorphingLFO& other) noexcept;

    const RandomQueue& getRandomA() const noexcept { return randomA; }
    const RandomQueue& getRandomB() const noexcept { return randomB; }
    const RandomQueue& getPreviousA() const noexcept { return previousA; }
    const RandomQueue& getPreviousB() const noexcept { return previousB; }

    /** Tests and reproducible renders: a fixed seed instead of the random one. */
    void setRandomSeed (int64_t seed) noexcept { random.setSeed (seed); }

private:
    float _positionInCycle (float t) const noexcept;
    float _shapeValue (int index, float t, float x, float r) const noexcept;
    float _triangle (float x, float r) const noexcept;
    float _ramp (float x, float r) const noexcept;
    float _square (float x, float r) const noexcept;

    bool shuffled = false;
    double phase = 0.0;
    float lastShapeValue = 0.5f;
    double rate = 1.0;
    double phaseOffset = 0.0;
    float shape = 0.0f;
    float randomize = 0.0f;
    float amount = 1.0f;
    int fadeLength = 0;
    bool fadeActive = false, fadeInverted = false;
    int fadeCounter = 0;
    float fadeGain = 1.0f;
    bool discrete = false;
    int shapeIndex = 0;
    juce::Random random;
    int64_t randomIndex = 0;
    RandomQueue randomA {}, randomB {}, previousA {}, previousB {};
    int playMode = loop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMorphingLFO)
};
