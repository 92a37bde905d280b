/*
 * Reads scrambled WAV files by layering: the source stream goes into a QVXCipherStreamInput, and
 * wavFormat decodes that, so its header, encoding and length checks all see unscrambled bytes.
 */
#include "framework/dsp/QVXQuorvelWavFormat.h"

#include "framework/constants/QVXSampleFormatDefines.h"
#include "framework/dsp/QVXCipherStreamInput.h"

QVXQuorvelWavFormat::QVXQuorvelWavFormat()
    : QVXSafeAudioFormat ("Quorvel Wav", kQuorvelWavFileExtensions)
{
}

QVXQuorvelWavFormat::~QVXQuorvelWavFormat() = default;

juce::Array<int> QVXQuorvelWavFormat::getPossibleSampleRates()
{
    // Not a filter on reading: createCheckedReader never consults this list, so a file at 37800 Hz
    // is not refused for its rate here.
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> QVXQuorvelWavFormat::getPossibleBitDepths()
{
    // 32 covers integer and float files alike, as the WAV reader reports both with that depth.
    return { 8, 16, 24, 32 };
}

juce::AudioFormatReader* QVXQuorvelWavFormat::createCheckedReader (juce::InputStream* sourceStream,
                                                                   bool deleteStreamIfOpeningFails,
                                                                   juce::String& whyRefused)
{
    // Must come before the wrapping: openChecked's own null test would see only the wrapper, which
    // is never null.
    if (sourceStream == nullptr)
    {
        whyRefused = "no stream";
        return nullptr;
    }

    // The wrapper is ours in any case: the reader deletes it on failure, and it deletes the
    // source only when the caller gave the source up.
    return wavFormat.createCheckedReader (new QVXCipherStreamInput (sourceStream, deleteStreamIfOpeningFails), true,
                                          whyRefused);
}

juce::AudioFormatWriter* QVXQuorvelWavFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                               const juce::StringPairArray&, int)
{
    // The output stream is neither used nor deleted, so it stays the caller's.
    return nullptr;
}
