#pragma once

#include "framework/dsp/QVXCipherStreamInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

/** Test audio and the maker's scrambling, written here from the file format's description: every byte of
    the plain file combined by exclusive or with the key byte. */
namespace QVXSampleTestFiles
{
/** A WAV file in memory; channel c holds a sine of 200 (c + 1) Hz. */
inline juce::MemoryBlock makeWav (int channels, int frames, double sampleRate, int bits)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 200.0 * (c + 1) * i / sampleRate)));

    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream, sampleRate, static_cast<unsigned int> (channels), bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return block;
}

/** Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, stereo): header and all-zero side information and
    data decode to silence. */
inline juce::MemoryBlock makeSilentMp3 (int frameCount)
{
    constexpr int frameBytes = 417;   // 144 * 128000 / 44100, no padding
    juce::MemoryBlock block (static_cast<std::size_t> (frameBytes * frameCount), true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    for (int f = 0; f < frameCount; ++f)
    {
        bytes[f * frameBytes + 0] = 0xFF;
        bytes[f * frameBytes + 1] = 0xFB;   // MPEG-1, layer III, no CRC
        bytes[f * frameBytes + 2] = 0x90;   // 128 kbit/s, 44.1 kHz, no padding
        bytes[f * frameBytes + 3] = 0x00;   // stereo
    }

    return block;
}

inline juce::MemoryBlock scramble (const juce::MemoryBlock& plain)
{
    juce::MemoryBlock scrambled (plain);
    auto* bytes = static_cast<juce::uint8*> (scrambled.getData());

    for (std::size_t i = 0; i < scrambled.getSize(); ++i)
        bytes[i] = static_cast<juce::uint8> (bytes[i] ^ QVXCipherStreamInput::KEY_BYTE);

    return scrambled;
}

/** A fresh folder under the system's temporary folder, deleted with the object. The name is unique rather
    than the next free one: tests of several processes run at once under ctest -j, and two of them could
    otherwise claim the same folder and delete each other's files. */
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qvx-sample-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& content) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (content.getData(), content.getSize());
        return file;
    }

    juce::File folder;
};
} // namespace QVXSampleTestFiles
