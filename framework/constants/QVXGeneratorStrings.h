#pragma once

#include "framework/constants/QVXSpecialCharacters.h"

#include <juce_core/juce_core.h>

// Vocabulary of the sound-generating engines: waveforms, waveshaping, oscillator spectrum and sub
// configurations, grain directions and layer modes, sample-player play-head modes and the wave
// slicer's note and character sets. Lists are read by position, so no entry may move. Built once
// while the library loads; read-only afterwards, any thread may read.
//
// The arrows come from QVXSpecialCharacters, inline variables defined above every use in each source
// unit (the include above), so they are built before the lists holding them.

namespace QVXGeneratorShapes
{
    /** The 42 waveforms of the shape generator, in capitals. */
    inline const juce::StringArray QVXWaveformStrings {
        "SINE", "SAW", "SQUARE", "RAMP SQUARE", "TRIANGLE", "PULSE WIDTH", "PULSE CUT", "PULSE STACK",
        "SAW STACK", "SAW TRIANGLE SQUARE", "SAW SQUARE SINE", "SAW SINE SQUARE", "SAW PULSE", "BASIC JUMBLE",
        "POWER SINE", "POWER TRIANGLE", "ASYMMETRIC POWER SINE", "POWER SINE DRIFT", "ROTO SINE", "SKEW SINE",
        "DUAL SKEW SINE", "LAYERED SAW", "LAYERED SQUARE", "SERIES SINE", "SERIES SINC", "SERIES SAW",
        "SERIES SQUARE", "SERIES TRIANGLE", "ASYMMETRIC SINE SERIES", "FORMANT SCAN", "FORMANT IMPULSE",
        "SOFT CLIP SINE", "SOFT CLIP SAW", "FOLDED SINE", "HALF WAVE SINE", "SINE PINCH", "SINC PINCH",
        "HYPER SAW", "HYPER SQUARE", "HYPER PULSE", "CHAIN SAW", "CHAIN SQUARE"
    };
}

/** The 5 waveshaping modes. */
inline const juce::StringArray WaveshapingModeStrings { "OFF", "GLUE CLIP", "HARD CLIP", "SOFT CLIP", "SINE FOLD" };

/** The 5 spectrum modes of the oscillator. */
inline const juce::StringArray QVXSmartOscSpectrumModeStrings { "Tilt", "Flat", "Even", "Odd", "Mix" };

/** The 7 sub-oscillator configurations. */
inline const juce::StringArray QVXSmartSubConfigStrings {
    "Smooth", "Soft Saw", "Soft Square", "Soft Multi", "Stacked Saw", "Stacked Square", "Stacked Multi"
};

/** The 3 grain directions: forwards (right arrow), backwards (left arrow), random. */
inline const juce::StringArray QVXGrainOscGrainDirectionStrings {
    QVXSpecialCharacters::RightArrow, QVXSpecialCharacters::LeftArrow, "Random"
};

/** The 5 per-tick layer modes of the grain oscillator. */
inline const juce::StringArray QVXGrainPerTickLayerModeStrings { "Even", "Trigger", "Random", "Waves", "Strike" };

/** The 3 play-head modes of the sample player: one shot, loop forwards, loop back and forth. One
    space after "Loop" and one between the two arrows. */
inline const juce::StringArray QVXPlayheadModeString {
    "One-Shot",
    "Loop " + QVXSpecialCharacters::RightArrow,
    "Loop " + QVXSpecialCharacters::RightArrow + " " + QVXSpecialCharacters::LeftArrow
};

namespace QVXWaveSlicer_Helpers
{
    /** Note names by pitch class with the plain ASCII "#" (not the musical sharp symbol). */
    inline const juce::StringArray SHARP_NOTE_STRINGS { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    /** Note names by pitch class with the plain ASCII "b" (not the musical flat symbol). */
    inline const juce::StringArray FLAT_NOTE_STRINGS { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    /** The note letters, lower case first. */
    inline const juce::String NOTE_LETTERS { "abcdefgABCDEFG" };

    /** The digits 1 to 9, then 0. */
    inline const juce::String NUMBERS { "1234567890" };
}
