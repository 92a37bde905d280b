#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Read-only audio format "Quorvel Mp3" for the maker's scrambled MP3 files (".qv_mp3"): the library's MP3
    reader on an unscrambling stream. Registered with the instance's shared format manager after the
    standard formats; any thread may make readers. */
class QVXQuorvelMP3Format : public juce::AudioFormat
{
public:
    QVXQuorvelMP3Format();
    ~QVXQuorvelMP3Format() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    /** An MP3 reader that owns the unscrambling wrapper, or null; ownership of the source as for
        QVXQuorvelWavFormat::createReaderFor. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** Writing is not supported: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    using juce::AudioFormat::createWriterFor;

private:
    juce::MP3AudioFormat mp3Format;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXQuorvelMP3Format)
};
