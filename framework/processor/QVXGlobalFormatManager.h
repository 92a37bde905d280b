#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The instance's audio-file format manager: JUCE's basic formats in JUCE's order (WAV first and the
    default), then the maker's scrambled WAV and MP3 formats. On destruction the formats are deleted
    from the last registered to the first. Message thread. */
class QVXGlobalFormatManager : public juce::AudioFormatManager
{
public:
    QVXGlobalFormatManager();
    ~QVXGlobalFormatManager();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXGlobalFormatManager)
};
