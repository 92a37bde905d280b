// Synthesis filters, processors, delays, envelope and the plate reverb against their JUCE 7
// counterparts (and the Hilbert pair against a plain loop of its sections): 512-sample mono blocks
// at 48 kHz. Every block starts from the same noise, so no side runs into tiny numbers.

#include "bench/dsp_toolkit/BlockCallTiming.h"
#include "dsp_toolkit/reverb/DattorroVerb.h"
#include "dsp_toolkit/synth/AudioSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace
{

using tovren_bench::timeCalls;
// Runs each unit and its counterpart on blocks of the same noise, with construction, settings and
// warm-up done before timeCalls takes over. Signal holds the noise, a working block and an output
// block. In-place processors overwrite the working block, so it is refilled from the source inside
// the measured lambda, and that copy is part of the time on both sides. Filter, delay and reverb
// state deliberately carries over between calls, as it would in a running stream. timeJuce is the
// common path for JUCE processors that work through a process context.
constexpr int blockSize = 512;
constexpr double rate = 48000.0;

// The buffers are never resized, so the pointers given to timeCalls stay valid for the whole run.
// The seed is fixed, so each benchmark gets the same noise.
struct Signal
{
    Signal()
    {
        std::mt19937 random (512);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& v : source)
            v = value (random);
    }

    // The block a call processes, refilled from the source.
    float* fresh()
    {
        std::copy (source.begin(), source.end(), block.begin());
        return block.data();
    }

    // The parentheses matter: they make blockSize zeros, where braces would make a single element.
    // These initialisers run before the constructor body, which fills source.
    std::vector<float> source = std::vector<float> (blockSize);
    std::vector<float> block = std::vector<float> (blockSize);
    std::vector<float> out = std::vector<float> (blockSize);
};

// Sample rate, largest block and channel count, in that order. A processor has to be prepared with
// it before it processes anything.
const juce::dsp::ProcessSpec monoSpec { rate, static_cast<juce::uint32> (blockSize), 1 };

// Runs a JUCE processor in place on a fresh block.
template <typename Processor>
void timeJuce (benchmark::State& state, Processor& processor)
{
    // The caller passes a processor that is already prepared and configured. Its state lives on in
    // the caller, so successive blocks form one continuous stream.
    Signal signal;
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&]
    {
        // The audio block only refers to this array and to the samples behind it, so both must
        // outlive the process call.
        float* channels[] = { signal.fresh() };
        juce::dsp::AudioBlock<float> audio (channels, 1, blockSize);
        processor.process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}

//==================================================================================================
// Filters: a cut-off near 1 kHz, moderate resonance.
void BM_ChambFilter (benchmark::State& state)
{
    Signal signal;
    icstdsp::ChambFilter filter (static_cast<float> (rate), 20.0f);
    // The benchmark argument is the filter type itself, so the /0 and /1 in the row names are
    // types and not sizes.
    filter.SetType (static_cast<int> (state.range (0)));
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&] { filter.Update (signal.fresh(), blockSize, 1.0f / blockSize, 0.6f, 0.5f); });
}
BENCHMARK (BM_ChambFilter)->Arg (0)->Arg (1);

void BM_ChambFilterCmp (benchmark::State& state)
{
    Signal signal;
    icstdsp::ChambFilter filter (static_cast<float> (rate), 20.0f);
    juce::ScopedNoDenormals noDenormals;
    // Takes the same arguments as the Update benchmark above, so the two methods can be compared
    // directly. SetType is not called here.
    timeCalls (state, signal.block.data(), blockSize, [&] { filter.UpdateCmp (signal.fresh(), blockSize, 1.0f / blockSize, 0.6f, 0.5f); });
}
BENCHMARK (BM_ChambFilterCmp);

void BM_JuceStateVariableTPT (benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare (monoSpec);
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency (1000.0f);
    filter.setResonance (1.0f);
    timeJuce (state, filter);
}
BENCHMARK (BM_JuceStateVariableTPT);

void BM_MoogFilter (benchmark::State& state)
{
    Signal signal;
    icstdsp::MoogFilter filter (static_cast<float> (rate), 20.0f);
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&] { filter.Update (signal.fresh(), blockSize, 1.0f / blockSize, 0.6f, 0.5f); });
}
BENCHMARK (BM_MoogFilter);

void BM_JuceLadderFilter (benchmark::State& state)
{
    juce::dsp::LadderFilter<float> filter;
    filter.prepare (monoSpec);
    // The 24 dB per octave low-pass, which uses all four stages of the ladder.
    filter.setMode (juce::dsp::LadderFilterMode::LPF24);
    filter.setCutoffFrequencyHz (1000.0f);
    filter.setResonance (0.5f);
    timeJuce (state, filter);
}
BENCHMARK (BM_JuceLadderFilter);

void BM_Lowpass1 (benchmark::State& state)
{
    Signal signal;
    icstdsp::Lowpass1 filter (static_cast<float> (rate), 20.0f);
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&] { filter.Update (signal.fresh(), blockSize, 1.0f / blockSize, 0.6f); });
}
BENCHMARK (BM_Lowpass1);

void BM_Highpass1 (benchmark::State& state)
{
    Signal signal;
    icstdsp::Highpass1 filter (static_cast<float> (rate), 20.0f);
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&] { filter.Update (signal.fresh(), blockSize, 1.0f / blockSize, 0.6f); });
}
BENCHMARK (BM_Highpass1);

void BM_JuceFirstOrderTPT (benchmark::State& state)
{
    juce::dsp::FirstOrderTPTFilter<float> filter;
    filter.prepare (monoSpec);
    // Argument 0 is the counterpart of BM_Lowpass1 and argument 1 that of BM_Highpass1.
    filter.setType (state.range (0) == 0 ? juce::dsp::FirstOrderTPTFilterType::lowpass
                                         : juce::dsp::FirstOrderTPTFilterType::highpass);
    filter.setCutoffFrequency (1000.0f);
    timeJuce (state, filter);
}
BENCHMARK (BM_JuceFirstOrderTPT)->Arg (0)->Arg (1);

//==================================================================================================
// Processors
void BM_Hilbert (benchmark::State& state)
{
    Signal signal;
    icstdsp::Hilbert hilbert;
    std::vector<float> other (blockSize);
    juce::ScopedNoDenormals noDenormals;
    // The unit reads the working block and writes two separate outputs, so the input is not
    // overwritten during the call.
    timeCalls (state, signal.out.data(), blockSize, [&] { hilbert.Update (signal.fresh(), signal.out.data(), other.data(), blockSize); });
}
BENCHMARK (BM_Hilbert);

// The reference: the sixteen sections in a plain scalar loop, sample by sample.
void BM_HilbertPlainLoop (benchmark::State& state)
{
    // Entries 0 to 7 belong to the first chain and 8 to 15 to the second, which is how the loop
    // below indexes them.
    static constexpr float c[16] = { 0.999533594f, 0.997023106f, 0.991184056f, 0.975597084f, 0.933889449f,
                                     0.827559352f, 0.59095794f,  0.21985206f,  0.998478413f, 0.994786084f,
                                     0.985287189f, 0.95971632f,  0.892466605f, 0.729672432f, 0.413200825f,
                                     0.0619900785f };
    Signal signal;
    std::vector<float> other (blockSize);
    // Two past values per section, kept outside the lambda so that they carry over from block to
    // block.
    float newer[16] {}, older[16] {};
    float delayed = 0.0f;
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.out.data(), blockSize, [&]
    {
        const float* in = signal.fresh();
        for (std::size_t i = 0; i < static_cast<std::size_t> (blockSize); ++i)
        {
            float outputs[2];
            for (int chain = 0; chain < 2; ++chain)
            {
                // Both chains start from the same input sample, and inside a chain each section
                // feeds the next through u.
                float u = in[i];
                for (int k = chain * 8; k < chain * 8 + 8; ++k)
                {
                    // Each section is an all-pass in steps of two samples: y[n] = -c * u[n] +
                    // u[n-2] + c * y[n-2]. With c = 0.5 a single 1 at the input gives -0.5, 0,
                    // 0.75, 0, 0.375 and so on.
                    const float y = -c[k] * u + older[k];
                    // The shift must come after y has read older and before newer is overwritten,
                    // otherwise the delay would no longer be two samples.
                    older[k] = newer[k];
                    newer[k] = u + c[k] * y;
                    u = y;
                }
                outputs[chain] = u;
            }
            // The first chain comes out one sample late and the second without delay. The held
            // value survives the end of a block, and the very first output is 0.
            signal.out[i] = delayed;
            delayed = outputs[0];
            other[i] = outputs[1];
        }
    });
}
BENCHMARK (BM_HilbertPlainLoop);

//==================================================================================================
// Delays: 300 samples; the gliding delay sweeps between 100 and 300 samples.
void BM_Delay (benchmark::State& state)
{
    Signal signal;
    icstdsp::Delay delay (1000, static_cast<float> (rate), 0.0f);
    delay.SetType (300);
    // 100 blocks are 51200 samples, a little over a second at this rate.
    for (int i = 0; i < 100; ++i)   // let the change to 300 samples finish
        delay.Update (signal.fresh(), signal.out.data(), blockSize);
    timeCalls (state, signal.out.data(), blockSize, [&] { delay.Update (signal.fresh(), signal.out.data(), blockSize); });
}
BENCHMARK (BM_Delay);

void BM_JuceDelayLineNone (benchmark::State& state)
{
    Signal signal;
    // The constructor argument is the longest delay in samples, so the 300 set below must not
    // exceed it.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> delay (1000);
    delay.prepare (monoSpec);
    delay.setDelay (300.0f);
    timeCalls (state, signal.out.data(), blockSize, [&]
    {
        const float* in = signal.fresh();
        for (std::size_t i = 0; i < static_cast<std::size_t> (blockSize); ++i)
        {
            // Each push is matched by one pop, which keeps the write and read positions in step.
            // Pushing first means that a delay of 0 would return the sample just written.
            delay.pushSample (0, in[i]);
            signal.out[i] = delay.popSample (0);
        }
    });
}
BENCHMARK (BM_JuceDelayLineNone);

float glideTarget (std::int64_t iteration)
{
    // Even calls aim at 100 samples and odd calls at 300, so from the second call on each block
    // sweeps the full 200 samples, up and down in turn.
    return (iteration & 1) != 0 ? 300.0f : 100.0f;
}

void BM_VarDelay (benchmark::State& state)
{
    Signal signal;
    icstdsp::VarDelay delay (1000.0f);
    std::int64_t calls = 0;
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.out.data(), blockSize, [&]
    {
        // The counter is advanced once per block inside the lambda, so the first call aims at 100.
        delay.Update (signal.fresh(), signal.out.data(), blockSize, 1.0f / blockSize, glideTarget (calls++));
    });
}
BENCHMARK (BM_VarDelay);

void BM_JuceDelayLineThiranGliding (benchmark::State& state)
{
    Signal signal;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> delay (1000);
    delay.prepare (monoSpec);
    float current = 100.0f;
    std::int64_t calls = 0;
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.out.data(), blockSize, [&]
    {
        // The step is worked out from the position actually reached, so an error could not build
        // up over blocks. The first call has a step of 0, and the next (300 - 100) / 512 =
        // 0.390625, which float holds exactly.
        const float step = (glideTarget (calls++) - current) / blockSize;
        const float* in = signal.fresh();
        for (std::size_t i = 0; i < static_cast<std::size_t> (blockSize); ++i)
        {
            current += step;
            // Setting the delay for every sample recomputes the interpolation coefficient each
            // time, and this is part of the cost of gliding.
            delay.setDelay (current);
            delay.pushSample (0, in[i]);
            signal.out[i] = delay.popSample (0);
        }
    });
}
BENCHMARK (BM_JuceDelayLineThiranGliding);

//==================================================================================================
// Envelope: both sustaining, applied to the signal (JUCE in place on a copy, the unit's values
// multiplying the source into the block).
void BM_Envelope (benchmark::State& state)
{
    Signal signal;
    icstdsp::Envelope envelope (static_cast<float> (rate), 48.0f, 4);
    envelope.SetParam (2, 0.7f, 1);
    envelope.SetParam (0, 0.5f, 1);
    envelope.Preset (0);
    envelope.Event (0);
    std::vector<float> values (blockSize);
    // 200 blocks are about 2.1 seconds of signal, run before the timing so that the early stages
    // are not measured.
    for (int i = 0; i < 200; ++i)
        envelope.Update (values.data(), blockSize, 0.0f, 1.0f);
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&]
    {
        envelope.Update (values.data(), blockSize, 0.0f, 1.0f);
        // Reads the untouched source and writes to the block, so the gain does not compound over
        // calls and no refill is needed.
        for (int i = 0; i < blockSize; ++i)
            signal.block[static_cast<std::size_t> (i)] = signal.source[static_cast<std::size_t> (i)] * values[static_cast<std::size_t> (i)];
    });
}
BENCHMARK (BM_Envelope);

void BM_JuceAdsr (benchmark::State& state)
{
    Signal signal;
    juce::ADSR adsr;
    adsr.setSampleRate (rate);
    // Attack, decay, sustain level and release, with times in seconds. Attack and decay last 51 ms
    // together, about 5 blocks, so the 200 blocks below end well inside the sustain stage.
    adsr.setParameters ({ 0.001f, 0.05f, 0.7f, 0.2f });
    adsr.noteOn();
    juce::AudioBuffer<float> buffer (1, blockSize);
    for (int i = 0; i < 200; ++i)
        adsr.applyEnvelopeToBuffer (buffer, 0, blockSize);
    timeCalls (state, buffer.getReadPointer (0), blockSize, [&]
    {
        // The envelope multiplies in place, so without this copy the signal would shrink by 0.7 on
        // every call and be down to about 3 % after ten.
        buffer.copyFrom (0, 0, signal.source.data(), blockSize);
        adsr.applyEnvelopeToBuffer (buffer, 0, blockSize);
    });
}
BENCHMARK (BM_JuceAdsr);

//==================================================================================================
// Plate reverb: one input, both outputs, per sample; JUCE's reverb with the input on both channels.
void BM_PlateReverb (benchmark::State& state)
{
    Signal signal;
    // A plain pointer with no owner object: it has to be released by DattorroVerb_delete, and only
    // after timeCalls has returned, because the lambda uses it.
    DattorroVerb* verb = DattorroVerb_create (rate);
    std::vector<float> right (blockSize);
    timeCalls (state, signal.out.data(), blockSize, [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // One input sample goes in first, then both outputs for that sample are read. Storing
            // the right one too keeps the work equal to a stereo result.
            DattorroVerb_process (verb, signal.source[static_cast<std::size_t> (i)]);
            signal.out[static_cast<std::size_t> (i)] = static_cast<float> (DattorroVerb_getLeft (verb));
            right[static_cast<std::size_t> (i)] = static_cast<float> (DattorroVerb_getRight (verb));
        }
    });
    DattorroVerb_delete (verb);
}
BENCHMARK (BM_PlateReverb);

void BM_JuceReverb (benchmark::State& state)
{
    Signal signal;
    juce::Reverb reverb;
    reverb.setSampleRate (rate);
    std::vector<float> right (blockSize);
    juce::ScopedNoDenormals noDenormals;
    timeCalls (state, signal.block.data(), blockSize, [&]
    {
        float* left = signal.fresh();
        // processStereo overwrites both channels, so the right one needs a refill as well.
        // Otherwise it would feed its own last output back in.
        std::copy (signal.source.begin(), signal.source.end(), right.begin());
        reverb.processStereo (left, right.data(), blockSize);
    });
}
BENCHMARK (BM_JuceReverb);

} // namespace
