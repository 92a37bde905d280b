// The phaser editor's opening cost and what an open editor costs the processing thread. Run under a
// display (xvfb-run): the editor sits in a desktop window, as in a host, so its notch display counts
// as showing and its analysers run.
//
// The first open in a process pays for what later opens find ready (fonts, decoded images, shared
// looks), so it is measured in fresh processes: BM_EditorFirstOpen starts this executable again for
// each sample with one benchmark selected, which then opens the editor once and prints the time.

#include "framework/dsp/QVXFrequencyAnalyzer.h"
#include "product/QVXNodeFrequencyAnalyzer.h"
#include "product/QVXTovrenNode.h"
#include "product/TovrenAudioProcessor.h"
#include "product/TovrenAudioProcessorEditor.h"

#include "QVXTovrenBenchRig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr const char* freshProcessVariable = "TOVREN_BENCH_FRESH_PROCESS";

using Rig = QVXTovrenBenchRig;

/** A host's part of opening: the editor from createEditor (or JUCE's generic one) in a desktop window. */
std::unique_ptr<juce::AudioProcessorEditor> openEditor (Rig& rig, bool generic)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (generic)
    {
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (rig.processor);
        editor->setSize (TovrenAudioProcessorEditor::BASE_WIDTH, TovrenAudioProcessorEditor::BASE_HEIGHT);
    }
    else
    {
        editor.reset (rig.processor.createEditor());
    }
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

/** The first complete frame: every per-frame callback of the panel, then the whole window painted. */
void firstFrame (juce::AudioProcessorEditor& editor, juce::Image& image)
{
    if (auto* product = dynamic_cast<TovrenAudioProcessorEditor*> (&editor))
        Rig::runFrameCallbacks (product->getView());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
}


double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Wall-clock and this thread's CPU milliseconds of one open. */
struct OpenTime
{
    double wallMs = 0.0, cpuMs = 0.0;
};

/** createEditor to the first complete frame, then closing. On a loaded machine the wall-clock time
    includes waits for a core; the thread's CPU time does not. */
OpenTime timeOneOpen (Rig& rig, juce::Image& image, bool generic)
{
    const auto cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto editor = openEditor (rig, generic);
    firstFrame (*editor, image);
    editor.reset();
    return { std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count(),
             1000.0 * (threadCpuSeconds() - cpuStart) };
}

/** This thread's CPU time per block over a run of blocks; microseconds. */
double cpuMicrosecondsPerBlock (Rig& rig, int blocks)
{
    const auto start = threadCpuSeconds();
    for (int i = 0; i < blocks; ++i)
        rig.block();
    benchmark::ClobberMemory();
    return 1.0e6 * (threadCpuSeconds() - start) / (double) blocks;
}

bool analysersRunning (Rig& rig)
{
    auto* node = rig.node();
    if (node == nullptr)
        return false;
    const auto present = node->getAnalyzerRecord().getAnalyzers();
    return present.input != nullptr && present.output != nullptr
        && present.input->isProcessActive() && present.output->isProcessActive();
}
} // namespace

// Goal at scale 1.0: the first open in a process within 250 ms. Each sample is a fresh process
// (started as below); its start-up and the processor's construction are not counted, as a host has
// both behind it when it asks for the editor. Arg 1: JUCE's generic editor, the reference line.
static void BM_EditorFirstOpen (benchmark::State& state)
{
    constexpr int samples = 5;
    const auto generic = state.range (0) != 0;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<double> times, cpuTimes;
    const auto figure = [] (const juce::String& output, const juce::String& key)
    {
        return output.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ", false, false).trim();
    };

    for (auto _ : state)
    {
        setenv (freshProcessVariable, "1", 1);
        for (int i = 0; i < samples; ++i)
        {
            juce::ChildProcess child;
            if (! child.start (juce::StringArray { self, "--benchmark_filter=^BM_EditorOpenInFreshProcess/" + juce::String (generic ? 1 : 0) + "/" }))
                break;
            const auto output = child.readAllProcessOutput();
            child.waitForProcessToFinish (60000);
            const auto wall = figure (output, "first open ms: "), cpu = figure (output, "cpu ms: ");
            if (wall.isNotEmpty() && cpu.isNotEmpty())
            {
                times.push_back (wall.getDoubleValue());
                cpuTimes.push_back (cpu.getDoubleValue());
            }
        }
        unsetenv (freshProcessVariable);
        state.SetIterationTime (median (times) / 1000.0);
    }

    if (times.size() < (size_t) samples)
        state.SkipWithError ("a fresh process did not report its open");
    state.counters["medianMs"] = median (times);
    state.counters["maxMs"] = times.empty() ? 0.0 : *std::max_element (times.begin(), times.end());
    state.counters["medianCpuMs"] = median (cpuTimes);
}
BENCHMARK (BM_EditorFirstOpen)->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

// Registered only in the processes BM_EditorFirstOpen starts: there nothing has opened a window,
// loaded a font or decoded an image before it.
static void BM_EditorOpenInFreshProcess (benchmark::State& state)
{
    Rig rig;
    auto image = Rig::makeFrameImage();
    OpenTime time;
    for (auto _ : state)
    {
        time = timeOneOpen (rig, image, state.range (0) != 0);
        state.SetIterationTime (time.wallMs / 1000.0);
    }
    std::printf ("first open ms: %.3f cpu ms: %.3f \n", time.wallMs, time.cpuMs);
    std::fflush (stdout);
}
[[maybe_unused]] static auto* const freshProcessOpen = std::getenv (freshProcessVariable) == nullptr ? nullptr
    : benchmark::RegisterBenchmark ("BM_EditorOpenInFreshProcess", BM_EditorOpenInFreshProcess)
          ->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

// Goal at scale 1.0: later opens within 100 ms. One open before timing takes the first-open costs.
static void BM_EditorOpen (benchmark::State& state)
{
    const auto generic = state.range (0) != 0;
    Rig rig;
    auto image = Rig::makeFrameImage();
    timeOneOpen (rig, image, generic);
    for (auto _ : state)
        state.SetIterationTime (timeOneOpen (rig, image, generic).wallMs / 1000.0);
}
BENCHMARK (BM_EditorOpen)->Arg (0)->Arg (1)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

// Goal: with an open editor whose notch display is active (analysers fed, their threads running),
// the processing thread's CPU time per block (48 kHz, 256 samples, defaults) rises by at most 3
// percent. Run pinned to two cores (taskset -c A,B): the analysis threads take the second. The
// thread's own CPU clock leaves out time the thread waits or is preempted; rounds with and without
// the editor alternate (ABBA) so a change of the machine's load reaches both alike, and the figures
// are medians over rounds. The blocks run faster than real time, so the analysis threads work flat out.
static void BM_ProcessBlockWithAndWithoutEditor (benchmark::State& state)
{
    constexpr int rounds = 16;
    constexpr int blocksPerRun = 2000;
    Rig rig;
    auto image = Rig::makeFrameImage();
    std::vector<double> without, with, rises;
    bool allActive = true;

    for (int i = 0; i < 200; ++i)   // parameter ramps settled, caches warm
        rig.block();

    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            double withoutUs = 0.0, withUs = 0.0;
            const auto runWithout = [&] { withoutUs = cpuMicrosecondsPerBlock (rig, blocksPerRun); };
            const auto runWith = [&]
            {
                auto editor = openEditor (rig, false);
                firstFrame (*editor, image);   // the notch display registers with both analysers
                for (int wait = 0; wait < 200 && ! analysersRunning (rig); ++wait)
                    juce::Thread::sleep (1);
                allActive = allActive && analysersRunning (rig);
                withUs = cpuMicrosecondsPerBlock (rig, blocksPerRun);
                editor.reset();
            };
            if (round % 2 == 0) { runWithout(); runWith(); }
            else                { runWith(); runWithout(); }

            without.push_back (withoutUs);
            with.push_back (withUs);
            rises.push_back (100.0 * (withUs / withoutUs - 1.0));
        }
        state.SetIterationTime (median (with) / 1.0e6);
    }

    if (! allActive)
        state.SkipWithError ("the notch display's analysers did not run");
    state.counters["withoutUs"] = median (without);
    state.counters["withUs"] = median (with);
    state.counters["risePercent"] = median (rises);
}
BENCHMARK (BM_ProcessBlockWithAndWithoutEditor)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
