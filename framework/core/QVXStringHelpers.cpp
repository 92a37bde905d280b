/*
 * Converts labels to a chosen letter case in up to three passes. The text is lower-cased as a
 * whole, then unpacked into an array of characters so that single letters can be raised in place,
 * and packed into a string again. The special-word pass runs on that result, because its spellings
 * would be lost if a case pass followed it. No state is shared between calls except the length of
 * the longest special word, which is worked out once.
 */
#include "framework/core/QVXStringHelpers.h"

#include "framework/constants/QVXTextCaseSpecialWords.h"

#include <cwctype>

namespace
{
juce::juce_wchar toUpper (juce::juce_wchar c) noexcept
{
    return static_cast<juce::juce_wchar> (std::towupper (static_cast<wint_t> (c)));
}

bool isSpace (juce::juce_wchar c) noexcept { return std::iswspace (static_cast<wint_t> (c)) != 0; }
bool isPunctuation (juce::juce_wchar c) noexcept { return std::iswpunct (static_cast<wint_t> (c)) != 0; }
bool isAlpha (juce::juce_wchar c) noexcept { return std::iswalpha (static_cast<wint_t> (c)) != 0; }

juce::String fromChars (const juce::Array<juce::juce_wchar>& chars)
{
    // The array carries no terminating zero, so the conversion below is bounded by its size, and
    // an empty array returns before its pointer is used.
    if (chars.isEmpty())
        return {};

    // One conversion, not one string per character: menus caption thousands of file names.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (chars.begin())),
                         static_cast<size_t> (chars.size()));
}

juce::Array<juce::juce_wchar> toChars (const juce::String& text)
{
    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.add (p.getAndAdvance());

    return chars;
}
} // namespace

juce::String QVXStringHelpers::convertCase (const juce::String& text, QVXTextCase textCase)
{
    switch (textCase)
    {
        case QVXTextCase::LowerCase:                        return text.toLowerCase();
        case QVXTextCase::UpperCase:                        return text.toUpperCase();
        case QVXTextCase::CapitalizedCase:                  return toCapitalizedCase (text, false, true);
        case QVXTextCase::CapitalizedCaseWithSpecialWords:  return toCapitalizedCase (text, true, true);
        case QVXTextCase::SentenceCase:                     return toSentenceCase (text, false);
        case QVXTextCase::SentenceCaseWithSpecialWords:     return toSentenceCase (text, true);
        case QVXTextCase::Unchanged:
        default:                                            return text;
    }
}

juce::String QVXStringHelpers::toCapitalizedCase (const juce::String& text, bool specialWords, bool trim)
{
    // Capitals inside a word have to go first, since the loop below only raises letters: "ROCK
    // kick" must end as "Rock Kick".
    auto result = text.toLowerCase();

    if (trim)
        result = result.trim();

    auto chars = toChars (result);
    bool atWordStart = true;

    for (auto& c : chars)
    {
        if (isSpace (c) || isPunctuation (c))
        {
            atWordStart = true;
        }
        else if (atWordStart)
        {
            // A digit also uses up the word start, so "808kick" stays as it is while "808 kick"
            // gives "808 Kick".
            c = toUpper (c);
            atWordStart = false;
        }
    }

    result = fromChars (chars);

    if (specialWords)
    {
        if (trim)
            result = result.trim();

        result = _restoreSpecialWords (result);
    }

    if (trim)
        result = result.trim();

    return result;
}

juce::String QVXStringHelpers::toSentenceCase (const juce::String& text, bool specialWords)
{
    auto result = text.toLowerCase().trim();

    if (result.isEmpty())
        return result;

    auto chars = toChars (result);

    for (auto& c : chars)
    {
        // Anything that is not a letter is passed over, so "808 kick" becomes "808 Kick" here too;
        // a text without letters comes out unraised.
        if (isAlpha (c))
        {
            c = toUpper (c);
            break;
        }
    }

    result = fromChars (chars);

    // A special spelling wins over the raised first letter: "db gain" becomes "Db gain", then "dB
    // gain".
    if (specialWords)
        result = _restoreSpecialWords (result.trim());

    return result.trim();
}

juce::String QVXStringHelpers::_restoreSpecialWords (const juce::String& text)
{
    // Split at every single space, keeping the empty pieces between consecutive spaces, so that
    // joining with single spaces gives back the original spacing.
    juce::StringArray pieces;
    int start = 0;

    for (;;)
    {
        const auto space = text.indexOfChar (start, ' ');
        if (space < 0)
        {
            // The rest after the last space, empty when the text ends in one, which keeps that
            // trailing space. "a  b" gives "a", "" and "b".
            pieces.add (text.substring (start));
            break;
        }

        pieces.add (text.substring (start, space));
        start = space + 1;
    }

    // Computed on the first call and kept; C++ makes this initialisation safe when several threads
    // arrive together.
    static const auto longestWord = []
    {
        int longest = 0;
        for (const auto& word : QVXTextCaseSpecialWords)
            longest = juce::jmax (longest, word.length());
        return longest;
    }();

    for (auto& piece : pieces)
    {
        // A piece longer than every listed word cannot match, so the list is not searched for it.
        if (piece.length() > longestWord)
            continue;

        for (const auto& word : QVXTextCaseSpecialWords)
        {
            // The whole piece must match: "lfo-rate" is compared as one piece, so "lfo" inside it
            // is not found.
            if (piece.equalsIgnoreCase (word))
            {
                piece = word;
                break;
            }
        }
    }

    return pieces.joinIntoString (" ");
}
