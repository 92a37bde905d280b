#pragma once

#include <juce_core/juce_core.h>

// File extensions of the two scrambled sample formats, each with its leading dot. Built while the
// library loads and never changed afterwards.

/** Extensions read by the "Quorvel Wav" format. */
inline const juce::StringArray kQuorvelWavFileExtensions { ".qv_wav", ".qv_table" };

/** Extensions read by the "Quorvel Mp3" format. */
inline const juce::StringArray kQuorvelMp3FileExtensions { ".qv_mp3" };
