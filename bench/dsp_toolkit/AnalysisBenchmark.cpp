// The analysis routines against their references in the same run: FFTW (fftw3f, FFTW_MEASURE plans
// made before timing) for the spectrum and the autocorrelation, plain loops for the partial
// synthesis and the adaptive filter. Items are samples (frames: their length).

#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

using icstdsp::AudioAnalysis;
using icstdsp::BlkDsp;

// The seed selects the sequence, so two signals of one benchmark stay unrelated when their seeds
// differ.
std::vector<float> benchNoise (int n, unsigned seed)
{
    std::mt19937 generator (seed);   // fixed seed: runs compare like with like
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> x (static_cast<std::size_t> (n));
    for (auto& v : x)
        v = distribution (generator);
    return x;
}

void countSamples (benchmark::State& state, int perCall)
{
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * perCall);
}

// A prepared Hann window with its companions.
struct Window
{
    // The tables hold n + 1 points for a frame of n samples. hann has to fill w before prespec,
    // which receives it together with the companion tables.
    explicit Window (int n) : w (static_cast<std::size_t> (n + 1)), dw (w.size()), tw (w.size()), c (4)
    {
        BlkDsp::hann (w.data(), n + 1);
        AudioAnalysis::prespec (w.data(), dw.data(), tw.data(), c.data(), n);
    }
    // Members are initialised in this order, and dw and tw take their length from w, so w must
    // stay first.
    std::vector<float> w, dw, tw, c;
};

//==================================================================================================
// spec against window multiply + r2c + magnitudes (once, or three times for the reassigned form)

void specToolkit (benchmark::State& state, bool reassign)
{
    const int n = static_cast<int> (state.range (0));
    const Window window (n);
    auto frame = benchNoise (n, 1);
    std::vector<float> x (frame), fr (static_cast<std::size_t> (n)), tm (fr), work (fr), mag (static_cast<std::size_t> (n / 2));
    auto w = window;
    for (auto _ : state)
    {
        // Restores the input so that each call starts from the same samples, whatever the previous
        // one left in x. The copy is inside the measured time.
        std::memcpy (x.data(), frame.data(), sizeof (float) * frame.size());
        // Without reassignment fr and tm go in as null, which is the plain magnitude case.
        AudioAnalysis::spec (x.data(), reassign ? fr.data() : nullptr, mag.data(), reassign ? tm.data() : nullptr, n,
                             w.w.data(), w.dw.data(), w.tw.data(), work.data(), w.c.data());
        benchmark::DoNotOptimize (mag.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, n);
}

// transforms picks how many of the three windows are applied, in the order w, dw, tw. It must not
// exceed 3, the length of the windows array.
void specFftw (benchmark::State& state, int transforms)
{
    const int n = static_cast<int> (state.range (0));
    const Window window (n);
    auto frame = benchNoise (n, 1);
    auto* in = fftwf_alloc_real (static_cast<std::size_t> (n));
    auto* out = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
    const auto plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_MEASURE);
    std::vector<float> mag (static_cast<std::size_t> (n / 2 + 1));
    const float* windows[3] = { window.w.data(), window.dw.data(), window.tw.data() };
    for (auto _ : state)
    {
        for (int t = 0; t < transforms; ++t)
        {
            // Writes the whole input again on each pass, so it does not matter that planning
            // overwrote it. The window's extra last point is not used.
            for (int i = 0; i < n; ++i)
                in[i] = frame[static_cast<std::size_t> (i)] * windows[t][i];
            fftwf_execute (plan);
            // Includes the bin at n / 2, so a frame of 1024 gives 513 magnitudes.
            for (int k = 0; k <= n / 2; ++k)
                mag[static_cast<std::size_t> (k)] = std::sqrt (out[k][0] * out[k][0] + out[k][1] * out[k][1]);
            benchmark::DoNotOptimize (mag.data());
        }
        benchmark::ClobberMemory();
    }
    // Counts the frame once however many transforms ran, which keeps the rate comparable with
    // specToolkit.
    countSamples (state, n);
    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}

void BM_AnalysisSpecMagnitudes (benchmark::State& state) { specToolkit (state, false); }
void BM_FftwSpecMagnitudes (benchmark::State& state) { specFftw (state, 1); }
void BM_AnalysisSpecReassigned (benchmark::State& state) { specToolkit (state, true); }
void BM_FftwSpecThreeTransforms (benchmark::State& state) { specFftw (state, 3); }
BENCHMARK (BM_AnalysisSpecMagnitudes)->Arg (1024)->Arg (4096);
BENCHMARK (BM_FftwSpecMagnitudes)->Arg (1024)->Arg (4096);
BENCHMARK (BM_AnalysisSpecReassigned)->Arg (1024)->Arg (4096);
BENCHMARK (BM_FftwSpecThreeTransforms)->Arg (1024)->Arg (4096);

//==================================================================================================
// fundamental against an FFTW autocorrelation (r2c of the zero-padded frame, power, c2r)

constexpr int pitchFrame = 2048;

// A unit sine with a period of 93.4 samples, deliberately not a whole number, under noise of a
// fifth of its amplitude. The frame holds about 21.9 periods.
std::vector<float> pitchSignal()
{
    auto x = benchNoise (pitchFrame, 2);
    for (int i = 0; i < pitchFrame; ++i)
        x[static_cast<std::size_t> (i)] = 0.2f * x[static_cast<std::size_t> (i)]
                                          + static_cast<float> (std::sin (6.283185307179586 * i / 93.4));
    return x;
}

void BM_AnalysisFundamental (benchmark::State& state)
{
    auto x = pitchSignal();
    const int rule = static_cast<int> (state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (AudioAnalysis::fundamental (x.data(), pitchFrame, rule));
    countSamples (state, pitchFrame);
}
BENCHMARK (BM_AnalysisFundamental)->Arg (0)->Arg (3);

void BM_FftwAutocorrelation (benchmark::State& state)
{
    const auto x = pitchSignal();
    // Twice the frame, so that the zeros keep the circular correlation from wrapping: lags below
    // 2048 come out as in a linear autocorrelation.
    constexpr int size = 2 * pitchFrame;
    auto* real = fftwf_alloc_real (size);
    auto* spectrum = fftwf_alloc_complex (size / 2 + 1);
    const auto forward = fftwf_plan_dft_r2c_1d (size, real, spectrum, FFTW_MEASURE);
    const auto backward = fftwf_plan_dft_c2r_1d (size, spectrum, real, FFTW_MEASURE);
    for (auto _ : state)
    {
        // The inverse transform below leaves its result in real, so both the frame and its zero
        // half have to be written again on each pass.
        std::memcpy (real, x.data(), sizeof (float) * pitchFrame);
        std::memset (real + pitchFrame, 0, sizeof (float) * pitchFrame);
        fftwf_execute (forward);
        // Replaces each bin by its squared magnitude with no imaginary part; the inverse transform
        // of that power spectrum is the autocorrelation.
        for (int k = 0; k <= size / 2; ++k)
        {
            spectrum[k][0] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
            spectrum[k][1] = 0.0f;
        }
        // FFTW does not normalise, so the values come out 4096 times too large. That factor is the
        // same for all lags and leaves the position of a peak unchanged.
        fftwf_execute (backward);
        benchmark::DoNotOptimize (real);
        benchmark::ClobberMemory();
    }
    // Counts the 2048 real samples, not the padded 4096, to match BM_AnalysisFundamental.
    countSamples (state, pitchFrame);
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (backward);
    fftwf_free (real);
    fftwf_free (spectrum);
}
BENCHMARK (BM_FftwAutocorrelation);

//==================================================================================================
// mqsyn: 100 partials over 512 samples, against a loop calling std::cos per sample and partial

constexpr int partials = 100, synthLength = 512;

void BM_AnalysisMqsynCubic (benchmark::State& state)
{
    std::vector<float> y (synthLength, 0.0f);
    for (auto _ : state)
    {
        // Partial p glides from 0.001 (p + 1) to 0.00102 (p + 1) cycles per sample, so the last
        // one runs from 0.1 to 0.102, while its amplitude rises from 0.01 to 0.011. The plain loop
        // uses the same figures.
        for (int p = 0; p < partials; ++p)
            AudioAnalysis::mqsyn (y.data(), synthLength, 0.001f * static_cast<float> (p + 1), 0.00102f * static_cast<float> (p + 1), 0.01f, 0.011f,
                                  0.1f * static_cast<float> (p), -0.05f * static_cast<float> (p));
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    // One item is one sample of one partial, so an iteration counts 51200.
    countSamples (state, partials * synthLength);
}
BENCHMARK (BM_AnalysisMqsynCubic);

void BM_PlainCosineSynthesis (benchmark::State& state)
{
    std::vector<float> y (synthLength, 0.0f);
    for (auto _ : state)
    {
        for (int p = 0; p < partials; ++p)
        {
            // The same cubic phase, evaluated directly, with std::cos per sample.
            const double f0 = 0.001 * (p + 1), f1 = 0.00102 * (p + 1), p0 = 0.1 * p;
            // The slope of alpha * k * k is 2 * alpha * k, which at k = 512 has added 2 pi (f1 -
            // f0) to the starting frequency. Hence the factor is pi and not 2 pi. beta bends this
            // by less than 0.001 radians per sample at the end.
            const double alpha = (f1 - f0) * 3.141592653589793 / synthLength, beta = 1e-9;
            // Linear amplitude: 0.01 at k = 0, and one step short of 0.011 at the last sample.
            const double step = (0.011 - 0.01) / synthLength;
            for (int k = 0; k < synthLength; ++k)
            {
                const double phase = p0 + 6.283185307179586 * f0 * k + alpha * k * k + beta * k * k * k;
                y[static_cast<std::size_t> (k)] += static_cast<float> ((0.01 + step * k) * std::cos (phase));
            }
        }
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, partials * synthLength);
}
BENCHMARK (BM_PlainCosineSynthesis);

//==================================================================================================
// nlms against a plain scalar loop of the same steps over the concatenated window

constexpr int nlmsBlock = 256;

void BM_AnalysisNlms (benchmark::State& state)
{
    const int N = static_cast<int> (state.range (0));
    auto x = benchNoise (nlmsBlock, 3), d = benchNoise (nlmsBlock, 4);
    // N + 1 weights work on N samples of history plus the current one, so h is one shorter than w.
    // Both live outside the loop and are handed to each call again.
    std::vector<float> w (static_cast<std::size_t> (N + 1), 0.0f), h (static_cast<std::size_t> (N), 0.0f), e (nlmsBlock);
    for (auto _ : state)
    {
        AudioAnalysis::nlms (e.data(), x.data(), d.data(), w.data(), h.data(), nlmsBlock, N, 0.01f);
        benchmark::DoNotOptimize (e.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, nlmsBlock);
}
BENCHMARK (BM_AnalysisNlms)->Arg (32)->Arg (256);

void BM_PlainNlms (benchmark::State& state)
{
    const int N = static_cast<int> (state.range (0));
    auto x = benchNoise (nlmsBlock, 3), d = benchNoise (nlmsBlock, 4);
    std::vector<float> w (static_cast<std::size_t> (N + 1), 0.0f), h (static_cast<std::size_t> (N), 0.0f), e (nlmsBlock);
    // History and new block lie end to end, so the window of output j is simply z[j] to z[j + N]
    // with no wrapping. For N = 32 there are 288 entries and the last window is z[255] to z[287].
    std::vector<float> z (static_cast<std::size_t> (N + nlmsBlock));
    for (auto _ : state)
    {
        std::memcpy (z.data(), h.data(), sizeof (float) * h.size());
        std::memcpy (z.data() + N, x.data(), sizeof (float) * x.size());
        // Starts just above zero so that the division below stays defined for silent input. Kept
        // in double because the sum is updated by adding and subtracting for the whole block,
        // where float rounding would build up faster.
        double energy = 1e-30;
        // Sums the history once; from here on the energy is adjusted by one sample in and one out
        // per output instead of being summed anew.
        for (int k = 0; k < N; ++k)
            energy += static_cast<double> (h[static_cast<std::size_t> (k)]) * h[static_cast<std::size_t> (k)];
        for (int j = 0; j < nlmsBlock; ++j)
        {
            // The error is the target minus the filter output, taken with the weights as they
            // stood before this sample's update.
            float err = d[static_cast<std::size_t> (j)];
            for (int m = 0; m <= N; ++m)
                err -= w[static_cast<std::size_t> (m)] * z[static_cast<std::size_t> (j + m)];
            e[static_cast<std::size_t> (j)] = err;
            // The newest sample joins before the step size is computed, so the energy covers the
            // same N + 1 samples as the weights.
            energy += static_cast<double> (z[static_cast<std::size_t> (j + N)]) * z[static_cast<std::size_t> (j + N)];
            // Dividing by the window's energy makes the step independent of the input level; 0.01
            // is the rate also passed to nlms.
            const float g = err * 0.01f / static_cast<float> (energy);
            for (int m = 0; m <= N; ++m)
                w[static_cast<std::size_t> (m)] += g * z[static_cast<std::size_t> (j + m)];
            // The oldest sample leaves after the update, as the weights still used it. What
            // remains is the history part of the next window.
            energy -= static_cast<double> (z[static_cast<std::size_t> (j)]) * z[static_cast<std::size_t> (j)];
        }
        // Keeps the last N samples as history for the next pass: for N = 32 the final 32 of x, for
        // N = 256 the whole block.
        std::memcpy (h.data(), z.data() + nlmsBlock, sizeof (float) * h.size());
        benchmark::DoNotOptimize (e.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, nlmsBlock);
}
// The same two lengths as for nlms, so the results can be compared pair by pair.
BENCHMARK (BM_PlainNlms)->Arg (32)->Arg (256);

} // namespace
