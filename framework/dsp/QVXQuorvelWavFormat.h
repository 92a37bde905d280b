#pragma once

#include "framework/dsp/QVXSafeAudioFormat.h"
#include "framework/dsp/QVXSndfileFormat.h"

/** Read-only audio format "Quorvel Wav" for the maker's scrambled WAV files (".qv_wav", ".qv_table"):
    the WAV reader of QVXSndfileFormat on an unscrambling stream. Registered with the instance's shared
    format manager after the standard formats; any thread may make readers. */
class QVXQuorvelWavFormat : public QVXSafeAudioFormat
{
public:
    QVXQuorvelWavFormat();
    ~QVXQuorvelWavFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    /** A WAV reader that owns the unscrambling wrapper (and through it the source when
        deleteStreamIfOpeningFails is true), or null with the reason when the unscrambled data is no WAV
        file the reader accepts; then the source is deleted only with deleteStreamIfOpeningFails, else left
        for the caller. */
    juce::AudioFormatReader* createCheckedReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                                  juce::String& whyRefused) override;

    /** Writing is not supported: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    using juce::AudioFormat::createWriterFor;

private:
    QVXSndfileFormat wavFormat { QVXSndfileFormat::Container::wav };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXQuorvelWavFormat)
};
