// The toolkit's transform kernels, block transforms and fast convolution against FFTW in the same run.
//
// Each benchmark times the toolkit's side in its loop. Its counters compare: on a shared machine the
// noise between two separate benchmarks swamps the difference, so before the loop both sides run in
// alternating rounds and each keeps its fastest round ("ours_ns", "reference_ns", "ratio" = ours over
// the reference: FFTW, or the bare kernel for the block transforms' wrappers).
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

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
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

// Times ours and reference in alternating rounds of about the same length and sets the counters
// from each side's fastest round.
template <typename Ours, typename Reference>
void compareInRounds (benchmark::State& state, int work, Ours&& ours, Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    const int calls = std::max (1, 200000 / std::max (1, work));
    double best[2] = { 1.0e300, 1.0e300 };
    for (int round = 0; round < 9; ++round)
        for (int side = 0; side < 2; ++side)
        {
            const auto start = Clock::now();
            for (int call = 0; call < calls; ++call)
            {
                if (side == 0)
                    ours();
                else
                    reference();
                benchmark::ClobberMemory();
            }
            const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
            best[side] = std::min (best[side], elapsed.count() / calls);
        }
    state.counters["ours_ns"] = best[0];
    state.counters["reference_ns"] = best[1];
    state.counters["ratio"] = best[0] / best[1];
}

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
    static void release (void* data) { fftw_free (data); }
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
    static void release (void* data) { fftwf_free (data); }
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

// The kernel against the FFTW plan of the same kind.
template <typename T, Kernel kernel, FftwKind kind>
void BM_VersusFftw (benchmark::State& state)
{
    const FlushDenormals flush;
    const int n = static_cast<int> (state.range (0));
    auto& plan = inPlacePlan<T> (kind, n);   // planning overwrites the buffer: fill it afterwards
    fillNoise (plan.data, static_cast<std::size_t> (n) + 2);
    // Our buffer comes from FFTW's allocator too, so both sides work on equally aligned arrays.
    const std::unique_ptr<T, void (*) (void*)> buffer (Fftw<T>::alloc (static_cast<std::size_t> (n) + 1), Fftw<T>::release);
    T* const data = buffer.get();
    fillNoise (data, static_cast<std::size_t> (n) + 1);
    compareInRounds (state, n, [&] { runKernel<T, kernel> (n, data); }, [&] { Fftw<T>::execute (plan.plan); });
    for (auto _ : state)
    {
        runKernel<T, kernel> (n, data);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }
    countReals (state, n);
}

// A block transform against the kernel it wraps.
template <typename T, Kernel wrapper, Kernel kernel>
void BM_VersusKernel (benchmark::State& state)
{
    const FlushDenormals flush;
    const int n = static_cast<int> (state.range (0));
    std::vector<T> data (static_cast<std::size_t> (n)), bare (data.size());
    fillNoise (data.data(), data.size());
    fillNoise (bare.data(), bare.size());
    compareInRounds (state, n, [&] { runKernel<T, wrapper> (n, data.data()); }, [&] { runKernel<T, kernel> (n, bare.data()); });
    for (auto _ : state)
    {
        runKernel<T, wrapper> (n, data.data());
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

#define VERSUS_FFTW(T, kernel, kind, sizes) \
    BENCHMARK_TEMPLATE (BM_VersusFftw, T, Kernel::kernel, FftwKind::kind)->Apply (sizes);

// cdft/rdft against complex DFT and r2c/c2r plans of the same length, precision and direction.
VERSUS_FFTW (double, cdftForward, complexForward, fourierSizes)
VERSUS_FFTW (double, cdftBackward, complexBackward, fourierSizes)
VERSUS_FFTW (double, rdftForward, realForward, fourierSizes)
VERSUS_FFTW (double, rdftBackward, realBackward, fourierSizes)
VERSUS_FFTW (float, cdftForward, complexForward, fourierSizes)
VERSUS_FFTW (float, cdftBackward, complexBackward, fourierSizes)
VERSUS_FFTW (float, rdftForward, realForward, fourierSizes)
VERSUS_FFTW (float, rdftBackward, realBackward, fourierSizes)

// The block transforms against their kernels (fft of n/2 points is cdft of n reals).
BENCHMARK_TEMPLATE (BM_VersusKernel, double, Kernel::fft, Kernel::cdftForward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, double, Kernel::ifft, Kernel::cdftBackward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, double, Kernel::realfft, Kernel::rdftForward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, double, Kernel::realifft, Kernel::rdftBackward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, float, Kernel::fft, Kernel::cdftForward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, float, Kernel::ifft, Kernel::cdftBackward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, float, Kernel::realfft, Kernel::rdftForward)->Apply (cosineSizes);
BENCHMARK_TEMPLATE (BM_VersusKernel, float, Kernel::realifft, Kernel::rdftBackward)->Apply (cosineSizes);

// Cosine and sine transforms against FFTW's r2r plans of the same kind and length.
VERSUS_FFTW (double, ddctTypeII, redft10, cosineSizes)
VERSUS_FFTW (double, ddctTypeIII, redft01, cosineSizes)
VERSUS_FFTW (double, ddstTypeII, rodft10, cosineSizes)
VERSUS_FFTW (double, ddstTypeIII, rodft01, cosineSizes)
VERSUS_FFTW (double, dfct, redft00, cosineSizes)
VERSUS_FFTW (double, dfst, rodft00, cosineSizes)
VERSUS_FFTW (float, ddctTypeII, redft10, cosineSizes)
VERSUS_FFTW (float, ddctTypeIII, redft01, cosineSizes)
VERSUS_FFTW (float, ddstTypeII, rodft10, cosineSizes)
VERSUS_FFTW (float, ddstTypeIII, rodft01, cosineSizes)
VERSUS_FFTW (float, dfct, redft00, cosineSizes)
VERSUS_FFTW (float, dfst, rodft00, cosineSizes)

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

// The toolkit's fast forms overwrite both arrays, so every call copies the inputs in first.
template <Product product>
class ToolkitFast
{
public:
    ToolkitFast (const std::vector<float>& xIn, const std::vector<float>& hIn)
        : x (xIn), h (hIn), n (fastLength (2 * static_cast<int> (xIn.size()))), xWork (static_cast<std::size_t> (n)), hWork (xWork.size())
    {
    }

    void operator()()
    {
        const int length = static_cast<int> (x.size());
        std::copy (x.begin(), x.end(), xWork.begin());
        if (product == Product::autoCorrelation)
        {
            icstdsp::BlkDsp::facorr (xWork.data(), length);
            return;
        }
        std::copy (h.begin(), h.end(), hWork.begin());
        if (product == Product::convolution)
            icstdsp::BlkDsp::fconv (xWork.data(), hWork.data(), length, length);
        else
            icstdsp::BlkDsp::fccorr (xWork.data(), hWork.data(), length, length);
    }

private:
    const std::vector<float>& x;
    const std::vector<float>& h;
    int n;
    std::vector<float> xWork, hWork;
};

// FFTW's form of the same: r2c of both zero-padded inputs, complex product, c2r; plans made ahead,
// once per N.
template <Product product>
class FftwFast
{
public:
    FftwFast (const std::vector<float>& xIn, const std::vector<float>& hIn)
        : x (xIn), h (hIn), n (fastLength (2 * static_cast<int> (xIn.size()))), p (plansFor (n))
    {
        std::fill (p.xIn, p.xIn + n, 0.0f);
        std::fill (p.hIn, p.hIn + n, 0.0f);
    }

    void operator()()
    {
        const float scale = 1.0f / static_cast<float> (n);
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
    }

private:
    struct Plans
    {
        float *xIn, *hIn, *out;
        fftwf_complex *xSpectrum, *hSpectrum;
        fftwf_plan xForward, hForward, backward;
    };

    static Plans& plansFor (int n)
    {
        static std::map<int, Plans> cache;
        auto found = cache.find (n);
        if (found != cache.end())
            return found->second;
        Plans plans {};
        plans.xIn = fftwf_alloc_real (static_cast<std::size_t> (n));
        plans.hIn = fftwf_alloc_real (static_cast<std::size_t> (n));
        plans.out = fftwf_alloc_real (static_cast<std::size_t> (n));
        plans.xSpectrum = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
        plans.hSpectrum = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
        plans.xForward = fftwf_plan_dft_r2c_1d (n, plans.xIn, plans.xSpectrum, FFTW_MEASURE);
        plans.hForward = fftwf_plan_dft_r2c_1d (n, plans.hIn, plans.hSpectrum, FFTW_MEASURE);
        plans.backward = fftwf_plan_dft_c2r_1d (n, plans.xSpectrum, plans.out, FFTW_MEASURE);
        return cache.emplace (n, plans).first->second;
    }

    const std::vector<float>& x;
    const std::vector<float>& h;
    int n;
    Plans& p;
};

std::pair<std::vector<float>, std::vector<float>> convolutionInputs (int length)
{
    std::vector<float> x (static_cast<std::size_t> (length)), h (x.size());
    fillNoise (x.data(), x.size());
    fillNoise (h.data(), h.size());
    std::reverse (h.begin(), h.end());   // not the same values as x
    return { x, h };
}

// x and h of the same length L; N the smallest power of two >= 2L.
template <Product product>
void BM_FastVersusFftw (benchmark::State& state)
{
    const FlushDenormals flush;
    const int length = static_cast<int> (state.range (0));
    const auto [x, h] = convolutionInputs (length);
    ToolkitFast<product> ours (x, h);
    FftwFast<product> reference (x, h);
    compareInRounds (state, 4 * length, ours, reference);
    for (auto _ : state)
    {
        ours();
        benchmark::ClobberMemory();
    }
    countReals (state, length);
}

void convolutionSizes (benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier (2)->Range (256, 32768);
}

BENCHMARK_TEMPLATE (BM_FastVersusFftw, Product::convolution)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_FastVersusFftw, Product::crossCorrelation)->Apply (convolutionSizes);
BENCHMARK_TEMPLATE (BM_FastVersusFftw, Product::autoCorrelation)->Apply (convolutionSizes);

// Where the fast convolution overtakes the direct one: conv (ours) against fconv (the reference),
// x and h of the same length L; a ratio above 1 means fconv is faster.
void BM_DirectVersusFast (benchmark::State& state)
{
    const FlushDenormals flush;
    const int length = static_cast<int> (state.range (0));
    const auto [x, h] = convolutionInputs (length);
    std::vector<float> work (static_cast<std::size_t> (2 * length - 1));
    auto direct = [&x = x, &h = h, &work, length]
    {
        std::copy (x.begin(), x.end(), work.begin());
        icstdsp::BlkDsp::conv (work.data(), const_cast<float*> (h.data()), length, length);
    };
    ToolkitFast<Product::convolution> fast (x, h);
    compareInRounds (state, length * length / 8, direct, fast);
    for (auto _ : state)
    {
        direct();
        benchmark::ClobberMemory();
    }
    countReals (state, length);
}

BENCHMARK (BM_DirectVersusFast)->RangeMultiplier (2)->Range (8, 512);

} // namespace
