#pragma once

#include <juce_core/juce_core.h>

namespace QVXPresetViewModelHelpers
{
    /** The pack types a preset pack's "metadata.json" may name in its "type" key, indexed by the pack
        type number (QVXPresetPackData::packType). Compared exactly; 0 ("user") when a pack names none.
        Read-only after load; any thread. */
    inline const juce::StringArray PresetPackTypeStrings { "user", "list", "factory", "artist", "expansion" };
} // namespace QVXPresetViewModelHelpers
