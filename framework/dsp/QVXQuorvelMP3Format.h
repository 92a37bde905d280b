#pragma once

#include "framework/dsp/QVXMpg123Format.h"
#include "framework/dsp/QVXSafeAudioFormat.h"

/** Read-only audio format "Quorvel Mp3" for the maker's scrambled MP3 files (".qv_mp3"): the MP3 reader
    of QVXMpg123Format on an unscrambling stream. Registered with the instance's shared format manager after
    the standard formats; any thread may make readers. */
class QVXQuorvelMP3Format : public QVXSafeAudioFormat
{
public:
    QVXQuorvelMP3Format();
    ~QVXQuorvelMP3Format() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    /** An MP3 reader that owns the unscrambling wrapper, or null with the reason; ownership of the source
        as for QVXQuorvelWavFormat::createCheckedReader. */
    juce::AudioFormatReader* createCheckedReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                                  juce::String& whyRefused) override;

    /** Writing is not supported: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    using juce::AudioFormat::createWriterFor;

private:
    QVXMpg123Format mp3Format;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXQuorvelMP3Format)
};
