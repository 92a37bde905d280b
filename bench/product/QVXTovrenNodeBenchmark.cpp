#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/dsp/QVXSampleGuard.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameters.h"
#include "product/QVXTovren.h"
#include "product/QVXTovrenNode.h"
#include "product/QVXTovrenStageBank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, unsigned seed)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, unit (random));
        return buffer;
    }

    void reportRate (benchmark::State& state)
    {
        const auto samples = static_cast<double> (state.iterations()) * blockSize;
        state.SetItemsProcessed (static_cast<int64_t> (samples));
        state.counters["xRealTime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    }

    QVXTovren::BlockSettings phaserSettings (bool maximum, bool bypass = false)
    {
        QVXTovren::BlockSettings s;
        s.mapped = { 0.0f, 0.0f, 1.0f, 0.5f, 2.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.4995f, 0.0f, 650.0f, 0.0f, 0.0f };
        s.modRateHz = 2.0;
        if (maximum)
        {
            s.numberOfNotches = 24;
            s.phaserMode = 5;
            s.crossFeedback = true;
        }
        s.modBypass = bypass;
        return s;
    }
}

namespace
{
    // A prepared node with its 14 parameters, LFO at 2 Hz with half depth. maximum: 24 notches, "Band
    // Pass" with both band filters, cross-feedback, limiter.
    struct BenchNode
    {
        explicit BenchNode (bool maximum)
        {
            for (int i = 0; i < QVXParameters::NumParameters; ++i)
            {
                parameters.push_back (std::make_unique<QVXParameter> (nullptr, i, QVXParameters::getParameterInfo (i)));
                node.getParameterHandler().setParameterPointer (i, parameters.back().get());
            }

            auto& tree = node.getPropertyTree();
            tree.setProperty (QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier, 0, nullptr);
            auto& rate = *parameters[(size_t) QVXTovrenNodeInfo::ModRate];
            rate.setValue ((float) rate.getCurrentMapping().range.convertTo0to1 (2.0));

            if (maximum)
            {
                tree.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 24, nullptr);
                tree.setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, 5, nullptr);
                tree.setProperty (QVXTovrenNodeInfo::CrossFeedbackActivePropertyIdentifier, true, nullptr);
                tree.setProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, 1, nullptr);
            }

            node.prepareToPlay (sampleRate, blockSize);
        }

        ~BenchNode() { node.releaseResources(); }

        void run (benchmark::State& state)
        {
            const auto input = makeNoise (2, blockSize, 1234);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (auto _ : state)
            {
                buffer.makeCopyOf (input, true);
                node.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
                benchmark::ClobberMemory();
            }

            reportRate (state);
        }

        juce::ScopedJuceInitialiser_GUI juce;   // parameters deliver listener calls through the message queue
        std::vector<std::unique_ptr<QVXParameter>> parameters;
        QVXTovrenNode node { nullptr };
    };
}

// The node alone, stereo, 48 kHz, 256-sample blocks, LFO running at 2 Hz with half depth. Argument 0:
// the defaults (6 notches, "Classic"); 1: the heaviest setting (24 notches, "Band Pass" with both band
// filters, cross-feedback, limiter).
static void BM_TovrenNode (benchmark::State& state)
{
    BenchNode bench (state.range (0) != 0);
    bench.run (state);
}
BENCHMARK (BM_TovrenNode)->ArgName ("maximum")->Arg (0)->Arg (1);

// The node at its defaults with and without a notch display attached: attached, both analysers
// take the node's blocks (their threads analyse beside it, best on another core); detached, what
// the display costs the audio thread is the response it publishes and the checks and LFO values it
// leaves for a display that may open.
static void BM_TovrenNodeDisplay (benchmark::State& state)
{
    BenchNode bench (false);
    juce::Component display;
    const auto analysers = bench.node.getAnalyzerRecord().getAnalyzers();
    const bool attached = state.range (0) != 0;

    for (auto* analyser : { analysers.input.get(), analysers.output.get() })
        analyser->setProcessActive (&display, { 0, 0, 458, 158 }, attached);

    bench.run (state);

    for (auto* analyser : { analysers.input.get(), analysers.output.get() })
        analyser->setProcessActive (&display, { 0, 0, 458, 158 }, false);
}
BENCHMARK (BM_TovrenNodeDisplay)->ArgName ("attached")->Arg (0)->Arg (1);

// The phaser's core alone (stages, feedback, band filters, LFOs), without gains, mix or limiter, with
// the LFO running or stopped (modulation bypassed). Stopped, no stage ramps: what is left is the
// stage chain, whose per-sample dependency through the feedback bounds the loop.
static void BM_TovrenPhaserCore (benchmark::State& state)
{
    QVXTovren phaser;
    phaser.prepareToPlay ((float) sampleRate, (float) blockSize);
    const auto settings = phaserSettings (state.range (0) != 0, state.range (1) != 0);
    const auto input = makeNoise (2, blockSize, 1234);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        phaser.prepareBlock (settings, blockSize);
        phaser.processBlock (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportRate (state);
}
BENCHMARK (BM_TovrenPhaserCore)->ArgNames ({ "maximum", "lfoStopped" })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 });

// The stage chains alone over one 256-sample block, by number of stages, vector path of the
// coefficient work (0 four lanes, 1 eight, 2 sixteen; a path the processor lacks falls back to the
// widest it has) and whether every stage ramps (as with the LFO running) or none does.
static void BM_TovrenStageBank (benchmark::State& state)
{
    const auto numStages = static_cast<int> (state.range (0));
    const bool ramping = state.range (2) != 0;
    QVXTovrenStageBank bank;
    bank.setVectorPath (static_cast<QVXTovrenStageBank::VectorPath> (state.range (1)));
    bank.prepare ((float) sampleRate);
    const auto input = makeNoise (2, blockSize, 1234);
    juce::AudioBuffer<float> buffer (2, blockSize);
    float centre = 650.0f;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);

        if (ramping)
            centre = centre > 2000.0f ? 650.0f : centre * 1.01f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numStages; ++i)
                bank.setStage (c, i, centre * (float) (i + 1), 0.5303301f);

        const int withUpdates = std::min (blockSize, bank.getSamplesNeedingUpdates (numStages));
        bank.beginUpdates (withUpdates, numStages);
        for (int n = 0; n < withUpdates; ++n)
            bank.processSampleUpdating (n, left[n], right[n], numStages);
        bank.endUpdates (numStages);
        for (int n = withUpdates; n < blockSize; ++n)
            bank.processSample (left[n], right[n], numStages);

        benchmark::DoNotOptimize (left);
        benchmark::ClobberMemory();
    }

    reportRate (state);
}
BENCHMARK (BM_TovrenStageBank)->ArgNames ({ "stages", "path", "ramping" })->ArgsProduct ({ { 6, 24 }, { 0, 1, 2 }, { 0, 1 } });

// The checks for samples no audio holds, on one block of both channels with none in it (the common
// case), to set against BM_TovrenNode's time per block: the processor's guard of its input and the
// node's scan of its output ahead of the limiter. At 1x both run on as many samples as the node.
static void BM_TovrenSampleScans (benchmark::State& state)
{
    QVXSampleGuard guard;
    guard.prepare (sampleRate);
    auto buffer = makeNoise (2, blockSize, 1234);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            guard.process (buffer.getWritePointer (c), c, blockSize);
        for (int c = 0; c < 2; ++c)
            benchmark::DoNotOptimize (QVXSampleGuard::highestMagnitudeBits (buffer.getReadPointer (c), blockSize));
        benchmark::ClobberMemory();
    }

    reportRate (state);
}
BENCHMARK (BM_TovrenSampleScans);

// Reference line: JUCE's own phaser, 6 stages, on the same input.
static void BM_JucePhaserReference (benchmark::State& state)
{
    juce::dsp::Phaser<float> phaser;
    phaser.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    phaser.setRate (0.25f);
    phaser.setDepth (0.5f);
    phaser.setCentreFrequency (650.0f);
    phaser.setFeedback (0.5f);
    phaser.setMix (1.0f);
    const auto input = makeNoise (2, blockSize, 1234);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        juce::dsp::AudioBlock<float> block (buffer);
        phaser.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportRate (state);
}
BENCHMARK (BM_JucePhaserReference);

BENCHMARK_MAIN();
