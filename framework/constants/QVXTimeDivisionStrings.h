#pragma once

#include <juce_core/juce_core.h>

// Names of tempo divisions and speed factors, read by index: an entry's position is the value of
// the division enumeration or of the mapping that uses the list, so no list may be reordered.
// A note value "1/N" lasts 4/N beats, "k Bar" 4k beats, " T" is two thirds and " D" one and a half
// times the value. Built once when the module loads; read-only afterwards, any thread may read.

/** The 31 plain divisions, shortest first (indexed like QVXTimeDivision). */
inline const juce::StringArray QVXTimeDivisionStrings {
    "1/128", "1/64 T", "1/128 D", "1/64", "1/32 T", "1/64 D", "1/32", "1/16 T", "1/32 D", "1/16", "1/8 T",
    "1/16 D", "1/8", "1/4 T", "1/8 D", "1/4", "1/2 T", "1/4 D", "1/2", "1 Bar T", "1/2 D", "1 Bar",
    "1 Bar D", "2 Bar", "3 Bar", "4 Bar", "6 Bar", "8 Bar", "12 Bar", "16 Bar", "32 Bar"
};

/** The 31 divisions longest first (indexed like QVXTimeDivisionInverted). Not the plain list
    reversed: the dotted bar is spelled "1.5 Bar" and the bar triplet "1/1 T". */
inline const juce::StringArray QVXTimeDivisionInvertedStrings {
    "32 Bar", "16 Bar", "12 Bar", "8 Bar", "6 Bar", "4 Bar", "3 Bar", "2 Bar", "1.5 Bar", "1 Bar", "1/2 D",
    "1/1 T", "1/2", "1/4 D", "1/2 T", "1/4", "1/8 D", "1/4 T", "1/8", "1/16 D", "1/8 T", "1/16",
    "1/32 D", "1/16 T", "1/32", "1/64 D", "1/32 T", "1/64", "1/128 D", "1/64 T", "1/128"
};

/** The 16 straight divisions, shortest first. */
inline const juce::StringArray QVXWholeTimeDivisionStrings {
    "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar",
    "2 Bar", "3 Bar", "4 Bar", "6 Bar", "8 Bar", "12 Bar", "16 Bar", "32 Bar"
};

/** The 16 straight divisions, longest first. */
inline const juce::StringArray QVXWholeTimeDivisionStringsInverted {
    "32 Bar", "16 Bar", "12 Bar", "8 Bar", "6 Bar", "4 Bar", "3 Bar", "2 Bar",
    "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"
};

/** The 8 triplet divisions, shortest first. */
inline const juce::StringArray QVXTripletTimeDivisionStrings {
    "1/128 T", "1/64 T", "1/32 T", "1/16 T", "1/8 T", "1/4 T", "1/2 T", "1 Bar T"
};

/** The 8 triplet divisions, longest first. */
inline const juce::StringArray QVXTripletTimeDivisionStringsInverted {
    "1 Bar T", "1/2 T", "1/4 T", "1/8 T", "1/16 T", "1/32 T", "1/64 T", "1/128 T"
};

/** The 8 dotted divisions, shortest first. */
inline const juce::StringArray QVXDottedTimeDivisionStrings {
    "1/128 D", "1/64 D", "1/32 D", "1/16 D", "1/8 D", "1/4 D", "1/2 D", "1 Bar D"
};

/** The 8 dotted divisions, longest first. */
inline const juce::StringArray QVXDottedTimeDivisionStringsInverted {
    "1 Bar D", "1/2 D", "1/4 D", "1/8 D", "1/16 D", "1/32 D", "1/64 D", "1/128 D"
};

/** 57 signed divisions: "-1/128" growing to "-8 Bar", "0 Bar" at index 28, then "8 Bar" shrinking to
    "1/128" (the positive half spelled as in the inverted list). */
inline const juce::StringArray QVXTimeDivisionBipolarStrings {
    "-1/128", "-1/64 T", "-1/128 D", "-1/64", "-1/32 T", "-1/64 D", "-1/32", "-1/16 T", "-1/32 D", "-1/16",
    "-1/8 T", "-1/16 D", "-1/8", "-1/4 T", "-1/8 D", "-1/4", "-1/2 T", "-1/4 D", "-1/2", "-1 Bar T",
    "-1/2 D", "-1 Bar", "-1 Bar D", "-2 Bar", "-3 Bar", "-4 Bar", "-6 Bar", "-8 Bar", "0 Bar", "8 Bar",
    "6 Bar", "4 Bar", "3 Bar", "2 Bar", "1.5 Bar", "1 Bar", "1/2 D", "1/1 T", "1/2", "1/4 D",
    "1/2 T", "1/4", "1/8 D", "1/4 T", "1/8", "1/16 D", "1/8 T", "1/16", "1/32 D", "1/16 T",
    "1/32", "1/64 D", "1/32 T", "1/64", "1/128 D", "1/64 T", "1/128"
};

/** 63 signed divisions rising from "-32 Bar" through "0" (index 31) to "32 Bar". */
inline const juce::StringArray QVXTimeDivisionBipolarInvertedStrings {
    "-32 Bar", "-16 Bar", "-12 Bar", "-8 Bar", "-6 Bar", "-4 Bar", "-3 Bar", "-2 Bar", "-1.5 Bar", "-1 Bar",
    "-1/2 D", "-1/1 T", "-1/2", "-1/4 D", "-1/2 T", "-1/4", "-1/8 D", "-1/4 T", "-1/8", "-1/16 D",
    "-1/8 T", "-1/16", "-1/32 D", "-1/16 T", "-1/32", "-1/64 D", "-1/32 T", "-1/64", "-1/128 D", "-1/64 T",
    "-1/128", "0", "1/128", "1/64 T", "1/128 D", "1/64", "1/32 T", "1/64 D", "1/32", "1/16 T",
    "1/32 D", "1/16", "1/8 T", "1/16 D", "1/8", "1/4 T", "1/8 D", "1/4", "1/2 T", "1/4 D",
    "1/2", "1 Bar T", "1/2 D", "1 Bar", "1 Bar D", "2 Bar", "3 Bar", "4 Bar", "6 Bar", "8 Bar",
    "12 Bar", "16 Bar", "32 Bar"
};

/** 17 host-grid steps, longest first; from "1/2" on each straight value is followed by its triplet. */
inline const juce::StringArray QVXDAWGridDivisionStrings {
    "4 Bar", "2 Bar", "1 Bar", "1/2", "1/2 T", "1/4", "1/4 T", "1/8", "1/8 T",
    "1/16", "1/16 T", "1/32", "1/32 T", "1/64", "1/64 T", "1/128", "1/128 T"
};

/** 12 playback-speed factors: "Freeze", then rising factors (the letter x, not a multiplication sign). */
inline const juce::StringArray QVXSpeedString {
    "Freeze", "x 1/8", "x 1/4", "x 1/3", "x 1/2", "x 2/3", "x 3/4", "x 1", "x 1.5", "x 2", "x 3", "x 4"
};

/** 25 signed speed factors, mirrored about "Freeze" at index 12. */
inline const juce::StringArray QVXBipolarSpeedString {
    "x -2", "x -1.5", "x -1", "x -7/8", "x -3/4", "x -2/3", "x -5/8", "x -1/2", "x -3/8", "x -1/3", "x -1/4",
    "x -1/8", "Freeze", "x 1/8", "x 1/4", "x 1/3", "x 3/8", "x 1/2", "x 5/8", "x 2/3", "x 3/4", "x 7/8",
    "x 1", "x 1.5", "x 2"
};
