/*
 * Times the phaser processor on fixed stereo noise, once as a whole and once through its graph
 * node 3 alone, as a baseline. Each benchmark starts JUCE, builds an Instance that applies its
 * settings and prepares the processor, then refills one buffer per iteration and processes it in
 * place. Both cover the same 512 samples per iteration and pass their state to report, so their
 * rates compare directly.
 */
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "product/TovrenAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace
{
constexpr int hostBlockSize = 512;

// One generator fills the left channel, then the right, so the channels differ, while a given seed
// repeats the same noise in every run.
juce::AudioBuffer<float> makeNoise (int numSamples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, unit (random));
    return buffer;
}

/** A processor in a throw-away support folder, prepared for the benchmark's settings. The calling
    thread is the message thread. */
struct Instance
{
    Instance (double sampleRate, int stages, int notches)
    {
        supportRoot = juce::File::createTempFile ("tovren-bench");
        supportRoot.createDirectory();
        // Set before the processor is constructed, so a lookup during construction already finds
        // the throw-away folder; the final 1 replaces the value an earlier Instance left.
        setenv ("QUORVEL_SUPPORT_DIR", supportRoot.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<TovrenAudioProcessor>();
        // Oversampling and notch count are both set ahead of prepareToPlay, so preparation runs
        // with the benchmark's values.
        processor->getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY,
                                                                          stages, nullptr);
        node = processor->getAudioGraphManagerInterface()->getNodeProcessor (3);
        node->getPropertyTree().setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, notches, nullptr);
        processor->prepareToPlay (sampleRate, hostBlockSize);
    }

    ~Instance()
    {
        // Members are destroyed only after this body, so without the explicit reset the processor
        // would outlive its support folder.
        processor.reset();
        supportRoot.deleteRecursively();
    }

    juce::File supportRoot;
    std::unique_ptr<TovrenAudioProcessor> processor;
    // Not owned: it points into the processor's graph and must not be used once the processor is
    // gone.
    QVXProcessorNodeBase* node = nullptr;
};

void report (benchmark::State& state, double sampleRate)
{
    const auto samples = static_cast<double> (state.iterations()) * hostBlockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    // Seconds of audio handled per second of measured time: 1000 iterations at 44.1 kHz are 512000
    // samples, or 11.6 s of audio; done in 0.1 s, that gives about 116.
    state.counters["xRealTime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

// The whole processor per 512-sample host block. Arguments: sample rate, oversampling stages (0, 1,
// 2), notches (6: the default; 24: the most).
static void BM_TovrenProcessor (benchmark::State& state)
{
    // Declared before the instance so that JUCE shuts down after the processor is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto sampleRate = (double) state.range (0);
    Instance instance (sampleRate, (int) state.range (1), (int) state.range (2));
    const auto input = makeNoise (hostBlockSize, 1234);
    juce::AudioBuffer<float> buffer (2, hostBlockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Processing overwrites the buffer, so each iteration starts from the same noise again;
        // true reuses the storage, and the copy counts towards the time.
        buffer.makeCopyOf (input, true);
        instance.processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    report (state, sampleRate);
}
BENCHMARK (BM_TovrenProcessor)
    ->ArgsProduct ({ { 44100, 96000 }, { 0, 1, 2 }, { 6, 24 } })
    ->Unit (benchmark::kMicrosecond);

// Baseline: the phaser node of the same processor alone, in the graph's blocks (256 samples at
// 44.1 kHz without oversampling), for the same host block.
static void BM_TovrenNodeAlone (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto sampleRate = (double) state.range (0);
    Instance instance (sampleRate, 0, (int) state.range (1));
    const auto graphBlock = instance.processor->getGraphBlockSize();
    const auto input = makeNoise (hostBlockSize, 1234);
    juce::AudioBuffer<float> buffer (2, hostBlockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        for (int start = 0; start < hostBlockSize; start += graphBlock)
        {
            // The piece refers to the buffer's own samples from start on, without copying. Blocks
            // of 256 give pieces at 0 and 256; a size that does not divide 512 leaves a shorter
            // last piece.
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (graphBlock, hostBlockSize - start));
            instance.node->processBlock (piece, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    report (state, sampleRate);
}
BENCHMARK (BM_TovrenNodeAlone)->ArgsProduct ({ { 44100, 96000 }, { 6, 24 } })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
