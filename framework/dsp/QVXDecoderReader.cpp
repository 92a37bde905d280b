/*
 * Serves reads at any frame from a decoder that yields interleaved blocks. A read is cut to the
 * stream's length, seeks only if it does not continue where the last one stopped, then decodes
 * block by block and spreads the channels out. What ties the reads together is position, the next
 * frame expected from the decoder, or -1 after a failure.
 */
#include "framework/dsp/QVXDecoderReader.h"

// Two channels give blocks of 16384 / 2 = 8192 frames. The inner jmax prevents a division by zero,
// the outer one keeps at least one frame per block.
QVXDecoderReader::QVXDecoderReader (juce::InputStream* stream, const juce::String& name, int channels)
    : juce::AudioFormatReader (stream, name),
      blockFrames (juce::jmax (1, maxBlockValues / juce::jmax (1, channels)))
{
    numChannels = static_cast<unsigned int> (channels);
    interleaved.resize (static_cast<std::size_t> (blockFrames) * numChannels);
}

bool QVXDecoderReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    // A caller past JUCE's own read may ask for more channels than there are: those are left as they are.
    numDestChannels = juce::jmin (numDestChannels, static_cast<int> (numChannels));

    // This also shortens numSamples: with 1000 frames in the stream, 200 asked from frame 900
    // become 100, and the rest is zeroed.
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    if (startSampleInFile != position)
    {
        position = seekDecoder (startSampleInFile);

        if (position != startSampleInFile)
            return _fillSilence (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples);
    }

    while (numSamples > 0)
    {
        const auto got = decodeFrames (interleaved.data(), juce::jmin (numSamples, blockFrames));

        if (got <= 0)
            return _fillSilence (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples);

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destSamples[channel] == nullptr)
                continue;

            // JUCE's signature says int, but floats are stored, so a subclass must set
            // usesFloatingPointData.
            auto* destination = reinterpret_cast<float*> (destSamples[channel]) + startOffsetInDestBuffer;
            const auto* source = interleaved.data() + channel;

            for (int i = 0; i < got; ++i)
                destination[i] = source[static_cast<std::size_t> (i) * numChannels];
        }

        position += got;
        startOffsetInDestBuffer += got;
        numSamples -= got;
    }

    return true;
}

/** The frames a failed read leaves out read as silence; the next read seeks afresh. */
bool QVXDecoderReader::_fillSilence (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                     int numSamples)
{
    for (int channel = 0; channel < numDestChannels; ++channel)
        if (destSamples[channel] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destSamples[channel]) + startOffsetInDestBuffer,
                                                numSamples);

    // No frame of the stream has this number, so the next read cannot skip the seek.
    position = -1;
    return false;
}
