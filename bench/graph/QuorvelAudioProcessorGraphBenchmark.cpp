#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/graph/QuorvelAudioProcessorGraph.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXTestSignals.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>


namespace
{
/** Stands in for the phaser: a stereo node that leaves its buffer alone, so what is measured is the
    graph's own cost per block. */
class PassThroughNode : public QVXPlainTestProcessor
{
public:
    PassThroughNode()
        : QVXPlainTestProcessor (BusesProperties()
                                     .withInput ("Inputs", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Outputs", juce::AudioChannelSet::stereo(), true))
    {
    }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
};

/** The product's topology: 1 audio in, 2 MIDI in, 3 the node, 4 audio out, 5 MIDI out; 1 -> 3 -> 4
    in stereo. Connections go through the protected records the graph manager uses. */
class ProductGraph : public Quorvel::AudioProcessorGraph
{
public:
    ProductGraph (double sampleRate, int maximumBlockSize)
    {
        using IO = AudioGraphIOProcessor;
        setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
        addNode (std::make_unique<IO> (IO::audioInputNode), 1);
        addNode (std::make_unique<IO> (IO::midiInputNode), 2);
        addNode (std::make_unique<PassThroughNode>(), 3);
        addNode (std::make_unique<IO> (IO::audioOutputNode), 4);
        addNode (std::make_unique<IO> (IO::midiOutputNode), 5);
        for (const auto& [from, to] : { std::pair { 1, 3 }, std::pair { 3, 4 } })
            for (int channel = 0; channel < 2; ++channel)
                _addConnectionRecord (*getNodeForId (static_cast<NodeID> (from)), *getNodeForId (static_cast<NodeID> (to)),
                                      { { static_cast<NodeID> (from), channel }, { static_cast<NodeID> (to), channel } });
        prepareToPlay (sampleRate, maximumBlockSize);
    }
};


void runGraph (benchmark::State& state, int preparedBlockSize)
{
    constexpr double sampleRate = 48000.0;
    const auto hostBlockSize = static_cast<int> (state.range (0));
    ProductGraph graph (sampleRate, preparedBlockSize);
    auto buffer = qvxMakeNoise (2, hostBlockSize, 1234);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        graph.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto samples = static_cast<double> (state.iterations()) * hostBlockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["xRealTime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

/** Host blocks of the prepared size: one pass through the render sequence per block. */
void BM_ProductGraphRender (benchmark::State& state)
{
    runGraph (state, static_cast<int> (state.range (0)));
}

/** A 1024-sample host block on a graph prepared for 256: the block is split into four runs. */
void BM_ProductGraphRenderSplit (benchmark::State& state)
{
    runGraph (state, 256);
}

/** Baseline: the copy the graph cannot avoid (host buffer in, host buffer out). */
void BM_StereoCopyBaseline (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    auto source = qvxMakeNoise (2, blockSize, 1234);
    juce::AudioBuffer<float> destination (2, blockSize);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, blockSize);
        benchmark::DoNotOptimize (destination.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
}
} // namespace

BENCHMARK (BM_ProductGraphRender)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProductGraphRenderSplit)->Arg (1024);
BENCHMARK (BM_StereoCopyBaseline)->Arg (256);

int main (int argc, char** argv)
{
    // The graph's rebuilds and input/output nodes expect JUCE's message machinery to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
