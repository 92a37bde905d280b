/*
 * Opens a scrambled MP3 source by putting a QVXCipherStreamInput around it and handing that to
 * mp3Format, which does the decoding and reports its own refusals through whyRefused. The caller's
 * delete flag goes to the wrapper, while mp3Format is given true, since the wrapper is created
 * here and no one else holds it.
 */
#include "framework/dsp/QVXQuorvelMP3Format.h"

#include "framework/constants/QVXSampleFormatDefines.h"
#include "framework/dsp/QVXCipherStreamInput.h"

QVXQuorvelMP3Format::QVXQuorvelMP3Format()
    : QVXSafeAudioFormat ("Quorvel Mp3", kQuorvelMp3FileExtensions)
{
}

QVXQuorvelMP3Format::~QVXQuorvelMP3Format() = default;

juce::AudioFormatReader* QVXQuorvelMP3Format::createCheckedReader (juce::InputStream* sourceStream,
                                                                   bool deleteStreamIfOpeningFails,
                                                                   juce::String& whyRefused)
{
    // Refused before the wrapper is allocated, so it is not built around a null source.
    if (sourceStream == nullptr)
    {
        whyRefused = "no stream";
        return nullptr;
    }

    // As for the WAV kind: the reader deletes the wrapper on failure, the wrapper the source if it owns it.
    return mp3Format.createCheckedReader (new QVXCipherStreamInput (sourceStream, deleteStreamIfOpeningFails), true,
                                          whyRefused);
}

juce::AudioFormatWriter* QVXQuorvelMP3Format::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                               const juce::StringPairArray&, int)
{
    return nullptr;
}
