#include "framework/dsp/QVXMpg123Format.h"

#include "framework/dsp/QVXDecoderReader.h"

#include <mpg123.h>

#include <limits>
#include <memory>

namespace
{
// libmpg123's reader over a JUCE stream (the handle), behaving like POSIX read and lseek.
mpg123_ssize_t streamRead (void* handle, void* destination, size_t count)
{
    const auto chunk = static_cast<int> (juce::jmin (count, static_cast<size_t> (1 << 30)));
    return static_cast<juce::InputStream*> (handle)->read (destination, chunk);
}

off_t streamSeek (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    const auto base = static_cast<off_t> (whence == SEEK_CUR ? stream->getPosition()
                                          : whence == SEEK_END ? stream->getTotalLength()
                                                               : 0);

    if ((offset > 0 && base > std::numeric_limits<off_t>::max() - offset) || base + offset < 0
        || ! stream->setPosition (base + offset))
        return -1;

    return static_cast<off_t> (stream->getPosition());
}

struct DecoderDeleter
{
    void operator() (mpg123_handle* decoder) const noexcept { mpg123_delete (decoder); }
};

using Decoder = std::unique_ptr<mpg123_handle, DecoderDeleter>;

juce::String describe (mpg123_handle* decoder)
{
    return juce::String ("libmpg123: ") + mpg123_strerror (decoder);
}

//==================================================================================================
class Mpg123Reader final : public QVXDecoderReader
{
public:
    Mpg123Reader (juce::InputStream* stream, const juce::String& name, Decoder openedDecoder, long rate,
                  int channels, juce::int64 frames)
        : QVXDecoderReader (stream, name, channels),
          decoder (std::move (openedDecoder))
    {
        sampleRate = static_cast<double> (rate);
        lengthInSamples = frames;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    ~Mpg123Reader() override
    {
        // The decoder reads through the stream until it is closed: close it while the stream lives.
        decoder.reset();
    }

protected:
    juce::int64 seekDecoder (juce::int64 frame) override
    {
        return mpg123_seek (decoder.get(), static_cast<off_t> (frame), SEEK_SET);
    }

    int decodeFrames (float* destination, int maxFrames) override
    {
        const auto frameBytes = sizeof (float) * numChannels;

        for (int emptyReads = 0;;)
        {
            size_t bytes = 0;
            const auto result = mpg123_read (decoder.get(), reinterpret_cast<unsigned char*> (destination),
                                             static_cast<size_t> (maxFrames) * frameBytes, &bytes);
            const auto got = static_cast<int> (bytes / frameBytes);

            // A format message comes with no data; any other empty read ends the stream.
            if (got > 0 || result != MPG123_NEW_FORMAT || ! _formatUnchanged() || ++emptyReads >= 4)
                return got;
        }
    }

private:
    bool _formatUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;

        return mpg123_getformat (decoder.get(), &rate, &channels, &encoding) == MPG123_OK
               && static_cast<double> (rate) == sampleRate && channels == static_cast<int> (numChannels)
               && encoding == MPG123_ENC_FLOAT_32;
    }

    Decoder decoder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123Reader)
};

/** A decoder on the stream, set to decode as the library decoder did, or null with the reason. */
Decoder openDecoder (juce::InputStream& stream, juce::String& whyRefused)
{
    int error = MPG123_OK;
    Decoder decoder (mpg123_new (nullptr, &error));

    if (decoder == nullptr)
    {
        whyRefused = juce::String ("libmpg123: ") + mpg123_plain_strerror (error);
        return {};
    }

    auto* handle = decoder.get();

    // Whole frames from the first (the library decoder trimmed nothing), no resampling, no printing,
    // and ID3v2 tags skipped without being parsed: nothing in them is needed.
    const bool configured = mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0.0) == MPG123_OK
                            && mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0) == MPG123_OK
                            && mpg123_format_none (handle) == MPG123_OK
                            && mpg123_format2 (handle, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK
                            && mpg123_replace_reader_handle (handle, streamRead, streamSeek, nullptr) == MPG123_OK;

    if (! configured || mpg123_open_handle (handle, &stream) != MPG123_OK)
    {
        whyRefused = describe (handle);
        return {};
    }

    return decoder;
}

/** A reader of the stream, which it then owns, or null with the reason. */
juce::AudioFormatReader* openReader (juce::InputStream& stream, const juce::String& formatName, juce::String& whyRefused)
{
    auto decoder = openDecoder (stream, whyRefused);

    if (decoder == nullptr)
        return nullptr;

    // A full scan counts the frames, so no header's claim sets the length; it ends back at the start.
    long rate = 0;
    int channels = 0, encoding = 0;

    if (mpg123_scan (decoder.get()) != MPG123_OK
        || mpg123_getformat (decoder.get(), &rate, &channels, &encoding) != MPG123_OK)
    {
        whyRefused = describe (decoder.get());
        return nullptr;
    }

    const auto frames = static_cast<juce::int64> (mpg123_length (decoder.get()));

    if (rate <= 0 || (channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32 || frames <= 0)
    {
        whyRefused = "no decodable MPEG audio frames (" + juce::String (channels) + " channels at "
                     + juce::String (rate) + " Hz, " + juce::String (frames) + " frames)";
        return nullptr;
    }

    // From here on every frame comes out at the first frame's rate and channel count, or not at all.
    if (mpg123_format_none (decoder.get()) != MPG123_OK
        || mpg123_format (decoder.get(), rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
    {
        whyRefused = describe (decoder.get());
        return nullptr;
    }

    return new Mpg123Reader (&stream, formatName, std::move (decoder), rate, channels, frames);
}
} // namespace

//==================================================================================================
QVXMpg123Format::QVXMpg123Format()
    : QVXSafeAudioFormat ("MP3 file", ".mp3")
{
}

QVXMpg123Format::~QVXMpg123Format() = default;

juce::AudioFormatReader* QVXMpg123Format::createCheckedReader (juce::InputStream* sourceStream,
                                                               bool deleteStreamIfOpeningFails,
                                                               juce::String& whyRefused)
{
    return openChecked (sourceStream, deleteStreamIfOpeningFails, whyRefused,
                        [&] (juce::InputStream& stream) { return openReader (stream, getFormatName(), whyRefused); });
}

juce::AudioFormatWriter* QVXMpg123Format::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                           const juce::StringPairArray&, int)
{
    return nullptr;
}
