#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An audio format whose readers stay within their buffers whatever the stream holds: a stream it cannot
    decode is refused before a reader is made, and the refusal says why. A format that finds a stream's
    length by decoding it stops as soon as the count passes maxSampleValues samples and refuses the stream
    as too long, so refusing a file far longer than a sample may hold costs no more than decoding one of
    that many samples. Any thread may make readers; each reader is used by one thread at a time. */
class QVXSafeAudioFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    /** The most samples (frames times channels) a sample may hold: 512 MiB as floats. */
    static constexpr juce::int64 maxSampleValues = juce::int64 { 1 } << 27;

    /** The frames of that many channels a decoder is asked for when counting a stream's length: one more
        than fit within maxSampleValues, so a count that reaches it is too long. */
    static constexpr juce::int64 framesPastTheCap (juce::int64 channels) noexcept
    {
        return channels < 1 ? 1 : maxSampleValues / channels + 1;
    }

    /** Why a stream of that many channels and frames is refused as longer than maxSampleValues, one line for
        the log; "at least" the frames when counting stopped there. */
    static juce::String describeTooLong (juce::int64 channels, juce::int64 frames, bool atLeast = false)
    {
        return "too long: " + juce::String (channels) + " channels of " + (atLeast ? "at least " : "") + juce::String (frames)
               + " frames, more than " + juce::String (maxSampleValues) + " samples";
    }

    /** A reader that owns the stream, or null with the reason in whyRefused (one line of text for the log).
        A refused stream is deleted when deleteStreamIfOpeningFails is true, else left to the caller at an
        unspecified position. */
    virtual juce::AudioFormatReader* createCheckedReader (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails,
                                                          juce::String& whyRefused) = 0;

    /** As createCheckedReader, without the reason. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
    {
        juce::String whyRefused;
        return createCheckedReader (sourceStream, deleteStreamIfOpeningFails, whyRefused);
    }

protected:
    /** What openReader makes of the stream, once the stream has passed the checks every decoder needs: a
        missing stream, or one of unknown length so no check can reach its end, is refused before openReader
        sees it. openReader (juce::InputStream&) returns a reader that owns the stream, or null with the
        reason set in whyRefused; ownership as for createCheckedReader. */
    template <typename OpenReader>
    static juce::AudioFormatReader* openChecked (juce::InputStream* stream, bool deleteStreamIfOpeningFails,
                                                 juce::String& whyRefused, OpenReader&& openReader)
    {
        std::unique_ptr<juce::InputStream> ownedOnFailure (deleteStreamIfOpeningFails ? stream : nullptr);
        whyRefused.clear();

        if (stream == nullptr)
            whyRefused = "no stream";
        else if (stream->getTotalLength() < 0)
            whyRefused = "the stream's length is unknown";
        else if (auto* reader = openReader (*stream))
        {
            (void) ownedOnFailure.release();   // the reader owns the stream now
            return reader;
        }

        return nullptr;
    }
};

/** A safe format whose name, extensions and writer are those of a library format: it reads with its own
    checked readers and writes with the library format's writer. */
class QVXLibraryWriterFormat : public QVXSafeAudioFormat
{
public:
    juce::Array<int> getPossibleSampleRates() override { return writerFormat->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return writerFormat->getPossibleBitDepths(); }
    bool canDoStereo() override { return writerFormat->canDoStereo(); }
    bool canDoMono() override { return writerFormat->canDoMono(); }
    bool isCompressed() override { return writerFormat->isCompressed(); }
    bool isChannelLayoutSupported (const juce::AudioChannelSet& set) override { return writerFormat->isChannelLayoutSupported (set); }
    juce::StringArray getQualityOptions() override { return writerFormat->getQualityOptions(); }

    /** The library format's writer. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata,
                                              int qualityOptionIndex) override
    {
        return writerFormat->createWriterFor (stream, sampleRate, numChannels, bitsPerSample, metadata,
                                              qualityOptionIndex);
    }

    /** The library format's writer. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate,
                                              const juce::AudioChannelSet& channelLayout, int bitsPerSample,
                                              const juce::StringPairArray& metadata, int qualityOptionIndex) override
    {
        return writerFormat->createWriterFor (stream, sampleRate, channelLayout, bitsPerSample, metadata,
                                              qualityOptionIndex);
    }

protected:
    explicit QVXLibraryWriterFormat (std::unique_ptr<juce::AudioFormat> libraryFormat)
        : QVXSafeAudioFormat (libraryFormat->getFormatName(), libraryFormat->getFileExtensions()),
          writerFormat (std::move (libraryFormat))
    {
    }

private:
    std::unique_ptr<juce::AudioFormat> writerFormat;
};
