#include "framework/dsp/QVXVorbisFormat.h"

#include "framework/dsp/QVXDecoderReader.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <limits>

namespace
{
// libvorbisfile's I/O over a JUCE stream (the data source), behaving like stdio's. Positions past the end
// are allowed, as for a file; reads there return nothing.
size_t streamRead (void* destination, size_t size, size_t count, void* dataSource)
{
    if (size == 0)
        return 0;

    const auto items = juce::jmin (count, static_cast<size_t> (1 << 30) / size);
    const auto got = static_cast<juce::InputStream*> (dataSource)->read (destination, static_cast<int> (items * size));
    return got > 0 ? static_cast<size_t> (got) / size : 0;
}

int streamSeek (void* dataSource, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (dataSource);
    const auto base = whence == SEEK_CUR ? stream->getPosition()
                    : whence == SEEK_END ? stream->getTotalLength()
                                         : juce::int64 { 0 };

    if ((offset > 0 && base > std::numeric_limits<juce::int64>::max() - offset) || base + offset < 0
        || ! stream->setPosition (base + offset))
        return -1;

    return 0;
}

long streamTell (void* dataSource)
{
    return static_cast<long> (static_cast<juce::InputStream*> (dataSource)->getPosition());
}

// No close: the reader owns the stream and deletes it.
const ov_callbacks streamCallbacks { streamRead, streamSeek, nullptr, streamTell };

juce::String describe (int error)
{
    const char* what = "unknown error";

    switch (error)
    {
        case OV_EREAD:       what = "a read from the stream failed"; break;
        case OV_EFAULT:      what = "internal fault"; break;
        case OV_EIMPL:       what = "a feature it does not implement"; break;
        case OV_EINVAL:      what = "invalid argument"; break;
        case OV_ENOTVORBIS:  what = "no Vorbis data"; break;
        case OV_EBADHEADER:  what = "invalid Vorbis header"; break;
        case OV_EVERSION:    what = "unknown Vorbis version"; break;
        case OV_EBADLINK:    what = "invalid stream section"; break;
        case OV_ENOSEEK:     what = "the stream cannot seek"; break;
        default:             break;
    }

    return "libvorbisfile: " + juce::String (what) + " (" + juce::String (error) + ")";
}

//==================================================================================================
/** Whether the stream starts with a Vorbis stream's three header packets, whole and accepted by libvorbis,
    on valid pages of one logical stream with nothing before them, the first page holding the
    identification header alone. libvorbisfile skips whatever precedes the first valid page it finds,
    so without this check a file of any kind holding an Ogg Vorbis stream somewhere would be read as one.
    The stream is left at an unspecified position. */
bool startsWithVorbisHeaders (juce::InputStream& stream)
{
    ogg_sync_state sync;
    ogg_stream_state logical;
    vorbis_info info;
    vorbis_comment comment;
    ogg_sync_init (&sync);
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);
    bool streamStarted = false, valid = true;
    int headers = 0;

    while (valid && headers < 3)
    {
        ogg_page page;
        const auto found = ogg_sync_pageseek (&sync, &page);

        if (found == 0)
        {
            constexpr int chunk = 4096;
            auto* buffer = ogg_sync_buffer (&sync, chunk);
            const auto got = buffer != nullptr ? stream.read (buffer, chunk) : 0;
            valid = got > 0 && ogg_sync_wrote (&sync, got) == 0;
            continue;
        }

        // Skipped bytes: something before the first page, or a page that fails its checksum.
        if (found < 0)
            break;

        const bool firstPage = ! streamStarted;

        if (firstPage)
        {
            valid = ogg_page_bos (&page) != 0 && ogg_stream_init (&logical, ogg_page_serialno (&page)) == 0;
            streamStarted = valid;
        }

        valid = valid && ogg_page_serialno (&page) == logical.serialno && ogg_stream_pagein (&logical, &page) == 0;
        ogg_packet packet;
        int result = 0;

        while (valid && headers < 3 && (result = ogg_stream_packetout (&logical, &packet)) != 0)
        {
            valid = result > 0 && vorbis_synthesis_headerin (&info, &comment, &packet) == 0;
            ++headers;
        }

        valid = valid && (! firstPage || (headers == 1 && ogg_stream_packetpeek (&logical, nullptr) == 0));
    }

    if (streamStarted)
        ogg_stream_clear (&logical);

    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    ogg_sync_clear (&sync);
    return valid && headers == 3;
}

//==================================================================================================
struct FileDeleter
{
    void operator() (OggVorbis_File* file) const noexcept
    {
        ov_clear (file);
        delete file;
    }
};

// The decoder keeps pointers into its own state, so it stays where it was opened.
using VorbisFile = std::unique_ptr<OggVorbis_File, FileDeleter>;

/** The decoder on the stream, at its first frame, or null with the reason. */
VorbisFile openFile (juce::InputStream& stream, juce::String& whyRefused)
{
    auto opening = std::make_unique<OggVorbis_File>();
    const auto opened = ov_open_callbacks (&stream, opening.get(), nullptr, 0, streamCallbacks);

    // A failed opening has cleared the decoder already.
    if (opened != 0)
    {
        whyRefused = describe (opened);
        return {};
    }

    VorbisFile file (opening.release());

    // Only a seekable decoder knows every link and the length; the stream's known length makes it one.
    if (ov_seekable (file.get()) == 0)
    {
        whyRefused = describe (OV_ENOSEEK);
        return {};
    }

    // The opening's scan of a chained file leaves the decoder at the last link it found; the library
    // reader seeks back to the first frame before its first read, as this does.
    if (ov_pcm_tell (file.get()) != 0)
    {
        const auto sought = ov_pcm_seek (file.get(), 0);

        if (sought != 0)
        {
            whyRefused = "the first frame cannot be reached, " + describe (sought);
            return {};
        }
    }

    return file;
}

/** Empty when every link of the file has the first one's rate and channel count, else why not. */
juce::String checkLinks (OggVorbis_File& file)
{
    const auto* first = ov_info (&file, 0);
    const auto links = ov_streams (&file);

    if (first == nullptr || first->channels < 1 || first->rate < 1)
        return "invalid first link";

    for (long link = 1; link < links; ++link)
    {
        const auto* info = ov_info (&file, static_cast<int> (link));

        if (info == nullptr || info->channels != first->channels || info->rate != first->rate)
            return "chained links of differing rates or channel counts: link " + juce::String (link + 1) + " of "
                   + juce::String (links) + " has " + (info != nullptr ? juce::String (info->channels) : "no")
                   + " channels at " + (info != nullptr ? juce::String (info->rate) : "no") + " Hz, the first "
                   + juce::String (first->channels) + " at " + juce::String (first->rate) + " Hz";
    }

    return {};
}

//==================================================================================================
class VorbisReader final : public QVXDecoderReader
{
public:
    VorbisReader (juce::InputStream* stream, const juce::String& name, VorbisFile openedFile, int channels, long rate,
                  juce::int64 frames)
        : QVXDecoderReader (stream, name, channels),
          file (std::move (openedFile))
    {
        sampleRate = static_cast<double> (rate);
        lengthInSamples = frames;
        bitsPerSample = 16;   // as the library reader reports it
        usesFloatingPointData = true;
    }

protected:
    juce::int64 seekDecoder (juce::int64 frame) override
    {
        return ov_pcm_seek (file.get(), frame) == 0 ? ov_pcm_tell (file.get()) : -1;
    }

    int decodeFrames (float* destination, int maxFrames) override
    {
        for (;;)
        {
            float** planes = nullptr;
            int link = 0;
            const auto got = ov_read_float (file.get(), &planes, maxFrames, &link);

            // A gap in the data: decoding goes on with the next whole packet.
            if (got == OV_HOLE)
                continue;

            // Every link has the first one's channel count (checked on opening); the check keeps a
            // decoder that strays into another from reading past its planes.
            const auto* info = ov_info (file.get(), link);

            if (got <= 0 || got > maxFrames || info == nullptr || info->channels != static_cast<int> (numChannels))
                return 0;

            const auto frames = static_cast<int> (got);

            for (unsigned int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < frames; ++i)
                    destination[static_cast<std::size_t> (i) * numChannels + channel] = planes[channel][i];

            return frames;
        }
    }

private:
    VorbisFile file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorbisReader)
};

/** A reader of the stream, which it then owns, or null with the reason. */
juce::AudioFormatReader* openReader (juce::InputStream& stream, const juce::String& formatName, juce::String& whyRefused)
{
    // A stream that fails its first read is not moved again: a file stream that failed is closed.
    if (! startsWithVorbisHeaders (stream))
    {
        whyRefused = "no complete Vorbis headers on valid Ogg pages at the start";
        return nullptr;
    }

    if (! stream.setPosition (0))
    {
        whyRefused = "the stream cannot go back to its start";
        return nullptr;
    }

    auto file = openFile (stream, whyRefused);

    if (file == nullptr)
        return nullptr;

    whyRefused = checkLinks (*file);
    const auto frames = ov_pcm_total (file.get(), -1);

    // The sum of the links' granule positions; garbage in them may make it anything.
    if (whyRefused.isEmpty() && frames < 0)
        whyRefused = "invalid length of " + juce::String (frames) + " frames";

    if (whyRefused.isNotEmpty())
        return nullptr;

    const auto* first = ov_info (file.get(), 0);
    const auto channels = first->channels;
    const auto rate = first->rate;
    return new VorbisReader (&stream, formatName, std::move (file), channels, rate, frames);
}
} // namespace

//==================================================================================================
QVXVorbisFormat::QVXVorbisFormat()
    : QVXVorbisFormat (std::make_unique<juce::OggVorbisAudioFormat>())
{
}

QVXVorbisFormat::QVXVorbisFormat (std::unique_ptr<juce::AudioFormat> libraryFormat)
    : QVXSafeAudioFormat (libraryFormat->getFormatName(), libraryFormat->getFileExtensions()),
      writerFormat (std::move (libraryFormat))
{
}

QVXVorbisFormat::~QVXVorbisFormat() = default;

juce::AudioFormatReader* QVXVorbisFormat::createCheckedReader (juce::InputStream* sourceStream,
                                                               bool deleteStreamIfOpeningFails,
                                                               juce::String& whyRefused)
{
    return openChecked (sourceStream, deleteStreamIfOpeningFails, whyRefused,
                        [&] (juce::InputStream& stream) { return openReader (stream, getFormatName(), whyRefused); });
}

juce::AudioFormatWriter* QVXVorbisFormat::createWriterFor (juce::OutputStream* stream, double rate,
                                                           unsigned int numChannels, int bits,
                                                           const juce::StringPairArray& metadata, int quality)
{
    return writerFormat->createWriterFor (stream, rate, numChannels, bits, metadata, quality);
}

juce::AudioFormatWriter* QVXVorbisFormat::createWriterFor (juce::OutputStream* stream, double rate,
                                                           const juce::AudioChannelSet& layout, int bits,
                                                           const juce::StringPairArray& metadata, int quality)
{
    return writerFormat->createWriterFor (stream, rate, layout, bits, metadata, quality);
}
