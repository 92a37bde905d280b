#include "framework/dsp/QVXQuorvelMP3Format.h"

#include "framework/constants/QVXSampleFormatDefines.h"
#include "framework/dsp/QVXCipherStreamInput.h"

QVXQuorvelMP3Format::QVXQuorvelMP3Format()
    : juce::AudioFormat ("Quorvel Mp3", kQuorvelMp3FileExtensions)
{
}

QVXQuorvelMP3Format::~QVXQuorvelMP3Format() = default;

juce::AudioFormatReader* QVXQuorvelMP3Format::createReaderFor (juce::InputStream* sourceStream,
                                                               bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // As for the WAV kind: the library deletes the wrapper on failure, the wrapper the source if it owns it.
    return mp3Format.createReaderFor (new QVXCipherStreamInput (sourceStream, deleteStreamIfOpeningFails), true);
}

juce::AudioFormatWriter* QVXQuorvelMP3Format::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                               const juce::StringPairArray&, int)
{
    return nullptr;
}
