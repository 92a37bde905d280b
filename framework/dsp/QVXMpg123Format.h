#pragma once

#include "framework/dsp/QVXSafeAudioFormat.h"

/** MPEG audio (layers I to III, MP3 above all) read with libmpg123, under the library MP3 format's name
    and extension ("MP3 file", ".mp3"). Read-only, as the library format is.

    The reader decodes as the library decoder did: every frame in full from the first (no gapless
    trimming of the encoder's delay and padding), the LAME/Xing information frame left out, ID3v2 tags
    skipped unread, 32-bit floats. The length is counted from the frames themselves, whatever a header
    claims; the channel count and rate are the first frame's, and frames of another channel count are
    converted to it. Decoding stops at a frame of another rate; frames past the end read as silence. */
class QVXMpg123Format final : public QVXSafeAudioFormat
{
public:
    QVXMpg123Format();
    ~QVXMpg123Format() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createCheckedReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                                  juce::String& whyRefused) override;

    /** Writing is not supported: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    using juce::AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMpg123Format)
};
