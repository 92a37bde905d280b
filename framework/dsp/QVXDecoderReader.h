#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** A reader over a decoder library that hands out interleaved 32-bit float frames in blocks. It reads
    into a bounded block of its own and spreads each block over the destination channels; frames past the
    end, and every frame from a failed seek or decode on, read as silence. Used by one thread at a time,
    as any reader. */
class QVXDecoderReader : public juce::AudioFormatReader
{
public:
    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

protected:
    /** Sets the stream, name and channel count; the subclass sets the rest of the reader's fields. */
    QVXDecoderReader (juce::InputStream* stream, const juce::String& name, int channels);

    /** Moves the decoder to a frame: the frame it is at afterwards, or anything else on failure. */
    virtual juce::int64 seekDecoder (juce::int64 frame) = 0;

    /** Decodes up to maxFrames interleaved frames into destination (room for maxFrames * numChannels
        floats): the frames decoded, 0 or less at the end or on failure. */
    virtual int decodeFrames (float* destination, int maxFrames) = 0;

private:
    bool _fillSilence (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, int numSamples);

    static constexpr int maxBlockValues = 1 << 14;

    juce::int64 position = 0;
    int blockFrames = 1;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDecoderReader)
};
