// libFuzzer target: arbitrary bytes as a sample file of one of the formats the instance's format manager
// registers, read whole as the test sample reads it. The first byte chooses the format (its value modulo
// the number of formats, in registration order: WAV, AIFF, FLAC, Ogg Vorbis, MP3, the scrambled WAV,
// the scrambled MP3); the rest is the plain file, which the harness scrambles for a scrambled format as
// the maker's files are, so one corpus serves both kinds. A refused file is fine; nothing may read or
// write outside its buffers, hit undefined behaviour, hang or leak.

#include "framework/dsp/QVXCipherStreamInput.h"
#include "framework/dsp/QVXQuorvelMP3Format.h"
#include "framework/dsp/QVXQuorvelWavFormat.h"
#include "framework/processor/QVXGlobalFormatManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace
{
// The harness reads a file whole only up to this many samples (frames times channels): the product's
// own cap is 32 times larger, and filling that much silence per input would only time the allocator.
constexpr juce::int64 maxHarnessValues = juce::int64 { 1 } << 22;

bool isScrambled (juce::AudioFormat& format)
{
    return dynamic_cast<QVXQuorvelWavFormat*> (&format) != nullptr || dynamic_cast<QVXQuorvelMP3Format*> (&format) != nullptr;
}
} // namespace

// The entry point libFuzzer calls, once per input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QVXGlobalFormatManager formats;

    if (size == 0 || size > (1 << 20))
        return 0;

    auto& format = *formats.getKnownFormat (data[0] % formats.getNumKnownFormats());
    juce::MemoryBlock file (data + 1, size - 1);

    if (isScrambled (format))
        QVXCipherStreamInput::applyKey (file.getData(), file.getSize());

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > maxHarnessValues
        || reader->lengthInSamples * static_cast<juce::int64> (reader->numChannels) > maxHarnessValues)
        return 0;

    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return 0;
}
