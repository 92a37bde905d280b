#include "framework/dsp/CDSPResampler24.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Converts 60 s of stereo audio with the project's resampler and, as the yardstick, with libsoxr at its
// high-quality setting (single thread, planar float, as the project converts). Quality figures are
// measured once per benchmark outside the timed loop and reported as counters:
//   snr1k / snrHigh: signal to noise-and-distortion of a 1 kHz tone and of a tone at 0.45 of the lower rate,
//                    after a least-squares fit of the tone (so any fixed delay does not count), in dB;
//   rippleDb:        peak-to-peak amplitude deviation of 41 tones from 20 Hz to 0.45 of the lower rate.

namespace
{
constexpr double seconds = 60.0;

using Converter = void (*) (double sourceRate, double destinationRate, const std::vector<const float*>& input,
                            int inputLength, const std::vector<float*>& output, int outputLength);

void convertWithProject (double sourceRate, double destinationRate, const std::vector<const float*>& input,
                         int inputLength, const std::vector<float*>& output, int outputLength)
{
    // As the in-memory sample does: one resampler per channel, the whole channel in one call.
    for (std::size_t channel = 0; channel < input.size(); ++channel)
    {
        r8b::CDSPResampler24 resampler (sourceRate, destinationRate, std::min (inputLength, 1 << 16));
        resampler.oneshot (input[channel], inputLength, output[channel], outputLength);
    }
}

void convertWithSoxr (double sourceRate, double destinationRate, const std::vector<const float*>& input,
                      int inputLength, const std::vector<float*>& output, int outputLength)
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    std::size_t done = 0, written = 0;
    soxr_oneshot (sourceRate, destinationRate, static_cast<unsigned> (input.size()),
                  input.data(), static_cast<std::size_t> (inputLength), &done,
                  const_cast<float**> (output.data()), static_cast<std::size_t> (outputLength), &written, &io, &quality, &runtime);
}

int outputLengthFor (int inputLength, double sourceRate, double destinationRate)
{
    return static_cast<int> (std::ceil (inputLength * destinationRate / sourceRate));
}

/** Fitted amplitude and signal-to-residual ratio (dB) of a tone over the middle half of a signal. */
struct ToneFit
{
    double amplitude;
    double snr;
};

ToneFit fitTone (const std::vector<float>& samples, double hz, double rate)
{
    const auto begin = samples.size() / 4, end = samples.size() * 3 / 4;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (auto i = begin; i < end; ++i)
    {
        const auto s = std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate);
        const auto c = std::cos (2.0 * M_PI * hz * static_cast<double> (i) / rate);
        ss += s * s; cc += c * c; sc += s * c;
        ys += samples[i] * s; yc += samples[i] * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, residual = 0;

    for (auto i = begin; i < end; ++i)
    {
        const auto fitted = a * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate)
                          + b * std::cos (2.0 * M_PI * hz * static_cast<double> (i) / rate);
        signal += fitted * fitted;
        residual += (samples[i] - fitted) * (samples[i] - fitted);
    }

    return { std::sqrt (a * a + b * b), 10.0 * std::log10 (signal / std::max (residual, 1e-300)) };
}

ToneFit convertTone (Converter convert, double sourceRate, double destinationRate, double hz)
{
    const int inputLength = static_cast<int> (sourceRate);   // one second
    const auto outputLength = outputLengthFor (inputLength, sourceRate, destinationRate);
    std::vector<float> input (static_cast<std::size_t> (inputLength)), output (static_cast<std::size_t> (outputLength));

    for (int i = 0; i < inputLength; ++i)
        input[static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * hz * i / sourceRate));

    convert (sourceRate, destinationRate, { input.data() }, inputLength, { output.data() }, outputLength);
    return fitTone (output, hz, destinationRate);
}

void reportQuality (benchmark::State& state, Converter convert, double sourceRate, double destinationRate)
{
    const auto top = 0.45 * std::min (sourceRate, destinationRate);
    state.counters["snr1k"] = convertTone (convert, sourceRate, destinationRate, 1000.0).snr;
    state.counters["snrHigh"] = convertTone (convert, sourceRate, destinationRate, top).snr;

    double lowest = 1e9, highest = -1e9;

    for (int i = 0; i <= 40; ++i)
    {
        const auto hz = 20.0 * std::pow (top / 20.0, i / 40.0);
        const auto gain = 20.0 * std::log10 (convertTone (convert, sourceRate, destinationRate, hz).amplitude / 0.5);
        lowest = std::min (lowest, gain);
        highest = std::max (highest, gain);
    }

    state.counters["rippleDb"] = highest - lowest;
}

void runConversion (benchmark::State& state, Converter convert)
{
    const auto sourceRate = static_cast<double> (state.range (0));
    const auto destinationRate = static_cast<double> (state.range (1));
    const auto inputLength = static_cast<int> (seconds * sourceRate);
    const auto outputLength = outputLengthFor (inputLength, sourceRate, destinationRate);

    std::vector<std::vector<float>> input (2, std::vector<float> (static_cast<std::size_t> (inputLength)));
    std::vector<std::vector<float>> output (2, std::vector<float> (static_cast<std::size_t> (outputLength)));
    unsigned seed = 1234;   // fixed: runs compare like with like

    for (auto& channel : input)
        for (auto& sample : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = 0.5f * (static_cast<float> (seed >> 8) / static_cast<float> (1u << 23) - 1.0f);
        }

    const std::vector<const float*> in { input[0].data(), input[1].data() };
    const std::vector<float*> out { output[0].data(), output[1].data() };

    for (auto _ : state)
    {
        convert (sourceRate, destinationRate, in, inputLength, out, outputLength);
        benchmark::DoNotOptimize (output[0].data());
        benchmark::ClobberMemory();
    }

    state.counters["xRealTime"] = benchmark::Counter (seconds * static_cast<double> (state.iterations()),
                                                      benchmark::Counter::kIsRate);
    reportQuality (state, convert, sourceRate, destinationRate);
}

void BM_ResampleStereo60s_Project (benchmark::State& state) { runConversion (state, &convertWithProject); }
void BM_ResampleStereo60s_SoxrHQ (benchmark::State& state) { runConversion (state, &convertWithSoxr); }
} // namespace

// 44100 -> 176400 and 192000 -> 44100 run through the steepest half-band stages as well.
BENCHMARK (BM_ResampleStereo60s_Project)->Args ({ 44100, 48000 })->Args ({ 48000, 44100 })
    ->Args ({ 44100, 176400 })->Args ({ 192000, 44100 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleStereo60s_SoxrHQ)->Args ({ 44100, 48000 })->Args ({ 48000, 44100 })
    ->Args ({ 44100, 176400 })->Args ({ 192000, 44100 })->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
