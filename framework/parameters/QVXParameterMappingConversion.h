#pragma once

#include <juce_core/juce_core.h>

class QVXParameter;

/** What a parameter's mapping switch converts from: the kind of the mapping last switched to and
    the value it had in that mapping's units. Owned by its parameter; message thread only. */
class QVXParameterMappingConversion
{
public:
    explicit QVXParameterMappingConversion (QVXParameter& ownerToUse) noexcept : owner (&ownerToUse) {}

    /** Any thread. True for the mapping kinds between which a switch can keep the musical value:
        "Hz", "Time", "NoteNameToMidiNote" and the sync-rate kinds (exact, case-sensitive). */
    static bool isMappingSupported (const juce::Identifier& kind);

    QVXParameter* owner = nullptr;
    juce::Identifier previousKind;
    float previousValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXParameterMappingConversion)
};
