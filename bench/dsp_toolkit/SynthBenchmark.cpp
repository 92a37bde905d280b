// Synthesis units and the PolyBLEP oscillator against JUCE's table oscillator and Lagrange
// resampler, in one run: 512-sample mono blocks at 48 kHz and a fixed pitch. Also the time each
// shared table takes to build on first construction.

#include "bench/dsp_toolkit/BlockCallTiming.h"
#include "dsp_toolkit/polyblep/PolyBLEP.h"
#include "dsp_toolkit/synth/AudioSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

using tovren_bench::timeCalls;
// Measures rendering cost per block and, separately, construction cost. The rendering benchmarks
// set up their unit and buffers first, then give timeCalls a lambda that produces one block, so
// oscillator phase and read position carry over from call to call. The icstdsp oscillators get
// their pitch through pitchOf, while the JUCE and PolyBLEP ones take 440 Hz directly. The table
// benchmarks do the reverse and construct the unit inside the measured loop.
constexpr int blockSize = 512;
constexpr float sampleRate = 48000.0f;
// The reciprocal of the block length, exact in float because 512 is a power of two.
constexpr float glide = 1.0f / blockSize;
constexpr float lowest = 20.0f, highest = 20000.0f;

float pitchOf (double hz)
{
    // Maps a frequency to its logarithmic position between lowest and highest: 20 Hz gives 0, 20
    // kHz gives 1, and 440 Hz gives ln 22 / ln 1000, about 0.447. The frequency must be above
    // zero, and values outside the range are not clamped.
    return static_cast<float> (std::log (hz / lowest) / std::log (highest / lowest));
}

std::vector<float> makeNoise (int n)
{
    // Reseeding on every call means a longer block starts with the same values as a shorter one,
    // so both resamplers read the same material.
    std::mt19937 random (150);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> block (static_cast<std::size_t> (n));
    for (auto& v : block)
        v = value (random);
    return block;
}

//==================================================================================================
// The reference: a sine from a 128-point lookup table.
void BM_JuceOscillator (benchmark::State& state)
{
    juce::dsp::Oscillator<float> osc ([] (float x) { return std::sin (x); }, 128);
    osc.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 1 });
    // The second argument sets the frequency at once instead of ramping to it, so no smoothing
    // runs during the measured calls.
    osc.setFrequency (440.0f, true);
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::dsp::AudioBlock<float> block (buffer);
    timeCalls (state, buffer.getReadPointer (0), blockSize, [&]
    {
        osc.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}
BENCHMARK (BM_JuceOscillator);

void BM_FMOscCarrier (benchmark::State& state)
{
    icstdsp::FMOsc osc (lowest, highest, sampleRate);
    std::vector<float> out (blockSize);
    std::vector<int> pm (blockSize, 0);
    // The benchmark argument counts tenths: 2 becomes 0.2. The label below only tells zero from
    // non-zero, so another argument needs its own label text.
    timeCalls (state, out.data(), blockSize, [&] { osc.UpdateCar (out.data(), blockSize, glide, pitchOf (440.0), 1.0f, static_cast<float> (state.range (0)) * 0.1f, pm.data(), false); });
    state.SetLabel (state.range (0) == 0 ? "no feedback" : "feedback 0.2");
}
BENCHMARK (BM_FMOscCarrier)->Arg (0)->Arg (2);

void BM_RawSawOsc (benchmark::State& state)
{
    icstdsp::RawSawOsc osc (lowest, highest, sampleRate);
    std::vector<float> out (blockSize);
    std::vector<int> pm (blockSize, 0);
    timeCalls (state, out.data(), blockSize, [&] { osc.Update (out.data(), blockSize, glide, pitchOf (440.0), pm.data()); });
}
BENCHMARK (BM_RawSawOsc);

void BM_WaveOscCrossfade (benchmark::State& state)
{
    icstdsp::WaveOsc osc (2048, 2, lowest, highest, sampleRate);
    std::vector<float> spectrum (2046, 0.0f);
    // Harmonic k goes to index 2k - 1, the second value of its pair, so k = 3 writes -1/3 to index
    // 5. The last one, k = 1023, lands on index 2045, the end of the 2046 values.
    for (int k = 1; k < 1024; ++k)
        spectrum[static_cast<std::size_t> (2 * k - 1)] = -1.0f / static_cast<float> (k);
    osc.LoadTable (spectrum.data(), 0);
    // The buffer is reused for the second table, so this must follow the first LoadTable. It has
    // to be cleared because the next loop writes odd harmonics only and would leave the even ones
    // of the saw in place.
    spectrum.assign (2046, 0.0f);
    for (int k = 1; k < 1024; k += 2)
        spectrum[static_cast<std::size_t> (2 * k - 1)] = -1.0f / static_cast<float> (k);
    osc.LoadTable (spectrum.data(), 1);
    std::vector<float> out (blockSize);
    std::vector<int> pm (blockSize, 0);
    timeCalls (state, out.data(), blockSize, [&] { osc.Update (out.data(), blockSize, glide, pitchOf (440.0), 0.0f, 0.5f, pm.data()); });
}
BENCHMARK (BM_WaveOscCrossfade);

void BM_VAOsc (benchmark::State& state)
{
    icstdsp::VAOsc osc (lowest, highest, sampleRate);
    osc.SetShape (static_cast<int> (state.range (0)));
    std::vector<float> out (blockSize);
    std::vector<int> pm (blockSize, 0);
    timeCalls (state, out.data(), blockSize, [&] { osc.Update (out.data(), blockSize, glide, pitchOf (440.0), 0.3f, pm.data()); });
    state.SetLabel (state.range (0) == 0 ? "saw" : "pulse");
}
BENCHMARK (BM_VAOsc)->Arg (0)->Arg (1);

void BM_PolyBLEP (benchmark::State& state)
{
    PolyBLEP osc;
    osc.setSampleRate (sampleRate);
    osc.setFrequency (440.0);
    osc.setWaveform (static_cast<PolyBLEP::Waveform> (state.range (0)));
    std::vector<float> out (blockSize);
    timeCalls (state, out.data(), blockSize, [&]
    {
        // The oscillator returns one sample per call, so the cost of 512 separate calls is part of
        // its block time.
        for (auto& v : out)
            v = static_cast<float> (osc.getAndInc());
    });
    state.SetLabel (state.range (0) == PolyBLEP::SAWTOOTH ? "saw" : state.range (0) == PolyBLEP::SQUARE ? "square" : "triangle");
}
BENCHMARK (BM_PolyBLEP)->Arg (PolyBLEP::SAWTOOTH)->Arg (PolyBLEP::SQUARE)->Arg (PolyBLEP::TRIANGLE);

//==================================================================================================
// Resampling the same looped noise at 1.37.
constexpr int materialLength = 1 << 16;
// At this ratio a block of 512 outputs moves through about 701 input samples, so the material
// lasts for roughly 93 blocks before it wraps.
constexpr float speed = 1.37f;

void BM_SampleOsc (benchmark::State& state)
{
    auto data = makeNoise (materialLength + 16);
    icstdsp::SampleOsc::PreComp (data.data(), materialLength, materialLength, sampleRate);
    icstdsp::SampleOsc osc;
    std::vector<float> out (blockSize);
    // A call with length 0 made ahead of the measured ones. It passes 1.0f and 0 where those pass
    // 0.0f and -1.
    osc.Update (out.data(), data.data(), 0, 1.0f, speed, materialLength, 0, static_cast<float> (materialLength));
    timeCalls (state, out.data(), blockSize, [&]
    {
        osc.Update (out.data(), data.data(), blockSize, 0.0f, speed, materialLength, -1, static_cast<float> (materialLength));
    });
}
BENCHMARK (BM_SampleOsc);

void BM_JuceLagrangeInterpolator (benchmark::State& state)
{
    const auto data = makeNoise (materialLength + 1024);
    juce::LagrangeInterpolator interpolator;
    std::vector<float> out (blockSize);
    int position = 0;
    timeCalls (state, out.data(), blockSize, [&]
    {
        // process returns how many input samples it used, which varies by one between blocks
        // because 512 * 1.37 is not whole. A call starts at materialLength at the latest and reads
        // about 702 samples from there, which the 1024 extra values cover.
        position += interpolator.process (speed, data.data() + position, out.data(), blockSize);
        if (position > materialLength)
            position -= materialLength;
    });
}
BENCHMARK (BM_JuceLagrangeInterpolator);

//==================================================================================================
// First construction builds the shared table and the destruction frees it, so every iteration
// times one build (and one free).
template <typename Unit>
void BM_TableBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Declared inside the loop so that the unit dies before the next one is made. If it lived
        // outside, the assignment would construct the new unit before deleting the old one, and
        // the shared table would never be rebuilt.
        std::unique_ptr<Unit> unit;
        // The constructors differ in their arguments, so the branch is chosen at compile time and
        // only the matching call is instantiated. A unit with another signature needs its own
        // branch.
        if constexpr (std::is_same_v<Unit, icstdsp::SampleOsc>)
            unit = std::make_unique<Unit>();
        else if constexpr (std::is_same_v<Unit, icstdsp::ChambFilter> || std::is_same_v<Unit, icstdsp::MoogFilter>)
            unit = std::make_unique<Unit> (sampleRate, lowest);
        else
            unit = std::make_unique<Unit> (lowest, highest, sampleRate);
        benchmark::DoNotOptimize (unit.get());
    }
}
BENCHMARK (BM_TableBuild<icstdsp::SampleOsc>)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableBuild<icstdsp::FMOsc>)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableBuild<icstdsp::VAOsc>)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableBuild<icstdsp::ChambFilter>)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TableBuild<icstdsp::MoogFilter>)->Unit (benchmark::kMicrosecond);

// WaveOsc's tables are per instance: construction and one LoadTable of a 2,048-point saw.
void BM_WaveOscLoadTable (benchmark::State& state)
{
    // The spectrum is prepared once, outside the loop, so filling it is not timed.
    std::vector<float> spectrum (2046, 0.0f);
    for (int k = 1; k < 1024; ++k)
        spectrum[static_cast<std::size_t> (2 * k - 1)] = -1.0f / static_cast<float> (k);
    for (auto _ : state)
    {
        // Destruction at the end of each iteration is timed as well. The object has room for two
        // tables, but only table 0 is loaded.
        icstdsp::WaveOsc osc (2048, 2, lowest, highest, sampleRate);
        osc.LoadTable (spectrum.data(), 0);
        benchmark::DoNotOptimize (osc.GetTable (0, 0));
    }
}
BENCHMARK (BM_WaveOscLoadTable)->Unit (benchmark::kMicrosecond);

} // namespace
