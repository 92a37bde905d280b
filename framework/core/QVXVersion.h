#pragma once

#include "framework/constants/QVXVersionDefines.h"

#include <juce_core/juce_core.h>

namespace QVXVersion
{
    /** Any thread. The product version, "r" and the revision, e.g. "1.3.0r13". */
    juce::String getVersionWithRevision();
} // namespace QVXVersion
