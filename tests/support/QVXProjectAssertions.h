#pragma once

#include <juce_core/juce_core.h>

/** The lines of a program's output where JUCE reports a failed assertion ("JUCE Assertion failure in
    <file>:<line>", printed by Debug builds) in one of this project's own source files. */
inline juce::StringArray qvxProjectAssertions (const juce::String& output)
{
    juce::StringArray found;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto file = line.fromFirstOccurrenceOf ("Assertion failure in ", false, false);

        for (const auto* prefix : { "QVX", "Quorvel", "Tovren", "CDSP" })
            if (file.startsWith (prefix))
                found.add (line);
    }

    return found;
}
