// The toolkit's transform kernels, block transforms and fast convolution against FFTW in the same run.
//
// FFTW plans use FFTW_MEASURE and are made once per size and kind, before any timing, and kept for
// the rest of the run. Sizes count reals for the Fourier kernels and samples elsewhere. Both sides
// transform the same buffer in place over and over, so the values grow to infinity (forward) or
// shrink to zero (normalised inverses); denormals are flushed while these benchmarks run, so neither
// side pays for the slow path on the way down.

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/blkdsp/TransformKernels.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <map>
#include <xmmintrin.h>
#include <random>
#include <tuple>
#include <vector>

namespace
{

template <typename T>
void fillNoise (T* data, std::size_t count)
{
    std::mt19937 generator (1234);   // fixed seed: runs compare like with like
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<T> (distribution (generator));
}

// Flush-to-zero and denormals-are-zero for one benchmark, restored afterwards.
class FlushDenormals
{
public:
    FlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned int saved;
};

void countReals (benchmark::State& state, int reals)
{
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * reals);
}

//==================================================================================================
// FFTW in both precisions behind one interface

enum class FftwKind
{
    complexForward,    // exponent sign −
    complexBackward,
    realForward,       // r2c
    realBackward,      // c2r
    redft10,
    redft01,
    rodft10,
    rodft01,
    redft00,           // n + 1 values
    rodft00,           // n − 1 values
};

template <typename T>
struct Fftw;

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static double* alloc (std::size_t count) { return fftw_alloc_real (count); }
    static void execute (Plan plan) { fftw_execute (plan); }
    static Plan complexPlan (int points, double* data, int sign)
    {
        auto* c = reinterpret_cast<Complex*> (data);
        return fftw_plan_dft_1d (points, c, c, sign, FFTW_MEASURE);
    }
    static Plan r2c (int n, double* in, double* out) { return fftw_plan_dft_r2c_1d (n, in, reinterpret_cast<Complex*> (out), FFTW_MEASURE); }
    static Plan c2r (int n, double* in, double* out) { return fftw_plan_dft_c2r_1d (n, reinterpret_cast<Complex*> (in), out, FFTW_MEASURE); }
    static Plan r2r (int n, double* data, fftw_r2r_kind kind) { return fftw_plan_r2r_1d (n, data, data, kind, FFTW_MEASURE); }
};

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static float* alloc (std::size_t count) { return fftwf_alloc_real (count); }
    static void execute (Plan plan) { fftwf_execute (plan); }
    static Plan complexPlan (int points, float* data, int sign)
    {
        auto* c = reinterpret_cast<Complex*> (data);
        return fftwf_plan_dft_1d (points, c, c, sign, FFTW_MEASURE);
    }
    static Plan r2c (int n, float* in, float* out) { return fftwf_plan_dft_r2c_1d (n, in, reinterpret_cast<Complex*> (out), FFTW_MEASURE); }
    static Plan c2r (int n, float* in, float* out) { return fftwf_plan_dft_c2r_1d (n, reinterpret_cast<Complex*> (in), out, FFTW_MEASURE); }
    static Plan r2r (int n, float* data, fftw_r2r_kind kind) { return fftwf_plan_r2r_1d (n, data, data, kind, FFTW_MEASURE); }
};

// One in-place plan per (kind, size) with its own buffer, made on first use and kept for the run.
template <typename T>
struct InPlacePlan
{
    typename Fftw<T>::Plan plan;
    T* data;
};

template <typename T>
InPlacePlan<T>& inPlacePlan (FftwKind kind, int n)
{
    static std::map<std::pair<FftwKind, int>, InPlacePlan<T>> plans;
    const auto key = std::make_pair (kind, n);
    const auto found = plans.find (key);
    if (found != plans.end())
        return found->second;

    T* data = Fftw<T>::alloc (static_cast<std::size_t> (n) + 2);
    typename Fftw<T>::Plan plan {};
    switch (kind)
    {
        case FftwKind::complexForward: plan = Fftw<T>::complexPlan (n / 2, data, FFTW_FORWARD); break;
        case FftwKind::complexBackward: plan = Fftw<T>::complexPlan (n / 2, data, FFTW_BACKWARD); break;
        case FftwKind::realForward: plan = Fftw<T>::r2c (n, data, data); break;
        case FftwKind::realBackward: plan = Fftw<T>::c2r (n, data, data); break;
        case FftwKind::redft10: plan = Fftw<T>::r2r (n, data, FFTW_REDFT10); break;
        case FftwKind::redft01: plan = Fftw<T>::r2r (n, data, FFTW_REDFT01); break;
        case FftwKind::rodft10: plan = Fftw<T>::r2r (n, data, FFTW_RODFT10); break;
        case FftwKind::rodft01: plan = Fftw<T>::r2r (n, data, FFTW_RODFT01); break;
        case FftwKind::redft00: plan = Fftw<T>::r2r (n + 1, data, FFTW_REDFT00); break;
        case FftwKind::rodft00: plan = Fftw<T>::r2r (n - 1, data, FFTW_RODFT00); break;
    }
    return plans.emplace (key, InPlacePlan<T> { plan, data }).first->second;
}

template <typename T, FftwKind kind>
void BM_Fftw (benchmark::State& state)
{
    const FlushDenormals flush;
    const int n = static_cast<int> (state.range (0));
    auto& plan = inPlacePlan<T> (kind, n);   // planning overwrites the buffer: fill it afterwards
    fillNoise (plan.data, static_cast<std::size_t> (n) + 2);
    for (auto _ : state)
    {
        Fftw<T>::execute (plan.plan);
        benchmark::DoNotOptimize (plan.data);
        benchmark::ClobberMemory();
    }
    countReals (state, n);
}

//==================================================================================================
// The toolkit's kernels and block transforms

enum class Kernel
{
    cdftForward,    // isgn −1, as fft uses it
    cdftBackward,
    rdftForward,
    rdftBackward,
    ddctTypeII,
    ddctTypeIII,
    ddstTypeII,
    ddstTypeIII,
    dfct,
    dfst,
    fft,
    ifft,
    realfft,
    realifft,
};

template <typename T, Kernel kernel>
void runKernel (int n, T* a)
{
    switch (kernel)
    {
        case Kernel::cdftForward: icstdsp::cdft (n, -1, a); break;
        case Kernel::cdftBackward: icstdsp::cdft (n, 1, a); break;
        case Kernel::rdftForward: icstdsp::rdft (n, 1, a); break;
        case Kernel::rdftBackward: icstdsp::rdft (n, -1, a); break;
        case Kernel::ddctTypeII: icstdsp::ddct (n, -1, a); break;
        case Kernel::ddctTypeIII: icstdsp::ddct (n, 1, a); break;
        case Kernel::ddstTypeII: icstdsp::ddst (n, -1, a); break;
        case Kernel::ddstTypeIII: icstdsp::ddst (n, 1, a); break;
        case Kernel::dfct: icstdsp::dfct (n, a); break;
        case Kernel::dfst: icstdsp::dfst (n, a); break;
        case Kernel::fft: icstdsp::BlkDsp::fft (a, n / 2); break;
        case Kernel::ifft: icstdsp::BlkDsp::ifft (a, n / 2); break;
        case Kernel::realfft: icstdsp::BlkDsp::realfft (a, n); break;
        case Kernel::realifft: icstdsp::BlkDsp::realifft (a, n); break;
    }
}

template <typename T, Kernel kernel>
void BM_Toolkit (benchmark::State& state)
{
    const FlushDenormals flush;
    const int n = static_cast<int> (state.range (0));
    std::vector<T> data (static_cast<std::size_t> (n) + 1);
    fillNoise (data.data(), data.size());
    for (auto _ : state)
    {
        runKernel<T, kernel> (n, data.data());
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
    countReals (state, n);
}

void fourierSizes (benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier (2)->Range (256, 65536);
}

void cosineSizes (benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier (4)->Range (256, 65536);
}

#define TRANSFORM_PAIR(T, kernel, kind, sizes)                                                      \
    BENCHMARK_TEMPLATE (BM_Toolkit, T, Kernel::kernel)->Apply (sizes);                              \
    BENCHMARK_TEMPLATE (BM_Fftw, T, FftwKind::kind)->Apply (sizes);

// cdft/rdft against complex DFT and r2c/c2r plans of the same length, precision and direction.
TRANSFORM_PAIR (double, cdftForward, complexForward, fourierSizes)
TRANSFORM_PAIR (double, cdftBackward, complexBackward, fourierSizes)
TRANSFORM_PAIR (double, rdftForward, realForward, fourierSizes)
TRANSFORM_PAIR (double, rdftBackward, realBackward, fourierSizes)
TRANSFORM_PAIR (float, cdftForward, complexForward, fourierSizes)
TRANSFORM_PAIR (float, cdftBackward, complexBackward, fourierSizes)
TRANSFORM_PAIR (float, rdftForward, realForward, fourierSizes)
TRANSFORM_PAIR (float, rdftBackward, realBackward, fourierSizes)

// The block transforms against their kernels above (fft of n/2 points is cdft of n reals).
BENCHMARK_TEMPLATE (BM_Toolkit, double, Kernel::fft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, double, Kernel::ifft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, double, Kernel::realfft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, double, Kernel::realifft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, float, Kernel::fft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, float, Kernel::ifft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, float, Kernel::realfft)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_Toolkit, float, Kernel::realifft)->Apply (cosineSizes);

// Cosine and sine transforms against FFTW's r2r plans of the same kind and length.
TRANSFORM_PAIR (double, ddctTypeII, redft10, cosineSizes)
TRANSFORM_PAIR (double, ddctTypeIII, redft01, cosineSizes)
TRANSFORM_PAIR (double, ddstTypeII, rodft10, cosineSizes)
TRANSFORM_PAIR (double, ddstTypeIII, rodft01, cosineSizes)
TRANSFORM_PAIR (double, dfct, redft00, cosineSizes)
TRANSFORM_PAIR (double, dfst, rodft00, cosineSizes)
TRANSFORM_PAIR (float, ddctTypeII, redft10, cosineSizes)
TRANSFORM_PAIR (float, ddctTypeIII, redft01, cosineSizes)
TRANSFORM_PAIR (float, ddstTypeII, rodft10, cosineSizes)
TRANSFORM_PAIR (float, ddstTypeIII, rodft01, cosineSizes)
TRANSFORM_PAIR (float, dfct, redft00, cosineSizes)
TRANSFORM_PAIR (float, dfst, rodft00, cosineSizes)

//==================================================================================================
// Convolution and correlation: x and h of the same length L, N the smallest power of two >= 2L.

enum class Product
{
    convolution,
    crossCorrelation,
    autoCorrelation,
};

int fastLength (int needed)
{
    int n = 1;
    while (n < needed)
        n *= 2;
    return n;
}

// The toolkit's fast forms overwrite both arrays, so every pass copies the inputs in first.
template <Product product>
void BM_ToolkitFast (benchmark::State& state)
{
    const FlushDenormals flush;
    const int length = static_cast<int> (state.range (0));
    const int n = fastLength (2 * length);
    std::vector<float> x (static_cast<std::size_t> (length)), h (x.size());
    fillNoise (x.data(), x.size());
    fillNoise (h.data(), h.size());
    std::vector<float> xWork (static_cast<std::size_t> (n)), hWork (xWork.size());
    for (auto _ : state)
    {
        std::copy (x.begin(), x.end(), xWork.begin());
        if (product == Product::autoCorrelation)
        {
            icstdsp::BlkDsp::facorr (xWork.data(), length);
        }
        else
        {
            std::copy (h.begin(), h.end(), hWork.begin());
            if (product == Product::convolution)
                icstdsp::BlkDsp::fconv (xWork.data(), hWork.data(), length, length);
            else
                icstdsp::BlkDsp::fccorr (xWork.data(), hWork.data(), length, length);
        }
        benchmark::DoNotOptimize (xWork.data());
        benchmark::ClobberMemory();
    }
    countReals (state, length);
}

// FFTW's form of the same: r2c of both zero-padded inputs, complex product, c2r; plans made ahead.
template <Product product>
void BM_FftwFast (benchmark::State& state)
{
    const FlushDenormals flush;
    const int length = static_cast<int> (state.range (0));
    const int n = fastLength (2 * length);
    std::vector<float> x (static_cast<std::size_t> (length)), h (x.size());
    fillNoise (x.data(), x.size());
    fillNoise (h.data(), h.size());

    struct Plans
    {
        float *xIn, *hIn, *out;
        fftwf_complex *xSpectrum, *hSpectrum;
        fftwf_plan xForward, hForward, backward;
    };
    static std::map<int, Plans> cache;
    auto found = cache.find (n);
    if (found == cache.end())
    {
        Plans p {};
        p.xIn = fftwf_alloc_real (static_cast<std::size_t> (n));
        p.hIn = fftwf_alloc_real (static_cast<std::size_t> (n));
        p.out = fftwf_alloc_real (static_cast<std::size_t> (n));
        p.xSpectrum = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
        p.hSpectrum = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
        p.xForward = fftwf_plan_dft_r2c_1d (n, p.xIn, p.xSpectrum, FFTW_MEASURE);
        p.hForward = fftwf_plan_dft_r2c_1d (n, p.hIn, p.hSpectrum, FFTW_MEASURE);
        p.backward = fftwf_plan_dft_c2r_1d (n, p.xSpectrum, p.out, FFTW_MEASURE);
        found = cache.emplace (n, p).first;
    }
    const Plans& p = found->second;
    std::fill (p.xIn, p.xIn + n, 0.0f);
    std::fill (p.hIn, p.hIn + n, 0.0f);
    const float scale = 1.0f / static_cast<float> (n);
    for (auto _ : state)
    {
        std::copy (x.begin(), x.end(), p.xIn);
        fftwf_execute (p.xForward);
        if (product == Product::autoCorrelation)
        {
            for (int k = 0; k <= n / 2; ++k)
            {
                const float re = p.xSpectrum[k][0], im = p.xSpectrum[k][1];
                p.xSpectrum[k][0] = (re * re + im * im) * scale;
                p.xSpectrum[k][1] = 0.0f;
            }
        }
        else
        {
            std::copy (h.begin(), h.end(), p.hIn);
            fftwf_execute (p.hForward);
            const float sign = product == Product::convolution ? 1.0f : -1.0f;
            for (int k = 0; k <= n / 2; ++k)
            {
                const float xr = p.xSpectrum[k][0], xi = p.xSpectrum[k][1];
                const float hr = p.hSpectrum[k][0], hi = sign * p.hSpectrum[k][1];
                p.xSpectrum[k][0] = (xr * hr - xi * hi) * scale;
                p.xSpectrum[k][1] = (xr * hi + xi * hr) * scale;
            }
        }
        fftwf_execute (p.backward);
        benchmark::DoNotOptimize (p.out);
        benchmark::ClobberMemory();
    }
    countReals (state, length);
}

void convolutionSizes (benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier (2)->Range (256, 32768);
}

BENCHMARK_TEMPLATE (BM_ToolkitFast, Product::convolution)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_FftwFast, Product::convolution)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_ToolkitFast, Product::crossCorrelation)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_FftwFast, Product::crossCorrelation)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_ToolkitFast, Product::autoCorrelation)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_FftwFast, Product::autoCorrelation)->Apply (convolutionSizes);

// Where the fast convolution overtakes the direct one: x and h of the same length L.
void BM_DirectConvolution (benchmark::State& state)
{
    const FlushDenormals flush;
    const int length = static_cast<int> (state.range (0));
    std::vector<float> x (static_cast<std::size_t> (length)), h (x.size());
    fillNoise (x.data(), x.size());
    fillNoise (h.data(), h.size());
    std::vector<float> work (static_cast<std::size_t> (2 * length - 1));
    for (auto _ : state)
    {
        std::copy (x.begin(), x.end(), work.begin());
        icstdsp::BlkDsp::conv (work.data(), h.data(), length, length);
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }
    countReals (state, length);
}

void crossoverSizes (benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier (2)->Range (8, 512);
}

BENCHMARK (BM_DirectConvolution)->Apply (crossoverSizes);
BENCHMARK_TEMPLATE (BM_ToolkitFast, Product::convolution)->Apply (crossoverSizes);

} // namespace
