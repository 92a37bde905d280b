/*
 * Pins the names of effects, generator shapes and playback modes, along with the lowest comb sweep
 * frequency. Plain lists are compared whole, so an inserted or reordered name fails even if the
 * rest is unchanged. Entries with arrows are compared as UTF-8 bytes against the helpers' own
 * spellings, which keeps the check apart from the constants that the names may be built from.
 */
#include "framework/constants/QVXDelayFlangerDefines.h"
#include "framework/constants/QVXGeneratorStrings.h"

#include "tests/constants/QVXConstantsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QVXConstantsTest;

TEST (QVXEngineVocabularyTest, DelayAndFlangerVocabulary)
{
    EXPECT_EQ (QVXEchoEffectStrings, juce::StringArray ({ "Wobble", "Diffusion", "Chorus", "Phaser", "Flanger", "Frequency Shift" }));
    EXPECT_EQ (QVXCombSweepHelpers::FlangerModeStrings, juce::StringArray ({ "Classic", "Hollow", "Vapor" }));

    // The six-decimal literal, one unit in the last place below MIDI note 0 rounded to float.
    const auto noteZero = (float) (440.0 * std::pow (2.0, -69.0 / 12.0));
    // Exact equality is meant here: a value rounded differently would also break the one-step
    // relation checked next.
    EXPECT_EQ (QVXCombSweepHelpers::MIN_HZ, 8.175798f);
    // nextafter moves to the next float, and 100.0f gives just the direction, upwards. noteZero
    // starts from 440 Hz at note 69 and goes down 69 semitones, which gives about 8.175799.
    EXPECT_EQ (std::nextafter (QVXCombSweepHelpers::MIN_HZ, 100.0f), noteZero);
}

TEST (QVXEngineVocabularyTest, GeneratorListsHoldEveryEntryInOrder)
{
    EXPECT_EQ (QVXGeneratorShapes::QVXWaveformStrings,
               juce::StringArray ({ "SINE", "SAW", "SQUARE", "RAMP SQUARE", "TRIANGLE", "PULSE WIDTH", "PULSE CUT",
                                    "PULSE STACK", "SAW STACK", "SAW TRIANGLE SQUARE", "SAW SQUARE SINE", "SAW SINE SQUARE",
                                    "SAW PULSE", "BASIC JUMBLE", "POWER SINE", "POWER TRIANGLE", "ASYMMETRIC POWER SINE",
                                    "POWER SINE DRIFT", "ROTO SINE", "SKEW SINE", "DUAL SKEW SINE", "LAYERED SAW",
                                    "LAYERED SQUARE", "SERIES SINE", "SERIES SINC", "SERIES SAW", "SERIES SQUARE",
                                    "SERIES TRIANGLE", "ASYMMETRIC SINE SERIES", "FORMANT SCAN", "FORMANT IMPULSE",
                                    "SOFT CLIP SINE", "SOFT CLIP SAW", "FOLDED SINE", "HALF WAVE SINE", "SINE PINCH",
                                    "SINC PINCH", "HYPER SAW", "HYPER SQUARE", "HYPER PULSE", "CHAIN SAW", "CHAIN SQUARE" }));
    // States the count apart from the list, so adding a shape to both lists still fails until this
    // number is raised too.
    EXPECT_EQ (QVXGeneratorShapes::QVXWaveformStrings.size(), 42);

    EXPECT_EQ (WaveshapingModeStrings, juce::StringArray ({ "OFF", "GLUE CLIP", "HARD CLIP", "SOFT CLIP", "SINE FOLD" }));
    EXPECT_EQ (QVXSmartOscSpectrumModeStrings, juce::StringArray ({ "Tilt", "Flat", "Even", "Odd", "Mix" }));
    EXPECT_EQ (QVXSmartSubConfigStrings, juce::StringArray ({ "Smooth", "Soft Saw", "Soft Square", "Soft Multi",
                                                              "Stacked Saw", "Stacked Square", "Stacked Multi" }));
    EXPECT_EQ (QVXGrainPerTickLayerModeStrings, juce::StringArray ({ "Even", "Trigger", "Random", "Waves", "Strike" }));

    // These names use ASCII "#" and "b", not the musical symbols. Both lists run in semitones from
    // C, so index 1 is "C#" in this one and "Db" in the next, while the naturals share their
    // index.
    EXPECT_EQ (QVXWaveSlicer_Helpers::SHARP_NOTE_STRINGS,
               juce::StringArray ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }));
    EXPECT_EQ (QVXWaveSlicer_Helpers::FLAT_NOTE_STRINGS,
               juce::StringArray ({ "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" }));
    // Both cases of the letters A to G, fourteen characters without separators. The comparison is
    // of the whole text, so the order counts as well.
    EXPECT_EQ (QVXWaveSlicer_Helpers::NOTE_LETTERS, juce::String ("abcdefgABCDEFG"));
    EXPECT_EQ (QVXWaveSlicer_Helpers::NUMBERS, juce::String ("1234567890"));
}

TEST (QVXEngineVocabularyTest, ArrowEntriesAreTheArrowSymbolsByteForByte)
{
    // The size is asserted first so that a short list stops the test here, rather than giving
    // empty strings to the comparisons below.
    ASSERT_EQ (QVXGrainOscGrainDirectionStrings.size(), 3);
    EXPECT_EQ (bytesOf (QVXGrainOscGrainDirectionStrings[0]), rightArrow);
    EXPECT_EQ (bytesOf (QVXGrainOscGrainDirectionStrings[1]), leftArrow);
    EXPECT_EQ (QVXGrainOscGrainDirectionStrings[2], juce::String ("Random"));

    ASSERT_EQ (QVXPlayheadModeString.size(), 3);
    EXPECT_EQ (bytesOf (QVXPlayheadModeString[0]), "One-Shot");
    EXPECT_EQ (bytesOf (QVXPlayheadModeString[1]), "Loop " + rightArrow);
    EXPECT_EQ (bytesOf (QVXPlayheadModeString[2]), "Loop " + rightArrow + " " + leftArrow);   // one space after "Loop", one between the arrows
    // length counts characters, not bytes: five for "Loop " plus arrow, space and arrow make 8,
    // while the UTF-8 text takes 5 + 3 + 1 + 3 = 12 bytes. Arrow bytes wrongly read as single
    // characters would give 12 here.
    EXPECT_EQ (QVXPlayheadModeString[2].length(), 8);
}
