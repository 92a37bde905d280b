/*
 * Pins down the conversions between note divisions, tempo and seconds. One direction turns a table
 * index and a BPM into a length; the other takes seconds and answers the nearest index for a
 * mapping kind. The straight tables run from short to long and their inverted twins from long to
 * short, so many expectations here are one table's answer checked against another's. The last
 * tests join both directions in a round trip and feed them values that are not numbers. The
 * functions are called without any set-up, so the tests can run in any order.
 */
#include "framework/constants/QVXTimeDivisionStrings.h"
#include "framework/constants/TimeMappingIDs.h"
#include "framework/parameters/QVXMappingHelpers.h"

#include <gtest/gtest.h>

namespace
{
    // Returns the length in seconds, because at a sample rate of 1.0 one sample lasts one second.
    // Taking a plain int lets the loops walk the table by position and lets other tests pass
    // indices that lie outside it.
    double plainSeconds (int index, double bpm)
    {
        return QVXMappingHelpers::samples_per_time_division (1.0, static_cast<QVXTimeDivision> (index), bpm);
    }
} // namespace

TEST (QVXMappingHelpersTest, DivisionLengthsFollowTheBeatAtTheTempo)
{
    // 120 BPM: a beat lasts 0.5 s.
    EXPECT_DOUBLE_EQ (plainSeconds (15, 120.0), 0.5);    // "1/4"
    EXPECT_DOUBLE_EQ (plainSeconds (21, 120.0), 2.0);    // "1 Bar"
    EXPECT_DOUBLE_EQ (plainSeconds (30, 120.0), 64.0);   // "32 Bar"
    // A triplet lasts two thirds of its straight length: 4 beats * 2/3 * 0.5 s = 4/3 s.
    EXPECT_DOUBLE_EQ (plainSeconds (19, 120.0), 4.0 / 3.0);   // "1 Bar T"
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_inverted (1.0, QVXTimeDivisionInverted::d32Bar, 120.0), 64.0);
    // The only row here at a real sample rate: one beat of 0.5 s at 48000 samples per second is
    // 24000 samples.
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_inverted (48000.0, QVXTimeDivisionInverted::d1_4, 120.0), 24000.0);
    // From here on the tempo is 60 BPM, where a beat lasts 1 s, so each expected number is also
    // the length in beats. A dotted bar is 4 * 1.5 = 6, and 32 bars are 32 * 4 = 128.
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_whole (1.0, QVXWholeTimeDivision::d1Bar, 60.0), 4.0);
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_triplet (1.0, QVXTripletTimeDivision::d1_4T, 60.0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_dotted (1.0, QVXDottedTimeDivision::d1_4D, 60.0), 1.5);
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_whole_inverted (1.0, QVXWholeTimeDivisionInverted::d32Bar, 60.0), 128.0);
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_triplet_inverted (1.0, QVXTripletTimeDivisionInverted::d1BarT, 60.0), 8.0 / 3.0);
    EXPECT_DOUBLE_EQ (QVXMappingHelpers::samples_per_time_division_dotted_inverted (1.0, QVXDottedTimeDivisionInverted::d1BarD, 60.0), 6.0);
}

// Entry i of an inverted table must equal entry (last index - i) of its straight table. The
// comparison is exact, without tolerance, so both tables have to reach the same double even at 97
// BPM, where a beat is not a round number of seconds.
TEST (QVXMappingHelpersTest, InvertedTablesMirrorTheirStraightTablesExactly)
{
    using namespace QVXMappingHelpers;
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ (samples_per_time_division_inverted (1.0, static_cast<QVXTimeDivisionInverted> (i), 97.0), plainSeconds (30 - i, 97.0)) << i;
    // With 16 entries the mirror is 15 - i, so there is no middle entry that maps to itself:
    // inverted 8 pairs with straight 7, which is "1 Bar".
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (samples_per_time_division_whole_inverted (1.0, static_cast<QVXWholeTimeDivisionInverted> (i), 97.0),
                   samples_per_time_division_whole (1.0, static_cast<QVXWholeTimeDivision> (15 - i), 97.0)) << i;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (samples_per_time_division_triplet_inverted (1.0, static_cast<QVXTripletTimeDivisionInverted> (i), 97.0),
                   samples_per_time_division_triplet (1.0, static_cast<QVXTripletTimeDivision> (7 - i), 97.0)) << i;
        EXPECT_EQ (samples_per_time_division_dotted_inverted (1.0, static_cast<QVXDottedTimeDivisionInverted> (i), 97.0),
                   samples_per_time_division_dotted (1.0, static_cast<QVXDottedTimeDivision> (7 - i), 97.0)) << i;
    }
}

// Strict growth means that no two plain divisions share a length. The round trip further down
// depends on this, since a search by length could answer only one of two equal entries.
TEST (QVXMappingHelpersTest, PlainTableGrowsStrictlyAndEachTableHoldsItsOwnNames)
{
    for (int i = 1; i < 31; ++i)
        EXPECT_LT (plainSeconds (i - 1, 120.0), plainSeconds (i, 120.0)) << QVXTimeDivisionStrings[i];

    // The straight, triplet and dotted tables are subsets of the plain one: each name there has
    // the length of the same name in the plain table.
    const auto lengthOfPlainName = [] (const juce::String& name) { return plainSeconds (QVXTimeDivisionStrings.indexOf (name), 120.0); };
    // A name missing from the plain table fails here too: indexOf gives -1, and plainSeconds gives
    // -1.0 for that index, which no real division length equals.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (QVXMappingHelpers::samples_per_time_division_whole (1.0, static_cast<QVXWholeTimeDivision> (i), 120.0),
                   lengthOfPlainName (QVXWholeTimeDivisionStrings[i])) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (QVXMappingHelpers::samples_per_time_division_dotted (1.0, static_cast<QVXDottedTimeDivision> (i), 120.0),
                   lengthOfPlainName (QVXDottedTimeDivisionStrings[i])) << i;
    for (int i = 1; i < 8; ++i)   // "1/128 T" is the one triplet the plain table leaves out
        EXPECT_EQ (QVXMappingHelpers::samples_per_time_division_triplet (1.0, static_cast<QVXTripletTimeDivision> (i), 120.0),
                   lengthOfPlainName (QVXTripletTimeDivisionStrings[i])) << i;
}

TEST (QVXMappingHelpersTest, TemposBelowOneBeatPerMinuteCountAsOne)
{
    // Index 15 is one beat, so a tempo held at 1 BPM gives 60 / 1 = 60 s. NaN is the delicate
    // case: it compares false with everything, so a limit written as max (bpm, 1.0) would let it
    // through, while max (1.0, bpm) yields 1.0.
    for (const double bpm : { 0.0, 0.5, -120.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_DOUBLE_EQ (plainSeconds (15, bpm), 60.0) << bpm;
}

TEST (QVXMappingHelpersTest, IndicesOutsideATableGiveMinusOne)
{
    using namespace QVXMappingHelpers;
    // 31, 16 and 8 are the table sizes and so the first indices past the end; the negative ones
    // probe the other bound. The answer stays -1.0 at 44100 Hz: it is a marker and is not scaled
    // by the sample rate.
    EXPECT_EQ (samples_per_time_division (44100.0, static_cast<QVXTimeDivision> (31), 120.0), -1.0);
    EXPECT_EQ (samples_per_time_division (44100.0, static_cast<QVXTimeDivision> (-1), 120.0), -1.0);
    EXPECT_EQ (samples_per_time_division_whole (44100.0, static_cast<QVXWholeTimeDivision> (16), 120.0), -1.0);
    EXPECT_EQ (samples_per_time_division_triplet_inverted (44100.0, static_cast<QVXTripletTimeDivisionInverted> (8), 120.0), -1.0);
    EXPECT_EQ (samples_per_time_division_dotted (44100.0, static_cast<QVXDottedTimeDivision> (-3), 120.0), -1.0);
}

// Hz and note kinds become the period of one cycle, time kinds pass through, and sync kinds round
// the value to an index first. An index outside the table gives -1.0, as when -0.6 rounds to -1.
// SyncRateZeroStart puts "no time" at 0 and so shifts the plain table up by one. A kind that is
// none of these returns its value unchanged.
TEST (QVXMappingHelpersTest, TimeMappingToSecondsByKind)
{
    struct Case { juce::Identifier kind; double value; double seconds; };
    const Case cases[] {
        { TimeMappingIDs::Hz, 2.0, 0.5 },
        { TimeMappingIDs::Time, 0.3, 0.3 },
        { TimeMappingIDs::TimeInverted, 0.3, 0.3 },
        { TimeMappingIDs::NoteToMS, 69.0, 1.0 / 440.0 },
        { TimeMappingIDs::NoteNameToMidiNote, 81.0, 1.0 / 880.0 },
        { TimeMappingIDs::SyncRate, 15.0, 0.5 },
        { TimeMappingIDs::SyncRate, 14.5, 0.5 },            // halves away from zero
        { TimeMappingIDs::SyncRate, 31.0, -1.0 },
        { TimeMappingIDs::SyncRate, -0.6, -1.0 },
        { TimeMappingIDs::SyncRateZeroStart, 0.0, 0.0 },
        { TimeMappingIDs::SyncRateZeroStart, 1.0, 1.0 / 64.0 },   // "1/128" at 120 BPM
        { TimeMappingIDs::SyncRateZeroStart, 0.5, 0.0 },          // halves to even
        { TimeMappingIDs::SyncRateZeroStart, 2.5, 1.0 / 48.0 },   // 2.5 rounds to 2: "1/64 T", 1/24 beat
        { TimeMappingIDs::SyncRateInverted, 0.0, 64.0 },
        { TimeMappingIDs::SyncRateInverted, 8.0, 3.0 },           // "1.5 Bar"
        { TimeMappingIDs::SyncRateWhole, 7.0, 2.0 },
        { TimeMappingIDs::SyncRateWholeInverted, 8.0, 2.0 },
        { TimeMappingIDs::SyncRateTriplet, 7.0, 4.0 / 3.0 },
        { TimeMappingIDs::SyncRateTripletInverted, 0.0, 4.0 / 3.0 },
        { TimeMappingIDs::SyncRateDotted, 7.0, 3.0 },
        { TimeMappingIDs::SyncRateDottedInverted, 8.0, -1.0 },
        { juce::Identifier ("Decibel"), -6.5, -6.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (QVXMappingHelpers::time_mapping_to_seconds (c.value, c.kind, 120.0), c.seconds, 1.0e-7)
            << c.kind.toString() << " " << c.value;
}

// Expected indices follow from the table each kind uses. At 100 s the plain search stops at 29,
// which is 29 + 1 = 30 with the zero start and 30 - 29 = 1 when inverted. The whole table answers
// 16 instead, which is no valid index, while its inverted twin stays at 0.
TEST (QVXMappingHelpersTest, ClosestDivisionForEachSyncKind)
{
    // An expected 0 is ambiguous: it is the first division for the sync kinds, but also the answer
    // for kinds without a table, such as Hz and Time. Callers must check the kind before they use
    // the index.
    struct Case { juce::Identifier kind; float seconds; int expected; };
    const Case cases[] {
        { TimeMappingIDs::SyncRate, 0.5f, 15 },
        { TimeMappingIDs::SyncRateZeroStart, 0.5f, 16 },
        { TimeMappingIDs::SyncRateInverted, 0.5f, 15 },
        { TimeMappingIDs::SyncRate, 1.75f, 21 },          // halfway between "1/2 D" and "1 Bar": the longer
        { TimeMappingIDs::SyncRate, 1.6f, 20 },
        { TimeMappingIDs::SyncRate, 100.0f, 29 },         // the last plain division is never searched
        { TimeMappingIDs::SyncRateInverted, 100.0f, 1 },
        { TimeMappingIDs::SyncRateZeroStart, 100.0f, 30 },
        { TimeMappingIDs::SyncRate, 0.001f, 0 },
        { TimeMappingIDs::SyncRateZeroStart, 0.001f, 0 },  // nearer to no time than to "1/128"
        { TimeMappingIDs::SyncRateZeroStart, 0.01f, 1 },
        { TimeMappingIDs::SyncRateInverted, 0.001f, 30 },
        { TimeMappingIDs::SyncRateWhole, 100.0f, 16 },     // one past the end; callers clamp
        { TimeMappingIDs::SyncRateWholeInverted, 100.0f, 0 },
        { TimeMappingIDs::SyncRateWhole, 2.0f, 7 },
        { TimeMappingIDs::SyncRateWholeInverted, 2.0f, 8 },
        { TimeMappingIDs::SyncRateWhole, 0.0001f, 0 },
        { TimeMappingIDs::SyncRateWholeInverted, 0.0001f, 15 },
        { TimeMappingIDs::SyncRateTriplet, 4.0f / 3.0f, 7 },
        { TimeMappingIDs::SyncRateTripletInverted, 4.0f / 3.0f, 0 },
        { TimeMappingIDs::SyncRateTripletInverted, 100.0f, 0 },
        { TimeMappingIDs::SyncRateDotted, 0.75f, 5 },
        { TimeMappingIDs::SyncRateDottedInverted, 0.75f, 2 },
        { TimeMappingIDs::Hz, 0.75f, 0 },
        { TimeMappingIDs::Time, 0.75f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QVXMappingHelpers::get_closest_time_division_index_for_mapping_type (c.seconds, c.kind, 120.0f), c.expected)
            << c.kind.toString() << " " << c.seconds;
}

TEST (QVXMappingHelpersTest, EveryDivisionLengthFindsItself)
{
    // Round trip over the whole inverted table the rate parameter uses (the longest, 0, is never searched).
    for (int i = 1; i < 31; ++i)
    {
        const auto seconds = QVXMappingHelpers::time_mapping_to_seconds (i, TimeMappingIDs::SyncRateInverted, 133.0);
        // The length is narrowed to float before the search, so it may differ slightly from the
        // table's double. The nearest entry must still be the one it came from.
        EXPECT_EQ (QVXMappingHelpers::get_closest_time_division_index_for_mapping_type (static_cast<float> (seconds),
                                                                                         TimeMappingIDs::SyncRateInverted, 133.0f), i);
    }
}

TEST (QVXMappingHelpersTest, NotANumberNeverCrashesTheSearch)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are all false, so the search has to end without one succeeding. It
    // gives the same answers as for a very long time: 29 in the plain table and 16, one past the
    // end, in the whole one.
    EXPECT_EQ (QVXMappingHelpers::get_closest_time_division_index_for_mapping_type (nan, TimeMappingIDs::SyncRate, 120.0f), 29);
    EXPECT_EQ (QVXMappingHelpers::get_closest_whole_time_division_index (nan, 120.0f), 16);
    // Converting NaN to an integer is undefined in C++, so the value must be caught before it
    // becomes an index; it then counts as outside the table.
    EXPECT_EQ (QVXMappingHelpers::time_mapping_to_seconds (std::nan (""), TimeMappingIDs::SyncRate, 120.0), -1.0);
}
