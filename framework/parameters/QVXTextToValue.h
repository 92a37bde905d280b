#pragma once

#include <juce_core/juce_core.h>

// The converters between a mapping's value and its text, one family per unit. Each is a small
// callable value type copied into the three text functions of a mapping (one copy per function,
// each with its own copy of the range). Converters never change after construction: any thread may
// call them. Unreadable text reads as 0 and is then limited to the range; text that reads as
// not-a-number ("nan") stays not-a-number, for the caller to keep its value. No converter throws.

/** The range every converter keeps. Converters read only its start, end and interval. */
class QVXTextToValueBase
{
public:
    explicit QVXTextToValueBase (juce::NormalisableRange<double> rangeToUse) : range (std::move (rangeToUse)) {}

    juce::NormalisableRange<double> range;
};

/** Plain numbers, or "On"/"Off" for a 0..1 range with interval 1. */
class QVXTextToValue_Generic : public QVXTextToValueBase
{
public:
    explicit QVXTextToValue_Generic (juce::NormalisableRange<double> rangeToUse);

    /** withUnit is ignored: a plain number has none. */
    juce::String operator() (float value, bool withUnit) const;
    float operator() (const juce::String& text) const;

    bool isToggle = false;
};

/** A ratio shown in percent: 0.5 is "50%". */
class QVXTextToValue_Percent : public QVXTextToValueBase
{
public:
    using QVXTextToValueBase::QVXTextToValueBase;
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    float operator() (const juce::String& text) const;
};

/** The position in the range shown in percent: the start is "0%", the end "100%". */
class QVXTextToValue_PercentScaled : public QVXTextToValueBase
{
public:
    using QVXTextToValueBase::QVXTextToValueBase;
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    float operator() (const juce::String& text) const;
};

/** A fraction of a turn shown in degrees: 0.25 is 90 degrees. */
class QVXTextToValue_Degrees : public QVXTextToValueBase
{
public:
    using QVXTextToValueBase::QVXTextToValueBase;
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    float operator() (const juce::String& text) const;
};

/** Decibels with one decimal; at or below the threshold the text is minus infinity. */
class QVXTextToValue_Decibel : public QVXTextToValueBase
{
public:
    explicit QVXTextToValue_Decibel (juce::NormalisableRange<double> rangeToUse);
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    float operator() (const juce::String& text) const;

    /** -60, or the range start truncated to a whole number when the range starts at or below -24. */
    float infinityThreshold = -60.0f;
};

/** Frequencies: hertz below 1000, kilohertz from there; "k" in typed text multiplies by 1000. */
class QVXTextToValue_Hz : public QVXTextToValueBase
{
public:
    using QVXTextToValueBase::QVXTextToValueBase;
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    float operator() (const juce::String& text) const;
};

/** The four LFO shapes by index: "Sine", "Triangle", "Ramp", "Square". */
class QVXTextToValue_LFOShapes : public QVXTextToValueBase
{
public:
    using QVXTextToValueBase::QVXTextToValueBase;
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    float operator() (const juce::String& text) const;
};

/** Tempo divisions by index into QVXTimeDivisionInvertedStrings (longest first). The unit is part
    of the name: without it "32 Bar" reads "32 " (unit "Bar") and "1/4 D" stays "1/4 D" (unit "Note"). */
class QVXTextToValue_SyncRateInverted : public QVXTextToValueBase
{
public:
    using QVXTextToValueBase::QVXTextToValueBase;
    juce::String operator() (float value, bool withUnit) const;
    juce::String operator() (float value) const;
    /** The index of the name that equals the text once both are lower-cased without spaces; 0 when
        none does. */
    float operator() (const juce::String& text) const;

    /** The division name of a value (rounded to the nearest index), empty outside the list. */
    static juce::String getDivisionName (float value);
};
