/*
 * Checks the scale, voicing and tuning names, the note spellings, the enharmonic maps and the
 * regular expressions that split note names. Expected symbols come from the test helpers as UTF-8
 * bytes, with utf8 turning them into map keys and bytesOf turning results back for comparison. The
 * maps are also checked against the note lists, so that a name shown from a list can be looked up
 * in the map of the same spelling. The patterns work on upper-cased ASCII text and reject the
 * musical symbols.
 */
#include "framework/constants/QVXPitchStrings.h"

#include "tests/constants/QVXConstantsTestHelpers.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

using namespace QVXConstantsTest;

// Every list is read by position: a moved entry changes what a stored index means.

TEST (QVXPitchStringsTest, PlainListsHoldEveryEntryInOrder)
{
    EXPECT_EQ (QVXScaleTypeStrings, juce::StringArray ({ "Major", "Minor", "Harmonic Major", "Harmonic Minor", "Dorian",
                                                         "Phrygian", "Lydian", "Mixolydian", "Locrian", "Pentatonic Major",
                                                         "Pentatonic Minor", "Phrygian Dominant", "Lydian Dominant",
                                                         "Hungarian Minor", "Minor Blues", "Major Blues", "Hirajoshi",
                                                         "Melodic Minor", "Super Locrian" }));
    EXPECT_EQ (QVXVoicingTypesString, juce::StringArray ({ "Root", "1st Inv.", "2nd Inv.", "3rd Inv.", "4th Inv.",
                                                           "Spread 1", "Spread 2", "Stacked", "Super Sus.", "Low Power" }));
    EXPECT_EQ (QVXTuningModeStrings, juce::StringArray ({ "Key", "Fixed", "Ratio", "Scale" }));
    // The list has nineteen entries, so index 19 is one past the end. StringArray gives an empty
    // string there, which a caller with a bad index receives in place of an error.
    EXPECT_EQ (QVXScaleTypeStrings[19], juce::String());
}

TEST (QVXPitchStringsTest, NoteNamesAreTheLettersWithTheMusicalSymbolsByteForByte)
{
    const std::vector<std::string> sharps { "C", "C" + sharp, "D", "D" + sharp, "E", "F", "F" + sharp, "G", "G" + sharp, "A", "A" + sharp, "B" };
    const std::vector<std::string> flats { "C", "D" + flat, "D", "E" + flat, "E", "F", "G" + flat, "G", "A" + flat, "A", "B" + flat, "B" };

    // ASSERT rather than EXPECT, as the loop below reads twelve entries from each list.
    ASSERT_EQ (QVXNoteStringsSharp.size(), 12);
    ASSERT_EQ (QVXNoteStringsFlat.size(), 12);
    ASSERT_EQ (QVXNoteStringsMix.size(), 12);

    for (size_t i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        const auto index = (int) i;
        EXPECT_EQ (bytesOf (QVXNoteStringsSharp[index]), sharps[i]);
        EXPECT_EQ (bytesOf (QVXNoteStringsFlat[index]), flats[i]);
        // A natural has the same spelling in both lists and appears once; the others join both
        // with a slash. Index 0 gives "C", and index 1 gives C sharp, a slash and D flat.
        EXPECT_EQ (bytesOf (QVXNoteStringsMix[index]), sharps[i] == flats[i] ? sharps[i] : sharps[i] + "/" + flats[i]);
    }

    EXPECT_EQ (bytesOf (QVXNoteStringsSharp[1]), "C\xe2\x99\xaf");   // 43 E2 99 AF
    // Two characters although the text takes four bytes, which shows that the symbol was decoded
    // as one character.
    EXPECT_EQ (QVXNoteStringsSharp[1].length(), 2);
    EXPECT_EQ (QVXNoteStringsMix[1].length(), 5);                     // C, sharp, slash, D, flat
}

TEST (QVXPitchStringsTest, EnharmonicMapsHoldTwelvePairsKeyedByTheirOwnSpelling)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The pairs do not work both ways: C leads to B sharp, but B sharp is not a key. The last
    // three entries cross over to flat names, while the nine before them stay with sharps and
    // double sharps.
    const Pairs sharpPairs { { "C", "B" + sharp }, { "C" + sharp, "B" + doubleSharp }, { "D", "C" + doubleSharp },
                             { "E", "D" + doubleSharp }, { "F", "E" + sharp }, { "F" + sharp, "E" + doubleSharp },
                             { "G", "F" + doubleSharp }, { "A", "G" + doubleSharp }, { "B", "A" + doubleSharp },
                             { "A" + sharp, "B" + flat }, { "D" + sharp, "E" + flat }, { "G" + sharp, "A" + flat } };
    // Here the last three entries cross over to sharp names, and the nine before them stay with
    // flats and double flats.
    const Pairs flatPairs { { "C", "D" + doubleFlat }, { "D", "E" + doubleFlat }, { "E" + flat, "F" + doubleFlat },
                            { "E", "F" + flat }, { "F", "G" + doubleFlat }, { "G", "A" + doubleFlat },
                            { "A", "B" + doubleFlat }, { "B" + flat, "C" + doubleFlat }, { "B", "C" + flat },
                            { "G" + flat, "F" + sharp }, { "D" + flat, "C" + sharp }, { "A" + flat, "G" + sharp } };

    // Holds references, so the maps, pairs and lists are not copied; they all outlive the loop.
    struct MapCase { const char* name; const std::map<juce::String, juce::String>& map; const Pairs& pairs; const juce::StringArray& notes; };
    for (const auto& c : { MapCase { "sharp", QVXSharpEnharmonics, sharpPairs, QVXNoteStringsSharp },
                           MapCase { "flat", QVXFlatEnharmonics, flatPairs, QVXNoteStringsFlat } })
    {
        SCOPED_TRACE (c.name);
        // With twelve entries in the map and twelve different keys found below, there is no room
        // for an extra key.
        ASSERT_EQ (c.map.size(), 12u);
        for (const auto& [key, value] : c.pairs)
        {
            const auto found = c.map.find (utf8 (key));
            // Must stop the test on a missing key, because the next line dereferences the
            // iterator.
            ASSERT_NE (found, c.map.end()) << key;
            EXPECT_EQ (bytesOf (found->second), value) << key;
        }

        for (const auto& note : c.notes)
            EXPECT_EQ (c.map.count (note), 1u) << note;   // every name of its own note list is a key

        // The lower-case "c" shows that lookups respect case, and the empty text that it has no
        // entry either.
        for (const char* absent : { "C#", "Bb", "c", "" })
            EXPECT_EQ (c.map.count (absent), 0u) << absent;   // ASCII spellings are not the symbols
    }

    // D flat and C sharp are the same key on a keyboard, yet each is found just in the map of its
    // own spelling. A lookup has to pick the map that fits the name.
    EXPECT_EQ (QVXSharpEnharmonics.count (utf8 ("D" + flat)), 0u);
    EXPECT_EQ (QVXFlatEnharmonics.count (utf8 ("C" + sharp)), 0u);
}

TEST (QVXPitchStringsTest, NotePatternsAcceptUpperCaseNamesAndYieldTheirGroups)
{
    // The three group fields stay null for texts that should not match, so they may be read only
    // after a match.
    struct Case { std::string text; bool withOctave; bool matches; const char* letter = nullptr; const char* accidental = nullptr; const char* octave = nullptr; };
    // With an octave, the pattern takes a letter, at most one accidental and a single digit with
    // an optional sign: "A+5" matches, while "C10" and "C##4" do not. B serves both as a letter
    // and as an upper-cased flat sign, so "BB" splits into the letter B and the accidental B. A
    // trailing space fails because regex_match has to cover the whole text.
    const std::vector<Case> cases {
        { "C4", true, true, "C", "", "4" },
        { "C#4", true, true, "C", "#", "4" },
        { "G-1", true, true, "G", "", "-1" },
        { "A+5", true, true, "A", "", "+5" },
        { "DB3", true, true, "D", "B", "3" },      // an upper-cased "Db3"
        { "DB-1", true, true, "D", "B", "-1" },
        { "G+9", true, true, "G", "", "+9" },
        { "C", true, false }, { "C#", true, false }, { "c4", true, false }, { "c#4", true, false },
        { "Db3", true, false }, { "C##4", true, false }, { "C10", true, false }, { "H2", true, false },
        { "H4", true, false }, { "C" + sharp + "4", true, false }, { "C4 ", true, false }, { "", true, false },
        { "C", false, true, "C", "", "" },
        { "F#", false, true, "F", "#", "" },
        { "BB", false, true, "B", "B", "" },
        { "C4", false, false }, { "", false, false }, { "c", false, false }, { "Cb", false, false },
        { "C" + flat, false, false }, { "C#4", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "\"" << c.text << "\"" << (c.withOctave ? " with octave" : " without octave"));
        const auto& pattern = c.withOctave ? QVXNoteHelpers::QVXNoteRegexPatternUppercase
                                           : QVXNoteHelpers::QVXNoteNoOctaveRegexPatternUppercase;
        // The groups keep iterators into the searched text, so c.text has to be a lasting string
        // and not a temporary.
        std::smatch groups;
        ASSERT_EQ (std::regex_match (c.text, groups, pattern), c.matches);
        if (! c.matches)
            continue;

        // Group 0 is the whole match, so the letter starts at 1.
        EXPECT_EQ (groups[1].str(), c.letter);
        // A name without an accidental yields an empty string here, so callers can read the group
        // without testing for it first.
        EXPECT_EQ (groups[2].str(), c.accidental);
        // The size counts the whole match as well: three groups make 4, and two make 3 without the
        // octave.
        EXPECT_EQ (groups.size(), c.withOctave ? 4u : 3u);
        // Cases without an octave leave c.octave null, and a std::string must not be compared with
        // a null pointer.
        if (c.withOctave)
        {
            EXPECT_EQ (groups[3].str(), c.octave);
        }
    }
}
