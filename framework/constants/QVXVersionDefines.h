#pragma once

#include <juce_core/juce_core.h>

namespace QVXVersion
{
    /** The build revision appended to the version text ("1.3.0r13"): a text, not a number. */
    inline const juce::String REVISION_NUMBER { "13" };
} // namespace QVXVersion
