#pragma once

#include <juce_core/juce_core.h>

// Kept apart from the constants every part of the framework includes: only the modulation matrix
// needs it. Built once while the library loads; read-only afterwards, any thread may read.
namespace QVXModMatrixHelpers
{
    /** The text of an unconnected modulation-matrix slot: three hyphen-minus characters. */
    inline const juce::String NO_CONNECTION_STRING { "---" };
}
