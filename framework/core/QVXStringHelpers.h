#pragma once

#include <juce_core/juce_core.h>

/** The letter case a text is converted to. Stored by labels as an int: never renumber. */
enum class QVXTextCase : int
{
    Unchanged = 0,
    LowerCase = 1,
    UpperCase = 2,
    CapitalizedCase = 3,                  // capitalised words, trimmed
    CapitalizedCaseWithSpecialWords = 4,  // the same, with QVXTextCaseSpecialWords restored
    SentenceCase = 5,
    SentenceCaseWithSpecialWords = 6
};

/** Letter-case conversion of labels, preset names and menu items that keeps the usual spelling of
    audio abbreviations ("LFO", "dB", "kHz"). Stateless; any thread. Character classes are those of
    the C library in the process locale. */
class QVXStringHelpers
{
public:
    /** The text in the chosen case; any value outside the enumeration leaves it unchanged. */
    static juce::String convertCase (const juce::String& text, QVXTextCase textCase);

    /** Lower-cases the text, then upper-cases the first character of every word (a word starts after
        white space or punctuation, so "rock-n-roll" gives "Rock-N-Roll"). With specialWords, whole
        space-separated pieces equal to a special word (ignoring case) are written as in the list;
        with trim, white space at both ends is removed. */
    static juce::String toCapitalizedCase (const juce::String& text, bool specialWords, bool trim);

    /** Lower-cases and trims the text and upper-cases its first letter; with specialWords, restores
        special words as toCapitalizedCase() does. */
    static juce::String toSentenceCase (const juce::String& text, bool specialWords);

private:
    static juce::String _restoreSpecialWords (const juce::String& text);
};
