/*
 * Converts between tempo divisions, seconds, frequencies and note numbers. Four constant tables
 * hold division lengths in beats. samplesFor() scales an entry by tempo and sample rate, reading
 * the table backwards for the inverted kinds; a sample rate of 1 makes the same formula give
 * seconds. In the other direction, the nearest-division searches compare a length with the table's
 * lengths at the given tempo. The two functions that take a mapping kind pick the table and
 * direction and adapt the index to that kind's numbering.
 */
#include "framework/parameters/QVXMappingHelpers.h"

#include "framework/constants/TimeMappingIDs.h"

#include <array>
#include <cmath>

namespace
{
    // Lengths in beats, in the order of the enumerations.
    constexpr std::array<double, 31> plainBeats {
        1.0 / 32.0, 1.0 / 24.0, 3.0 / 64.0, 1.0 / 16.0, 1.0 / 12.0, 3.0 / 32.0, 1.0 / 8.0, 1.0 / 6.0,
        3.0 / 16.0, 1.0 / 4.0, 1.0 / 3.0, 3.0 / 8.0, 1.0 / 2.0, 2.0 / 3.0, 3.0 / 4.0, 1.0, 4.0 / 3.0,
        3.0 / 2.0, 2.0, 8.0 / 3.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0, 128.0
    };
    // Lengths must keep increasing, because the searches stop at the first longer entry, and the
    // count must match the enumeration, because it bounds the index.
    constexpr std::array<double, 16> wholeBeats {
        1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 2.0, 1.0, 2.0, 4.0,
        8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0, 128.0
    };
    // Each entry is two thirds of a straight length: 1/48 is 2/3 of 1/32, and 8/3 is 2/3 of a
    // four-beat bar.
    constexpr std::array<double, 8> tripletBeats {
        1.0 / 48.0, 1.0 / 24.0, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0, 2.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0
    };
    // Each entry is one and a half times a straight length: 3/64 is 1.5 times 1/32.
    constexpr std::array<double, 8> dottedBeats {
        3.0 / 64.0, 3.0 / 32.0, 3.0 / 16.0, 3.0 / 8.0, 3.0 / 4.0, 3.0 / 2.0, 3.0, 6.0
    };

    // 120 BPM gives 0.5 s; 0 BPM gives 60 s instead of a division by zero.
    double secondsPerBeat (double bpm) noexcept
    {
        // Written as a negated comparison so that a NaN tempo also counts as 1 BPM.
        return 60.0 / (! (bpm >= 1.0) ? 1.0 : bpm);
    }

    // Plain index 15 is one beat, so 48000 Hz at 120 BPM gives 48000 * 0.5 * 1 = 24000 samples.
    template <std::size_t N>
    double samplesFor (const std::array<double, N>& beats, int index, bool inverted, double sampleRate, double bpm) noexcept
    {
        constexpr auto size = static_cast<int> (N);
        // Also catches numDivisions, whose value equals the table size.
        if (index < 0 || index >= size)
            return -1.0;
        const auto position = inverted ? size - 1 - index : index;
        return sampleRate * secondsPerBeat (bpm) * beats[static_cast<std::size_t> (position)];
    }

    // Narrowed to float so that a float length produced by the same formula can match exactly in
    // the searches' equality tests.
    template <std::size_t N>
    float lengthInSeconds (const std::array<double, N>& beats, int index, float bpm) noexcept
    {
        return static_cast<float> (samplesFor (beats, index, false, 1.0, static_cast<double> (bpm)));
    }

    // Nearest division over a table of increasing lengths; ties go to the longer one; a length
    // beyond the longest gives N.
    template <std::size_t N>
    int nearestDivision (const std::array<double, N>& beats, float seconds, float bpm) noexcept
    {
        constexpr auto size = static_cast<int> (N);
        // Testing entry 0 here lets the loop start at 1 with a previous entry always at hand;
        // anything shorter than entry 0 still ends up as 0 on the first pass.
        if (seconds == lengthInSeconds (beats, 0, bpm))
            return 0;

        for (int i = 1; i < size; ++i)
        {
            const auto length = lengthInSeconds (beats, i, bpm);
            if (seconds == length)
                return i;

            // In the whole table at 120 BPM, indices 5 and 6 last 0.5 s and 1 s: 0.7 s gives 5,
            // while the tie at 0.75 s gives 6.
            if (length > seconds)
                return (length - seconds > seconds - lengthInSeconds (beats, i - 1, bpm)) ? i - 1 : i;
        }

        // A NaN length also arrives here, since every comparison with it is false.
        return size;
    }

    // The search of the plain table over divisions 0 to 29 (not the last). Returns -1 when the length
    // is strictly nearer to no time than to division 0, and 30 when it is longer than division 29.
    int nearestPlainDivision (float seconds, float bpm) noexcept
    {
        constexpr int lastSearched = 29;
        for (int i = 0; i <= lastSearched; ++i)
        {
            const auto length = lengthInSeconds (plainBeats, i, bpm);
            if (seconds == length)
                return i;

            if (length > seconds)
            {
                // No time acts as the entry before division 0. At 120 BPM division 0 lasts
                // 0.015625 s, so 0.005 s gives -1, while exactly half of it, a tie, gives 0.
                const auto previousLength = i == 0 ? 0.0f : lengthInSeconds (plainBeats, i - 1, bpm);
                return (length - seconds > seconds - previousLength) ? i - 1 : i;
            }
        }

        return lastSearched + 1;
    }

    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. The -1 makes samplesFor() refuse the index.
    int roundHalfAwayFromZero (double value) noexcept
    {
        const auto rounded = std::round (value);
        // Anything outside int (or NaN) is outside every table.
        return (rounded >= -1.0e6 && rounded <= 1.0e6) ? static_cast<int> (rounded) : -1;
    }

    // Note 69 is 440 Hz, a period of about 2.27 ms; 12 notes higher halves it.
    double noteToPeriod (double midiNote) noexcept
    {
        const auto frequency = 440.0f * std::pow (2.0f, static_cast<float> ((midiNote - 69.0) / 12.0));
        return 1.0 / static_cast<double> (frequency);
    }
} // namespace

namespace QVXMappingHelpers
{
    double samples_per_time_division (double sampleRate, QVXTimeDivision division, double bpm) noexcept
    {
        return samplesFor (plainBeats, static_cast<int> (division), false, sampleRate, bpm);
    }

    // Here index 0 is the longest division: d32Bar reads plain entry 30, 128 beats, or 64 s at 120
    // BPM.
    double samples_per_time_division_inverted (double sampleRate, QVXTimeDivisionInverted division, double bpm) noexcept
    {
        return samplesFor (plainBeats, static_cast<int> (division), true, sampleRate, bpm);
    }

    double samples_per_time_division_whole (double sampleRate, QVXWholeTimeDivision division, double bpm) noexcept
    {
        return samplesFor (wholeBeats, static_cast<int> (division), false, sampleRate, bpm);
    }

    double samples_per_time_division_whole_inverted (double sampleRate, QVXWholeTimeDivisionInverted division, double bpm) noexcept
    {
        return samplesFor (wholeBeats, static_cast<int> (division), true, sampleRate, bpm);
    }

    double samples_per_time_division_triplet (double sampleRate, QVXTripletTimeDivision division, double bpm) noexcept
    {
        return samplesFor (tripletBeats, static_cast<int> (division), false, sampleRate, bpm);
    }

    double samples_per_time_division_triplet_inverted (double sampleRate, QVXTripletTimeDivisionInverted division, double bpm) noexcept
    {
        return samplesFor (tripletBeats, static_cast<int> (division), true, sampleRate, bpm);
    }

    double samples_per_time_division_dotted (double sampleRate, QVXDottedTimeDivision division, double bpm) noexcept
    {
        return samplesFor (dottedBeats, static_cast<int> (division), false, sampleRate, bpm);
    }

    double samples_per_time_division_dotted_inverted (double sampleRate, QVXDottedTimeDivisionInverted division, double bpm) noexcept
    {
        return samplesFor (dottedBeats, static_cast<int> (division), true, sampleRate, bpm);
    }

    double time_mapping_to_seconds (double value, const juce::Identifier& kind, double bpm) noexcept
    {
        if (kind == TimeMappingIDs::NoteToMS || kind == TimeMappingIDs::NoteNameToMidiNote)
            return noteToPeriod (value);
        if (kind == TimeMappingIDs::Hz)
            return 1.0 / value;
        if (kind == TimeMappingIDs::Time || kind == TimeMappingIDs::TimeInverted)
            return value;

        if (kind == TimeMappingIDs::SyncRateZeroStart)
        {
            // Halves to even here (the current rounding mode), unlike the other sync kinds.
            const auto rounded = std::nearbyint (value);
            // Zero means no time and the divisions move up by one, so 1 reads entry 0 and 16 reads
            // entry 15, one beat. A value of 0.5 rounds to 0 and counts as no time.
            if (rounded == 0.0)
                return 0.0;
            const auto index = (rounded >= -1.0e6 && rounded <= 1.0e6) ? static_cast<int> (rounded) - 1 : -1;
            return samplesFor (plainBeats, index, false, 1.0, bpm);
        }

        const auto index = roundHalfAwayFromZero (value);
        if (kind == TimeMappingIDs::SyncRate)                return samplesFor (plainBeats, index, false, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateInverted)        return samplesFor (plainBeats, index, true, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateWhole)           return samplesFor (wholeBeats, index, false, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateWholeInverted)   return samplesFor (wholeBeats, index, true, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateTriplet)         return samplesFor (tripletBeats, index, false, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateTripletInverted) return samplesFor (tripletBeats, index, true, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateDotted)          return samplesFor (dottedBeats, index, false, 1.0, bpm);
        if (kind == TimeMappingIDs::SyncRateDottedInverted)  return samplesFor (dottedBeats, index, true, 1.0, bpm);

        return value;
    }

    int get_closest_whole_time_division_index (float seconds, float bpm) noexcept
    {
        return nearestDivision (wholeBeats, seconds, bpm);
    }

    int get_closest_triplet_time_division_index (float seconds, float bpm) noexcept
    {
        return nearestDivision (tripletBeats, seconds, bpm);
    }

    int get_closest_dotted_time_division_index (float seconds, float bpm) noexcept
    {
        return nearestDivision (dottedBeats, seconds, bpm);
    }

    int get_closest_time_division_index_for_mapping_type (float seconds, const juce::Identifier& kind, float bpm) noexcept
    {
        // Both ends are folded in: -1 becomes 0 and 30 becomes 29, so the 128-beat entry is never
        // chosen.
        if (kind == TimeMappingIDs::SyncRate)
            return juce::jlimit (0, 29, nearestPlainDivision (seconds, bpm));

        // Shifted to match time_mapping_to_seconds(): -1 becomes 0, no time, and an overlong
        // length is held at 30, which reads entry 29.
        if (kind == TimeMappingIDs::SyncRateZeroStart)
            return juce::jlimit (0, 30, nearestPlainDivision (seconds, bpm) + 1);

        if (kind == TimeMappingIDs::SyncRateInverted)
        {
            // Mirrors the index, so plain 0 becomes 30 and plain 29 becomes 1. Lengths past either
            // end take those same two values; 0, the 128-beat entry, is not returned.
            const auto plain = nearestPlainDivision (seconds, bpm);
            return plain < 0 ? 30 : (plain > 29 ? 1 : 30 - plain);
        }

        // Not clamped: an overlong length gives 16 here, and 8 in the triplet and dotted branches.
        if (kind == TimeMappingIDs::SyncRateWhole)
            return get_closest_whole_time_division_index (seconds, bpm);
        // The overlong result 16 turns into -1, which the limit brings back to 0, the longest
        // division.
        if (kind == TimeMappingIDs::SyncRateWholeInverted)
            return juce::jlimit (0, 15, 15 - get_closest_whole_time_division_index (seconds, bpm));
        if (kind == TimeMappingIDs::SyncRateTriplet)
            return get_closest_triplet_time_division_index (seconds, bpm);
        if (kind == TimeMappingIDs::SyncRateTripletInverted)
            return juce::jlimit (0, 7, 7 - get_closest_triplet_time_division_index (seconds, bpm));
        if (kind == TimeMappingIDs::SyncRateDotted)
            return get_closest_dotted_time_division_index (seconds, bpm);
        // As above with 8 entries: 7 - 8 is held at 0.
        if (kind == TimeMappingIDs::SyncRateDottedInverted)
            return juce::jlimit (0, 7, 7 - get_closest_dotted_time_division_index (seconds, bpm));

        return 0;
    }
} // namespace QVXMappingHelpers
