#pragma once

#include "framework/dsp/QVXSafeAudioFormat.h"

#include <memory>

/** Ogg Vorbis files read with libvorbisfile, under the library format's own name and extensions
    ("Ogg-Vorbis file", ".ogg") and written with the library format's own writer.

    A stream reaches libvorbisfile only when it starts with the three Vorbis headers, whole and accepted by
    libvorbis, on valid pages of one logical stream from the first byte; when every later stream's headers
    are whole and accepted too; and when the codebooks of every setup header are no larger than encoders
    write them (2^16 entries each, 2^20 values, entries times dimensions plus one, per stream, 2^24 in the
    file): libvorbis sizes tables by the entries a codebook claims, one of them on the stack.

    libvorbisfile reads the stream once from its start, link after link, and meets exactly the pages the
    check above met. A chained file (whole streams one after the other, as `cat` joins them) reads as one
    sound, every link in turn, when every link holds a Vorbis stream of the first one's rate and channel
    count under a serial number of its own, and there are at most 1024 streams; other chained files are
    refused. The length is the number of frames the stream decodes to, counted once on opening (up to the
    last whole page of a stream cut short or damaged at its end); the count stops, and the stream is
    refused as too long, once it passes maxSampleValues samples. A read anywhere but where the last one
    ended decodes again from the start.

    Readers deliver the decoder's floats as the library reader does. A gap in the middle of the data (a
    page lost or damaged) is stepped over: decoding goes on with the next whole packet. Frames past the
    end of the data read as silence. */
class QVXVorbisFormat final : public QVXLibraryWriterFormat
{
public:
    QVXVorbisFormat();
    ~QVXVorbisFormat() override;

    juce::AudioFormatReader* createCheckedReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                                  juce::String& whyRefused) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXVorbisFormat)
};
