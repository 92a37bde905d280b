#pragma once

#include <juce_core/juce_core.h>

// Element and attribute names of the loaded-preset record stored with the host's project. Stored in
// saved states: never change a text. Read-only after load; any thread.

inline const juce::String session_meta_xml_tag { "session_preset_meta" };
inline const juce::String session_meta_file_path { "preset_file_path" };
inline const juce::String session_meta_file_pack { "preset_file_pack" };
inline const juce::String session_meta_file_name { "preset_file_name" };
inline const juce::String session_meta_file_uid { "preset_file_uid" };
