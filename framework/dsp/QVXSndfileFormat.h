#pragma once

#include "framework/dsp/QVXSafeAudioFormat.h"

#include <memory>

/** WAV, AIFF or FLAC files read with libsndfile, under the library format's own name and extensions
    ("WAV file" with ".wav" ".bwf", "AIFF file", "FLAC file") and written with the library format's own
    writer. Ogg Vorbis is read by QVXVorbisFormat.

    A stream reaches libsndfile only when its first bytes name this format's container ("RIFF" or "RF64"
    with "WAVE"; "FORM" with "AIFF" or "AIFC"; "fLaC"), so no other of its parsers ever sees it. A file
    is refused unless it holds what the library's readers read too: WAV and AIFF of 8, 16, 24 or 32-bit
    integers or 32-bit floats, FLAC of up to 24 bits. The length of WAV and AIFF is the number of whole
    frames the file holds, never more than its header claims; that of FLAC is what the stream claims,
    which may be far more than it holds (the caller bounds what it allocates), or for a stream that
    leaves its length unknown, the number of frames it decodes to: the count stops, and the stream is
    refused as too long, once it passes maxSampleValues samples. A refused encoding is named in words.

    Readers deliver floats equal to the library readers' ones: integers scaled by 2^-(bits - 1), floats as
    stored. Frames past the end of the data read as silence. */
class QVXSndfileFormat final : public QVXLibraryWriterFormat
{
public:
    enum class Container
    {
        wav,
        aiff,
        flac
    };

    explicit QVXSndfileFormat (Container container);
    ~QVXSndfileFormat() override;

    juce::AudioFormatReader* createCheckedReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                                  juce::String& whyRefused) override;

private:
    const Container container;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXSndfileFormat)
};
