#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The instance's audio-file format manager: JUCE's basic formats of Linux in JUCE's order and under its
    names ("WAV file" first and the default, "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file"), read
    with libsndfile (QVXSndfileFormat: WAV, AIFF, FLAC), libvorbisfile (QVXVorbisFormat) and libmpg123
    (QVXMpg123Format), then the maker's scrambled WAV and MP3 formats on the same decoders. Every format is
    a QVXSafeAudioFormat. On destruction the formats are deleted from the last registered to the first.
    Message thread. */
class QVXGlobalFormatManager : public juce::AudioFormatManager
{
public:
    QVXGlobalFormatManager();
    ~QVXGlobalFormatManager();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXGlobalFormatManager)
};
