#include "framework/dsp/QVXInMemorySample.h"
#include "framework/processor/QVXGlobalFormatManager.h"

#include "tests/dsp/QVXDamagedSampleFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

// The time a sample file takes to load through the product's loader (as the standalone test sample
// loads it, on the message thread): files whose length only decoding tells, far longer than a sample may
// hold, against ordinary files of about their size and files of the cap exactly. The hostile files are
// refused once the count passes the cap, so each costs about what a file of the cap costs to count, and
// no more however long it is.
//
// Figures, Release tree (clang), pinned (taskset -c 1), medians of 5 runs, each against the references of
// the same run:
//   Ogg Vorbis, 255 channels of one-byte packets: 19 KB 852 ms, 1 MB 861 ms; an ordinary 23 KB file
//   4.6 ms (x186), the cap loaded whole 3970 ms (x0.21). Before the count stopped at the cap, in one run
//   of the same benchmark: 19 KB 14.3 s (x2500 its ordinary file, x2.7 the cap), 1 MB never measured
//   (some ten minutes by the same rate).
//   FLAC, 8 constant channels of unknown length: 35 KB 165 ms, 1 MB 165 ms; an ordinary 27 KB file
//   0.18 ms (x940), the cap loaded whole 1990 ms (x0.083). Before: 35 KB 1.0 s, 1 MB 28.8 s (x9.0 the
//   cap).

namespace
{
constexpr auto cap = QVXSampleBase::maxSampleValues;

/** A stereo tone with a little noise, written by the library's writer of the format. */
juce::MemoryBlock ordinaryFile (juce::AudioFormat& format, int frames, int bits, int quality)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 300.0f * static_cast<float> ((c + 1) * i) / 44100.0f)
                                       + 0.01f * (random.nextFloat() - 0.5f));

    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 2, bits, {}, quality));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return block;
}

struct BenchFiles
{
    BenchFiles()
    {
        folder.createDirectory();
        juce::OggVorbisAudioFormat ogg;
        juce::FlacAudioFormat flac;
        using namespace QVXDamagedSampleFiles;

        add ("ogg-hostile-19k", makeVorbisOfOneBytePackets (255, 7600));
        add ("ogg-hostile-1M", makeVorbisOfOneBytePackets (255, 480000));
        add ("ogg-ordinary-20k", ordinaryFile (ogg, 44100, 16, 5));
        add ("ogg-at-cap", makeVorbisOfOneBytePackets (255, static_cast<int> (cap / 255 / 1024) + 2, cap / 255));
        add ("flac-hostile-36k", makeConstantFlac (8, 4 * (cap / 8)));
        add ("flac-hostile-1M", makeConstantFlac (8, juce::int64 { 30000 } * 65535));
        add ("flac-ordinary-36k", ordinaryFile (flac, 12000, 16, 5));
        add ("flac-at-cap", makeConstantFlac (8, cap / 8));
    }

    ~BenchFiles() { folder.deleteRecursively(); }

    void add (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name + (name.startsWith ("ogg") ? ".ogg" : ".flac"));
        file.replaceWithData (bytes.getData(), bytes.getSize());
        files[name] = file;
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tovren-bench-samples-" + juce::Uuid().toString()) };
    std::map<juce::String, juce::File> files;
};

BenchFiles& benchFiles()
{
    static BenchFiles instance;
    return instance;
}

/** Loads the named file once per iteration; expects it loaded or refused as too long. */
void loadFile (benchmark::State& state, const char* name, bool refused)
{
    const auto& file = benchFiles().files.at (name);
    QVXGlobalFormatManager manager;

    for (auto _ : state)
    {
        QVXInMemorySample sample (&manager);
        const auto code = sample.loadFile (file);

        if ((code == QVXSampleBase::loadedOk) == refused || (refused && ! sample.getLoadError().contains ("too long")))
        {
            state.SkipWithError (("unexpected load result: " + sample.getLoadError()).toRawUTF8());
            break;
        }

        auto length = sample.getLength();
        benchmark::DoNotOptimize (length);
    }

    state.counters["fileKB"] = static_cast<double> (file.getSize()) / 1024.0;
}
} // namespace

BENCHMARK_CAPTURE (loadFile, OggHostile19KB, "ogg-hostile-19k", true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, OggHostile1MB, "ogg-hostile-1M", true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, OggOrdinary20KB, "ogg-ordinary-20k", false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, OggAtTheCap, "ogg-at-cap", false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, FlacHostile36KB, "flac-hostile-36k", true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, FlacHostile1MB, "flac-hostile-1M", true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, FlacOrdinary36KB, "flac-ordinary-36k", false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadFile, FlacAtTheCap, "flac-at-cap", false)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
