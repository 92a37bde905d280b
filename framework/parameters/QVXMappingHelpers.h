#pragma once

#include <juce_core/juce_core.h>

// Tempo divisions. The value of each enumerator is its index in the matching name list of
// framework/constants/QVXTimeDivisionStrings.h; a beat is a quarter note and a bar four beats.

/** 31 divisions, shortest first: "1/128" (1/32 beat) to "32 Bar" (128 beats). */
enum class QVXTimeDivision : int
{
    d1_128, d1_64T, d1_128D, d1_64, d1_32T, d1_64D, d1_32, d1_16T, d1_32D, d1_16, d1_8T, d1_16D, d1_8,
    d1_4T, d1_8D, d1_4, d1_2T, d1_4D, d1_2, d1BarT, d1_2D, d1Bar, d1BarD, d2Bar, d3Bar, d4Bar, d6Bar,
    d8Bar, d12Bar, d16Bar, d32Bar, numDivisions
};

/** The same 31 lengths, longest first: index i lasts as long as plain index 30 - i. */
enum class QVXTimeDivisionInverted : int
{
    d32Bar, d16Bar, d12Bar, d8Bar, d6Bar, d4Bar, d3Bar, d2Bar, d1_5Bar, d1Bar, d1_2D, d1_1T, d1_2, d1_4D,
    d1_2T, d1_4, d1_8D, d1_4T, d1_8, d1_16D, d1_8T, d1_16, d1_32D, d1_16T, d1_32, d1_64D, d1_32T, d1_64,
    d1_128D, d1_64T, d1_128, numDivisions
};

/** 16 straight divisions, shortest first. */
enum class QVXWholeTimeDivision : int
{
    d1_128, d1_64, d1_32, d1_16, d1_8, d1_4, d1_2, d1Bar, d2Bar, d3Bar, d4Bar, d6Bar, d8Bar, d12Bar, d16Bar,
    d32Bar, numDivisions
};

/** 16 straight divisions, longest first. */
enum class QVXWholeTimeDivisionInverted : int
{
    d32Bar, d16Bar, d12Bar, d8Bar, d6Bar, d4Bar, d3Bar, d2Bar, d1Bar, d1_2, d1_4, d1_8, d1_16, d1_32, d1_64,
    d1_128, numDivisions
};

/** 8 triplet divisions, shortest first. */
enum class QVXTripletTimeDivision : int { d1_128T, d1_64T, d1_32T, d1_16T, d1_8T, d1_4T, d1_2T, d1BarT, numDivisions };

/** 8 triplet divisions, longest first. */
enum class QVXTripletTimeDivisionInverted : int { d1BarT, d1_2T, d1_4T, d1_8T, d1_16T, d1_32T, d1_64T, d1_128T, numDivisions };

/** 8 dotted divisions, shortest first. */
enum class QVXDottedTimeDivision : int { d1_128D, d1_64D, d1_32D, d1_16D, d1_8D, d1_4D, d1_2D, d1BarD, numDivisions };

/** 8 dotted divisions, longest first. */
enum class QVXDottedTimeDivisionInverted : int { d1BarD, d1_2D, d1_4D, d1_8D, d1_16D, d1_32D, d1_64D, d1_128D, numDivisions };

/** Conversions between time-like mappings (TimeMappingIDs). Stateless; any thread, including the audio
    thread (nothing here allocates or locks). A beat at T BPM lasts 60 / max (T, 1) seconds, so tempos
    below 1 BPM (and a tempo that is not a number) count as 1 BPM. */
namespace QVXMappingHelpers
{
    /** Length of a division in samples: sampleRate * seconds per beat * beats. With a sample rate of 1
        the result is in seconds. A division outside the table gives -1. */
    double samples_per_time_division (double sampleRate, QVXTimeDivision division, double bpm) noexcept;
    double samples_per_time_division_inverted (double sampleRate, QVXTimeDivisionInverted division, double bpm) noexcept;
    double samples_per_time_division_whole (double sampleRate, QVXWholeTimeDivision division, double bpm) noexcept;
    double samples_per_time_division_whole_inverted (double sampleRate, QVXWholeTimeDivisionInverted division, double bpm) noexcept;
    double samples_per_time_division_triplet (double sampleRate, QVXTripletTimeDivision division, double bpm) noexcept;
    double samples_per_time_division_triplet_inverted (double sampleRate, QVXTripletTimeDivisionInverted division, double bpm) noexcept;
    double samples_per_time_division_dotted (double sampleRate, QVXDottedTimeDivision division, double bpm) noexcept;
    double samples_per_time_division_dotted_inverted (double sampleRate, QVXDottedTimeDivisionInverted division, double bpm) noexcept;

    /** Length in seconds of the value of a mapping of the given kind (a period for "Hz" and the note
        kinds, the division's length for the sync kinds). A division index outside its table gives -1;
        a kind without a time meaning returns the value unchanged. */
    double time_mapping_to_seconds (double value, const juce::Identifier& mappingKind, double bpm) noexcept;

    /** Index of the division nearest to a length; ties go to the longer division. A length beyond
        the longest division gives the table size (one past the end); callers clamp. */
    int get_closest_whole_time_division_index (float seconds, float bpm) noexcept;
    int get_closest_triplet_time_division_index (float seconds, float bpm) noexcept;
    int get_closest_dotted_time_division_index (float seconds, float bpm) noexcept;

    /** The value a mapping of the given sync kind needs to express a length (an index, or for
        "SyncRateZeroStart" 0 for no time and index + 1 otherwise); 0 for any other kind. The caller
        snaps the result to its mapping's interval and range. */
    int get_closest_time_division_index_for_mapping_type (float seconds, const juce::Identifier& mappingKind, float bpm) noexcept;
} // namespace QVXMappingHelpers
