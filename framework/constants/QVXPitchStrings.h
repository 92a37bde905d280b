#pragma once

#include "framework/constants/QVXSpecialCharacters.h"

#include <juce_core/juce_core.h>

#include <map>
#include <regex>

// Pitch vocabulary: scale, voicing and tuning-mode names, note names in three spellings, the
// enharmonic maps and the patterns of a typed note name. Lists are read by position, so no entry may
// move. Built once while the library loads; read-only afterwards, any thread may read.
//
// The note names take their accidentals from QVXSpecialCharacters. Those are inline variables defined
// above every use in each source unit (the include above), so they are built before the names
// composed from them, whichever unit builds first.

namespace QVXPitchStringsDetail
{
    inline juce::String sharp (const char* letter) { return juce::String (letter) + QVXSpecialCharacters::SharpSymbol; }
    inline juce::String flat (const char* letter) { return juce::String (letter) + QVXSpecialCharacters::FlatSymbol; }
    inline juce::String doubleSharp (const char* letter) { return juce::String (letter) + QVXSpecialCharacters::DoubleSharpSymbol; }
    inline juce::String doubleFlat (const char* letter) { return juce::String (letter) + QVXSpecialCharacters::DoubleFlatSymbol; }

    /** "C#/Db" style, with the musical symbols: the sharp of one letter and the flat of the next. */
    inline juce::String mixed (const char* sharpLetter, const char* flatLetter) { return sharp (sharpLetter) + "/" + flat (flatLetter); }
}

/** The 19 scale types. */
inline const juce::StringArray QVXScaleTypeStrings {
    "Major", "Minor", "Harmonic Major", "Harmonic Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian",
    "Locrian", "Pentatonic Major", "Pentatonic Minor", "Phrygian Dominant", "Lydian Dominant",
    "Hungarian Minor", "Minor Blues", "Major Blues", "Hirajoshi", "Melodic Minor", "Super Locrian"
};

/** Note names by pitch class (0 = C to 11 = B), altered notes with the sharp symbol U+266F. */
inline const juce::StringArray QVXNoteStringsSharp {
    "C", QVXPitchStringsDetail::sharp ("C"), "D", QVXPitchStringsDetail::sharp ("D"), "E", "F",
    QVXPitchStringsDetail::sharp ("F"), "G", QVXPitchStringsDetail::sharp ("G"), "A",
    QVXPitchStringsDetail::sharp ("A"), "B"
};

/** Note names by pitch class, altered notes with the flat symbol U+266D. */
inline const juce::StringArray QVXNoteStringsFlat {
    "C", QVXPitchStringsDetail::flat ("D"), "D", QVXPitchStringsDetail::flat ("E"), "E", "F",
    QVXPitchStringsDetail::flat ("G"), "G", QVXPitchStringsDetail::flat ("A"), "A",
    QVXPitchStringsDetail::flat ("B"), "B"
};

/** Note names by pitch class, altered notes in both spellings joined by "/". */
inline const juce::StringArray QVXNoteStringsMix {
    "C", QVXPitchStringsDetail::mixed ("C", "D"), "D", QVXPitchStringsDetail::mixed ("D", "E"), "E", "F",
    QVXPitchStringsDetail::mixed ("F", "G"), "G", QVXPitchStringsDetail::mixed ("G", "A"), "A",
    QVXPitchStringsDetail::mixed ("A", "B"), "B"
};

/** Sharp-spelled note name to another name of the same pitch class: the letter below with a sharp or
    double sharp, or, for D#, G# and A#, the letter above with a flat. Exact, case-sensitive keys. */
inline const std::map<juce::String, juce::String> QVXSharpEnharmonics {
    { "C", QVXPitchStringsDetail::sharp ("B") },
    { QVXPitchStringsDetail::sharp ("C"), QVXPitchStringsDetail::doubleSharp ("B") },
    { "D", QVXPitchStringsDetail::doubleSharp ("C") },
    { "E", QVXPitchStringsDetail::doubleSharp ("D") },
    { "F", QVXPitchStringsDetail::sharp ("E") },
    { QVXPitchStringsDetail::sharp ("F"), QVXPitchStringsDetail::doubleSharp ("E") },
    { "G", QVXPitchStringsDetail::doubleSharp ("F") },
    { "A", QVXPitchStringsDetail::doubleSharp ("G") },
    { "B", QVXPitchStringsDetail::doubleSharp ("A") },
    { QVXPitchStringsDetail::sharp ("A"), QVXPitchStringsDetail::flat ("B") },
    { QVXPitchStringsDetail::sharp ("D"), QVXPitchStringsDetail::flat ("E") },
    { QVXPitchStringsDetail::sharp ("G"), QVXPitchStringsDetail::flat ("A") }
};

/** Flat-spelled note name to another name of the same pitch class: the letter above with a flat or
    double flat, or, for Db, Gb and Ab, the letter below with a sharp. Exact, case-sensitive keys. */
inline const std::map<juce::String, juce::String> QVXFlatEnharmonics {
    { "C", QVXPitchStringsDetail::doubleFlat ("D") },
    { "D", QVXPitchStringsDetail::doubleFlat ("E") },
    { QVXPitchStringsDetail::flat ("E"), QVXPitchStringsDetail::doubleFlat ("F") },
    { "E", QVXPitchStringsDetail::flat ("F") },
    { "F", QVXPitchStringsDetail::doubleFlat ("G") },
    { "G", QVXPitchStringsDetail::doubleFlat ("A") },
    { "A", QVXPitchStringsDetail::doubleFlat ("B") },
    { QVXPitchStringsDetail::flat ("B"), QVXPitchStringsDetail::doubleFlat ("C") },
    { "B", QVXPitchStringsDetail::flat ("C") },
    { QVXPitchStringsDetail::flat ("G"), QVXPitchStringsDetail::sharp ("F") },
    { QVXPitchStringsDetail::flat ("D"), QVXPitchStringsDetail::sharp ("C") },
    { QVXPitchStringsDetail::flat ("A"), QVXPitchStringsDetail::sharp ("G") }
};

/** The 10 chord voicings. */
inline const juce::StringArray QVXVoicingTypesString {
    "Root", "1st Inv.", "2nd Inv.", "3rd Inv.", "4th Inv.", "Spread 1", "Spread 2", "Stacked", "Super Sus.", "Low Power"
};

/** The 4 tuning modes. */
inline const juce::StringArray QVXTuningModeStrings { "Key", "Fixed", "Ratio", "Scale" };

/** Patterns of a typed note name already put in upper case (so a flat "b" reads "B"), ECMAScript
    grammar, whole text only. Groups: 1 the letter A to G, 2 the optional accidental "#" or "B", and
    in the first pattern 3 the octave, an optional sign and one digit. A shared std::regex is only read
    by matching, so any thread may use these. */
namespace QVXNoteHelpers
{
    inline const std::regex QVXNoteRegexPatternUppercase { "^([A-G])([#B])?([-+]?[0-9])$" };
    inline const std::regex QVXNoteNoOctaveRegexPatternUppercase { "^([A-G])([#B])?$" };
}
