// libFuzzer target: arbitrary bytes as a sample file of one of the formats the instance's format manager
// registers, read whole as the test sample reads it. The first byte chooses the format (its value modulo
// the number of formats, in registration order: WAV, AIFF, FLAC, Ogg Vorbis, MP3, the scrambled WAV,
// the scrambled MP3); the rest is the plain file, which the harness scrambles for a scrambled format as
// the maker's files are, so one corpus serves both kinds. Each file is read twice: by the format's reader
// from memory, and from a scratch file under the format's extension through the product's own loader
// (its choice of format by extension, its caps on length, channels and rate, and its refusal reasons).
// A refused file is fine; nothing may read or write outside its buffers, hit undefined behaviour, hang
// or leak.

#include "framework/dsp/QVXCipherStreamInput.h"
#include "framework/dsp/QVXQuorvelMP3Format.h"
#include "framework/dsp/QVXQuorvelWavFormat.h"
#include "framework/dsp/QVXSampleBase.h"
#include "framework/processor/QVXGlobalFormatManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace
{
// The harness reads a file whole only up to this many samples (frames times channels): the product's
// own cap is 32 times larger, and filling that much silence per input would only time the allocator.
constexpr juce::int64 maxHarnessValues = juce::int64 { 1 } << 22;

bool isScrambled (juce::AudioFormat& format)
{
    return dynamic_cast<QVXQuorvelWavFormat*> (&format) != nullptr || dynamic_cast<QVXQuorvelMP3Format*> (&format) != nullptr;
}

bool withinHarnessCap (juce::int64 frames, juce::int64 channels)
{
    return frames > 0 && frames <= maxHarnessValues && frames * channels <= maxHarnessValues;
}

/** A sample loaded by the product's loader, read whole as the in-memory sample reads it when it is
    within the harness's cap. */
class HarnessSample final : public QVXSampleBase
{
public:
    using QVXSampleBase::QVXSampleBase;

protected:
    void readerInitialized() override
    {
        if (! withinHarnessCap (length, channelCount))
            return;

        juce::AudioBuffer<float> audio (channelCount, length);
        reader->read (&audio, 0, length, 0, true, true);
    }
};

void removeFolder (int, void* folder)
{
    static_cast<const juce::File*> (folder)->deleteRecursively();
}

/** A folder of this process's own for the scratch files, inside the folder QUORVEL_SUPPORT_DIR names
    (the runner's scratch folder) or else the temporary folder; removed at exit. libFuzzer's fork mode
    runs several processes side by side. */
const juce::File& scratchFolder()
{
    // Never destroyed: the exit handler that removes the folder reads it.
    static const juce::File* const folder = []
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("QUORVEL_SUPPORT_DIR", {});
        const auto parent = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto* made = new juce::File (parent.getChildFile ("tovren-fuzz-samples-" + juce::String (getpid())));
        made->deleteRecursively();   // left by an earlier process of the same id that crashed

        if (! made->createDirectory().wasOk() || on_exit (removeFolder, made) != 0)
        {
            std::fprintf (stderr, "cannot make the scratch folder %s\n", made->getFullPathName().toRawUTF8());
            std::abort();
        }

        return made;
    }();

    return *folder;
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
    juce::MemoryBlock bytes (data + 1, size - 1);

    if (isScrambled (format))
        QVXCipherStreamInput::applyKey (bytes.getData(), bytes.getSize());

    // From memory, by the chosen format's reader.
    {
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

        if (reader != nullptr && withinHarnessCap (reader->lengthInSamples, reader->numChannels))
        {
            juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }
    }

    // From a file, by the product's loader.
    const auto file = scratchFolder().getChildFile ("input" + format.getFileExtensions()[0]);

    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        std::abort();   // the scratch folder must take the input, or the loader is not tested

    HarnessSample sample (&formats);
    (void) sample.loadFile (file);
    return 0;
}
