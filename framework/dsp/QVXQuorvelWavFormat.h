#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Read-only audio format "Quorvel Wav" for the maker's scrambled WAV files (".qv_wav", ".qv_table"):
    the library's WAV reader on an unscrambling stream. Registered with the instance's shared format
    manager after the standard formats; any thread may make readers. */
class QVXQuorvelWavFormat : public juce::AudioFormat
{
public:
    QVXQuorvelWavFormat();
    ~QVXQuorvelWavFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    /** A WAV reader that owns the unscrambling wrapper (and through it the source when
        deleteStreamIfOpeningFails is true), or null when the unscrambled data is no valid WAV file; then
        the source is deleted only with deleteStreamIfOpeningFails, else left untouched for the caller. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** Writing is not supported: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    using juce::AudioFormat::createWriterFor;

private:
    juce::WavAudioFormat wavFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXQuorvelWavFormat)
};
