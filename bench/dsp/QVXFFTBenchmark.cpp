/*
 * Times forward transforms of noise through pffft, FFTW and the QVXFFT wrapper. Setups, plans and
 * buffers are made before the timed loop and released after it, so the figures cover the
 * transforms alone. The kernel choice is a switch outside any setup: the pffft benchmarks set it
 * first and turn the wide kernels back on at the end, which the wrapper benchmark relies on
 * because it does not set the switch itself.
 */
#include "framework/dsp/QVXFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

// The FFT against FFTW (FFTW_MEASURE plans) at the sizes the analyser uses: 4096 (44.1 / 48 kHz),
// 8192 (88.2 / 96 kHz) and 16384 (192 kHz), real and complex, in place as the analyser runs it.
// The second argument picks the kernels: 1 the AVX2 build where the CPU has it, 0 the portable SSE2 one.

namespace
{
    // count is in floats, so complex callers pass twice the transform size.
    void fillNoise (float* data, size_t count)
    {
        std::mt19937 generator (1234);   // fixed seed: runs compare like with like
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
        for (size_t i = 0; i < count; ++i)
            data[i] = distribution (generator);
    }

    // A complex point counts as one item, like a real sample, although it holds two floats.
    void setCounters (benchmark::State& state, int size)
    {
        state.SetItemsProcessed ((int64_t) state.iterations() * size);
        state.counters["transforms/s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    }
}

static void BM_QVXRealForward (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    pffft_allow_wide_kernels (state.range (1) != 0);
    auto* setup = pffft_new_setup (size, PFFFT_REAL);
    auto* data = static_cast<float*> (pffft_aligned_malloc (sizeof (float) * (size_t) size));
    // Scratch space as large as the data. Given a null pointer, pffft would take this space from
    // the stack.
    auto* work = static_cast<float*> (pffft_aligned_malloc (sizeof (float) * (size_t) size));
    fillNoise (data, (size_t) size);

    for (auto _ : state)
    {
        // The ordered variant puts the bins in their natural order, as FFTW does, so the
        // reordering is included on both sides.
        pffft_transform_ordered (setup, data, data, work, PFFFT_FORWARD);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }

    setCounters (state, size);
    // Reports the kernels in use rather than those asked for: on a CPU without AVX2 the runs with
    // argument 1 read "portable". It has to be read before the switch is reset below.
    state.SetLabel (pffft_wide_kernels_active() ? "avx2" : "portable");
    pffft_allow_wide_kernels (true);
    pffft_aligned_free (work);
    pffft_aligned_free (data);
    pffft_destroy_setup (setup);
}

static void BM_FFTWRealForward (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    // An in-place real transform writes size / 2 + 1 complex bins over its input: 4096 samples
    // give 2049 bins, which need 4098 floats.
    auto* data = fftwf_alloc_real ((size_t) size + 2);
    auto* plan = fftwf_plan_dft_r2c_1d (size, data, reinterpret_cast<fftwf_complex*> (data), FFTW_MEASURE);
    // Filled after planning, because FFTW_MEASURE runs trial transforms that overwrite the array.
    fillNoise (data, (size_t) size);

    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }

    setCounters (state, size);
    fftwf_destroy_plan (plan);
    fftwf_free (data);
}

static void BM_QVXComplexForward (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    pffft_allow_wide_kernels (state.range (1) != 0);
    auto* setup = pffft_new_setup (size, PFFFT_COMPLEX);
    auto* data = static_cast<float*> (pffft_aligned_malloc (sizeof (float) * 2 * (size_t) size));
    auto* work = static_cast<float*> (pffft_aligned_malloc (sizeof (float) * 2 * (size_t) size));
    fillNoise (data, 2 * (size_t) size);

    for (auto _ : state)
    {
        pffft_transform_ordered (setup, data, data, work, PFFFT_FORWARD);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }

    setCounters (state, size);
    state.SetLabel (pffft_wide_kernels_active() ? "avx2" : "portable");
    pffft_allow_wide_kernels (true);
    pffft_aligned_free (work);
    pffft_aligned_free (data);
    pffft_destroy_setup (setup);
}

static void BM_FFTWComplexForward (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    auto* data = fftwf_alloc_complex ((size_t) size);
    auto* plan = fftwf_plan_dft_1d (size, data, data, FFTW_FORWARD, FFTW_MEASURE);
    // As in the real case, the noise must come after the plan; here it covers real and imaginary
    // parts.
    fillNoise (reinterpret_cast<float*> (data), 2 * (size_t) size);

    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }

    setCounters (state, size);
    fftwf_destroy_plan (plan);
    fftwf_free (data);
}

// The wrapper as the analyser calls it (stack work up to 8192 points, its own buffer above).
static void BM_QVXFFTWrapperRealForward (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    QVXFFT fft (order);
    QVXAlignedFloatVector data ((size_t) fft.getSize());
    fillNoise (data.data(), data.size());

    for (auto _ : state)
    {
        fft.performRealForward (data.data());
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }

    setCounters (state, fft.getSize());
}

// Three sizes times two kernel choices make six runs. FFTW takes no kernel argument, so one FFTW
// run per size serves as reference for both.
BENCHMARK (BM_QVXRealForward)->ArgsProduct ({ { 4096, 8192, 16384 }, { 1, 0 } });
BENCHMARK (BM_FFTWRealForward)->Arg (4096)->Arg (8192)->Arg (16384);
BENCHMARK (BM_QVXComplexForward)->ArgsProduct ({ { 4096, 8192, 16384 }, { 1, 0 } });
BENCHMARK (BM_FFTWComplexForward)->Arg (4096)->Arg (8192)->Arg (16384);
// These arguments are orders, not sizes: 2 to the power of 12, 13 and 14 gives 4096, 8192 and
// 16384.
BENCHMARK (BM_QVXFFTWrapperRealForward)->Arg (12)->Arg (13)->Arg (14);

BENCHMARK_MAIN();
