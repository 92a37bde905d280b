#include "framework/parameters/QVXParameterMappingConversion.h"

bool QVXParameterMappingConversion::isMappingSupported (const juce::Identifier& kind)
{
    // The framework's full list: "SyncRateZeroStartFree" is accepted although no mapping kind of
    // TimeMappingIDs carries that name.
    static const juce::StringArray supported {
        "Hz", "Time", "NoteNameToMidiNote", "SyncRate", "SyncRateZeroStart", "SyncRateZeroStartFree",
        "SyncRateWhole", "SyncRateTriplet", "SyncRateDotted", "SyncRateInverted", "SyncRateWholeInverted",
        "SyncRateTripletInverted", "SyncRateDottedInverted"
    };
    return kind.isValid() && supported.contains (kind.toString(), false);
}
