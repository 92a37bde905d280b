#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** An audio format whose readers stay within their buffers whatever the stream holds: a stream it cannot
    decode is refused before a reader is made, and the refusal says why. Any thread may make readers; each
    reader is used by one thread at a time. */
class QVXSafeAudioFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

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
    /** Why no decoder can read the stream (missing, or of unknown length, so no check can reach its end),
        or empty when one may try. */
    static juce::String whyUnreadable (juce::InputStream* stream)
    {
        if (stream == nullptr)
            return "no stream";

        return stream->getTotalLength() < 0 ? "the stream's length is unknown" : juce::String();
    }
};
