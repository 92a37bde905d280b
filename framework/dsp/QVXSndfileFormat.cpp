#include "framework/dsp/QVXSndfileFormat.h"

#include "framework/dsp/QVXDecoderReader.h"

#include <sndfile.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::unique_ptr<juce::AudioFormat> makeLibraryFormat (QVXSndfileFormat::Container container)
{
    switch (container)
    {
        case QVXSndfileFormat::Container::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case QVXSndfileFormat::Container::flac: return std::make_unique<juce::FlacAudioFormat>();
        case QVXSndfileFormat::Container::wav:  break;
    }

    return std::make_unique<juce::WavAudioFormat>();
}

//==================================================================================================
// libsndfile's virtual I/O over a JUCE stream (the user data). Positions past the end are allowed, as
// for a file; reads there return nothing.
sf_count_t streamLength (void* userData)
{
    return static_cast<juce::InputStream*> (userData)->getTotalLength();
}

sf_count_t streamSeek (sf_count_t offset, int whence, void* userData)
{
    auto* stream = static_cast<juce::InputStream*> (userData);
    const auto base = whence == SEEK_CUR ? stream->getPosition()
                    : whence == SEEK_END ? stream->getTotalLength()
                                         : sf_count_t { 0 };

    if ((offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) || base + offset < 0
        || ! stream->setPosition (base + offset))
        return -1;

    return stream->getPosition();
}

sf_count_t streamRead (void* destination, sf_count_t count, void* userData)
{
    auto* stream = static_cast<juce::InputStream*> (userData);
    auto* bytes = static_cast<char*> (destination);
    sf_count_t done = 0;

    while (done < count)
    {
        const auto chunk = static_cast<int> (juce::jmin (count - done, sf_count_t { 1 << 30 }));
        const auto got = stream->read (bytes + done, chunk);

        if (got <= 0)
            break;

        done += got;
    }

    return done;
}

sf_count_t streamWrite (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t streamTell (void* userData)
{
    return static_cast<juce::InputStream*> (userData)->getPosition();
}

SF_VIRTUAL_IO streamIO { streamLength, streamSeek, streamRead, streamWrite, streamTell };

//==================================================================================================
bool startsWith (const std::vector<char>& head, std::size_t offset, const char* text)
{
    const auto length = std::strlen (text);
    return head.size() >= offset + length && std::memcmp (head.data() + offset, text, length) == 0;
}

/** Empty when the stream's first bytes name the container, else why not: libsndfile picks its parser
    from these bytes alone. The stream is left at its start. */
juce::String checkContainer (juce::InputStream& stream, QVXSndfileFormat::Container container)
{
    // A stream that fails its first read is not moved again: a file stream that failed is closed.
    std::vector<char> head (12);

    if (stream.read (head.data(), static_cast<int> (head.size())) != static_cast<int> (head.size()))
        return "shorter than any file of the kind";

    if (! stream.setPosition (0))
        return "the stream cannot go back to its start";

    switch (container)
    {
        case QVXSndfileFormat::Container::wav:
            if ((startsWith (head, 0, "RIFF") || startsWith (head, 0, "RF64")) && startsWith (head, 8, "WAVE"))
                return {};
            return "no RIFF or RF64 header of type WAVE";

        case QVXSndfileFormat::Container::aiff:
            if (startsWith (head, 0, "FORM") && (startsWith (head, 8, "AIFF") || startsWith (head, 8, "AIFC")))
                return {};
            return "no FORM header of type AIFF or AIFC";

        case QVXSndfileFormat::Container::flac:
            if (startsWith (head, 0, "fLaC"))
                return {};
            return "no fLaC marker at the start";
    }

    return "unknown container";
}

/** libsndfile's encodings (the subtype of its format code) in words, for the log. */
struct EncodingName
{
    int subtype;
    const char* name;
};

constexpr EncodingName encodingNames[] = {
    { SF_FORMAT_PCM_S8, "8-bit signed integers" },
    { SF_FORMAT_PCM_16, "16-bit integers" },
    { SF_FORMAT_PCM_24, "24-bit integers" },
    { SF_FORMAT_PCM_32, "32-bit integers" },
    { SF_FORMAT_PCM_U8, "8-bit unsigned integers" },
    { SF_FORMAT_FLOAT, "32-bit float" },
    { SF_FORMAT_DOUBLE, "64-bit float" },
    { SF_FORMAT_ULAW, "mu-law" },
    { SF_FORMAT_ALAW, "A-law" },
    { SF_FORMAT_IMA_ADPCM, "IMA ADPCM" },
    { SF_FORMAT_MS_ADPCM, "Microsoft ADPCM" },
    { SF_FORMAT_GSM610, "GSM 6.10" },
    { SF_FORMAT_VOX_ADPCM, "OKI (Dialogic) ADPCM" },
    { SF_FORMAT_NMS_ADPCM_16, "NMS ADPCM at 16 kbit/s" },
    { SF_FORMAT_NMS_ADPCM_24, "NMS ADPCM at 24 kbit/s" },
    { SF_FORMAT_NMS_ADPCM_32, "NMS ADPCM at 32 kbit/s" },
    { SF_FORMAT_G721_32, "G.721 ADPCM at 32 kbit/s" },
    { SF_FORMAT_G723_24, "G.723 ADPCM at 24 kbit/s" },
    { SF_FORMAT_G723_40, "G.723 ADPCM at 40 kbit/s" },
    { SF_FORMAT_DWVW_12, "12-bit delta width variable word" },
    { SF_FORMAT_DWVW_16, "16-bit delta width variable word" },
    { SF_FORMAT_DWVW_24, "24-bit delta width variable word" },
    { SF_FORMAT_DWVW_N, "delta width variable word of another width" },
    { SF_FORMAT_DPCM_8, "8-bit differential PCM" },
    { SF_FORMAT_DPCM_16, "16-bit differential PCM" },
    { SF_FORMAT_VORBIS, "Vorbis" },
    { SF_FORMAT_OPUS, "Opus" },
    { SF_FORMAT_ALAC_16, "16-bit Apple Lossless" },
    { SF_FORMAT_ALAC_20, "20-bit Apple Lossless" },
    { SF_FORMAT_ALAC_24, "24-bit Apple Lossless" },
    { SF_FORMAT_ALAC_32, "32-bit Apple Lossless" },
    { SF_FORMAT_MPEG_LAYER_I, "MPEG layer I" },
    { SF_FORMAT_MPEG_LAYER_II, "MPEG layer II" },
    { SF_FORMAT_MPEG_LAYER_III, "MPEG layer III" },
};

/** The encoding in words, or a plain sentence for one the table above does not list. */
juce::String encodingName (int subtype)
{
    for (const auto& known : encodingNames)
        if (known.subtype == subtype)
            return known.name;

    return "one libsndfile reads but this reader has no name for";
}

/** Empty when libsndfile's description of the file is one the library's readers read as well, else why
    not, the encoding in words. */
juce::String checkEncoding (const SF_INFO& info, QVXSndfileFormat::Container container)
{
    const auto major = info.format & SF_FORMAT_TYPEMASK;
    const auto minor = info.format & SF_FORMAT_SUBMASK;
    const bool pcm = minor == SF_FORMAT_PCM_S8 || minor == SF_FORMAT_PCM_U8 || minor == SF_FORMAT_PCM_16
                     || minor == SF_FORMAT_PCM_24 || minor == SF_FORMAT_PCM_32;
    const bool floating = minor == SF_FORMAT_FLOAT;
    bool containerKnown = false, encodingKnown = false;

    switch (container)
    {
        case QVXSndfileFormat::Container::wav:
            containerKnown = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
            encodingKnown = pcm || floating;
            break;
        case QVXSndfileFormat::Container::aiff:
            containerKnown = major == SF_FORMAT_AIFF;
            encodingKnown = pcm || floating;
            break;
        case QVXSndfileFormat::Container::flac:
            containerKnown = major == SF_FORMAT_FLAC;
            encodingKnown = pcm;
            break;
    }

    // The header check let only this container's first bytes through, so libsndfile reading another kind
    // of file is a surprise of its own.
    if (! containerKnown)
        return "libsndfile reads the file as another kind than its header names";

    if (! encodingKnown)
        return "unsupported encoding: " + encodingName (minor);

    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return "invalid header: " + juce::String (info.channels) + " channels at " + juce::String (info.samplerate)
               + " Hz, " + juce::String (info.frames) + " frames";

    return {};
}

/** The number of frames the file decodes to, counted by decoding it from where it stands, up to
    limit: the decoder is never asked for frames past it. */
sf_count_t countFrames (SNDFILE* file, int channels, sf_count_t limit)
{
    const auto blockFrames = juce::jmax (1, (1 << 14) / channels);
    std::vector<float> block (static_cast<std::size_t> (blockFrames * channels));
    sf_count_t frames = 0;

    for (sf_count_t got; frames < limit
                         && (got = sf_readf_float (file, block.data(), juce::jmin (sf_count_t { blockFrames }, limit - frames))) > 0;)
        frames += got;

    return frames;
}

unsigned int bitsOf (const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:  return 8;
        case SF_FORMAT_PCM_24:  return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:   return 32;
        default:                return 16;
    }
}

//==================================================================================================
class SndfileReader final : public QVXDecoderReader
{
public:
    SndfileReader (juce::InputStream* stream, const juce::String& name, SNDFILE* openedFile, const SF_INFO& info)
        : QVXDecoderReader (stream, name, info.channels),
          file (openedFile)
    {
        sampleRate = info.samplerate;
        lengthInSamples = info.frames;
        bitsPerSample = bitsOf (info);
        usesFloatingPointData = true;
    }

    ~SndfileReader() override
    {
        sf_close (file);
    }

protected:
    juce::int64 seekDecoder (juce::int64 frame) override
    {
        return sf_seek (file, frame, SEEK_SET);
    }

    int decodeFrames (float* destination, int maxFrames) override
    {
        return static_cast<int> (sf_readf_float (file, destination, maxFrames));
    }

private:
    SNDFILE* file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileReader)
};

/** A reader of the stream, which it then owns, or null with the reason. */
juce::AudioFormatReader* openReader (juce::InputStream& stream, QVXSndfileFormat::Container container,
                                     const juce::String& formatName, juce::String& whyRefused)
{
    whyRefused = checkContainer (stream, container);

    if (whyRefused.isNotEmpty())
        return nullptr;

    SF_INFO info {};
    auto* file = sf_open_virtual (&streamIO, SFM_READ, &info, &stream);

    if (file == nullptr)
    {
        whyRefused = juce::String ("libsndfile: ") + sf_strerror (nullptr);
        return nullptr;
    }

    whyRefused = checkEncoding (info, container);

    // libsndfile gives the largest count when the file does not say its length, as a FLAC stream whose
    // STREAMINFO leaves the total at 0 (unknown, as a streaming encoder writes it). What decodes is
    // counted instead, up to one frame past what a sample may hold: a megabyte of FLAC frames of constant
    // channels decodes to billions of samples.
    if (whyRefused.isEmpty() && info.frames == SF_COUNT_MAX)
    {
        const auto tooLong = QVXSafeAudioFormat::framesPastTheCap (info.channels);
        info.frames = countFrames (file, info.channels, tooLong);

        if (info.frames >= tooLong)
            whyRefused = QVXSafeAudioFormat::describeTooLong (info.channels, info.frames, true);
        else if (sf_seek (file, 0, SEEK_SET) != 0)
            whyRefused = "no end found, and the stream cannot go back to its start";
    }

    if (whyRefused.isNotEmpty())
    {
        sf_close (file);
        return nullptr;
    }

    return new SndfileReader (&stream, formatName, file, info);
}
} // namespace

//==================================================================================================
QVXSndfileFormat::QVXSndfileFormat (Container containerToRead)
    : QVXLibraryWriterFormat (makeLibraryFormat (containerToRead)),
      container (containerToRead)
{
}

QVXSndfileFormat::~QVXSndfileFormat() = default;

juce::AudioFormatReader* QVXSndfileFormat::createCheckedReader (juce::InputStream* sourceStream,
                                                                bool deleteStreamIfOpeningFails,
                                                                juce::String& whyRefused)
{
    return openChecked (sourceStream, deleteStreamIfOpeningFails, whyRefused, [&] (juce::InputStream& stream)
    {
        return openReader (stream, container, getFormatName(), whyRefused);
    });
}


