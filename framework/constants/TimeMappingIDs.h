#pragma once

#include <juce_core/juce_core.h>

/** The kinds of time-like value mapping a parameter can have. Each identifier's text is its own
    name; mappings compare kinds by identifier (one pooled string, one pointer comparison). */
namespace TimeMappingIDs
{
    inline const juce::Identifier NoteToMS { "NoteToMS" };
    inline const juce::Identifier Hz { "Hz" };
    inline const juce::Identifier Time { "Time" };
    inline const juce::Identifier TimeInverted { "TimeInverted" };
    inline const juce::Identifier NoteNameToMidiNote { "NoteNameToMidiNote" };
    inline const juce::Identifier SyncRate { "SyncRate" };
    inline const juce::Identifier SyncRateZeroStart { "SyncRateZeroStart" };
    inline const juce::Identifier SyncRateWhole { "SyncRateWhole" };
    inline const juce::Identifier SyncRateTriplet { "SyncRateTriplet" };
    inline const juce::Identifier SyncRateDotted { "SyncRateDotted" };
    inline const juce::Identifier SyncRateInverted { "SyncRateInverted" };
    inline const juce::Identifier SyncRateWholeInverted { "SyncRateWholeInverted" };
    inline const juce::Identifier SyncRateTripletInverted { "SyncRateTripletInverted" };
    inline const juce::Identifier SyncRateDottedInverted { "SyncRateDottedInverted" };
} // namespace TimeMappingIDs
