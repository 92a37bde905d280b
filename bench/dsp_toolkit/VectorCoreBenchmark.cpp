// The toolkit's vector core against its references in the same run: JUCE's FloatVectorOperations,
// std::sort on (value, index) pairs, and plain loops as a user would write them. Names read
// <operation>/<implementation>/<size>; compare the rows of one operation and size.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using FVO = juce::FloatVectorOperations;

// Operands shared by the kernels. They are rebuilt from a fixed seed for each run, so
// implementations of one operation and size start from identical numbers. The kernels mostly write
// into d in place, and nothing restores it between iterations, so a later pass works on what the
// earlier ones left there.
struct Arrays
{
    explicit Arrays (int n)
        : d (static_cast<std::size_t> (n)), s (d.size()), ints (d.size())
    {
        std::mt19937 generator (1234);
        std::uniform_real_distribution<float> values (-1.0f, 1.0f);
        for (std::size_t i = 0; i < d.size(); ++i)
        {
            // All three arrays draw from one generator in turn, so adding, removing or reordering
            // a draw changes the data of every array after it.
            d[i] = values (generator);
            s[i] = (generator() & 1) != 0 ? 1.0f : -1.0f;  // products and sums stay far from denormals
            // The remainder is cast to int before the subtraction, because in unsigned arithmetic
            // a draw of 0 would wrap around instead of giving -32768. The range is -32768 to
            // 32767, which a float holds exactly.
            ints[i] = static_cast<int> (generator() % 65536) - 32768;
        }
    }
    // Members are initialised in declaration order, and s and ints take their length from
    // d.size(), so d has to stay first.
    std::vector<float> d, s;
    std::vector<int> ints;
};

using Kernel = std::function<void (Arrays&, int)>;

// Times one kernel at the size given by the benchmark argument. The call through std::function
// costs the same for each implementation, but it weighs most at the smallest size.
void runKernel (benchmark::State& state, const Kernel& kernel)
{
    const auto n = static_cast<int> (state.range (0));
    // Allocation and random filling happen before the loop and are therefore not timed.
    Arrays arrays (n);
    for (auto _ : state)
    {
        kernel (arrays, n);
        // Exposing the pointer and then clobbering memory makes the compiler treat the writes to
        // the array as observed; without this pair it could drop stores that nobody reads.
        benchmark::DoNotOptimize (arrays.d.data());
        benchmark::ClobberMemory();
    }
    // Items are array elements. For the complex kernels that means floats, so a pass over 512
    // points counts as 1024 items.
    state.SetItemsProcessed (state.iterations() * n);
}

// Registers one benchmark per implementation and gives each one all the sizes. The list may hold
// fewer than three kernels, as the reductions show, but sizes must not be empty because runKernel
// reads range (0).
void registerTriple (const std::string& name, std::vector<std::pair<const char*, Kernel>> kernels, std::vector<int> sizes)
{
    for (auto& [implementation, kernel] : kernels)
    {
        // The kernel is copied into the lambda because the benchmark runs long after this
        // function's vector is gone. The init-capture also gets round the C++17 rule that a
        // structured binding cannot be captured by name.
        auto* bench = benchmark::RegisterBenchmark ((name + "/" + implementation).c_str(),
                                                    [kernel = kernel] (benchmark::State& state) { runKernel (state, kernel); });
        for (const int size : sizes)
            bench->Arg (size);
    }
}

// Plain loops as written by hand; the compiler is free to vectorise them, as it would in a user's code.
void plainMax (float* d, const float* s, int n)
{
    // When the comparison is false the value of s is taken, which covers ties and a NaN on either
    // side.
    for (int i = 0; i < n; ++i)
        d[i] = d[i] > s[i] ? d[i] : s[i];
}

void plainMin (float* d, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = d[i] < s[i] ? d[i] : s[i];
}

// The initialiser runs during static initialisation, so the benchmarks are registered before they
// are run. The int exists only to trigger the lambda, and its value is never read.
[[maybe_unused]] const int registered = []
{
    // At four bytes per float, one array takes 256 bytes, 4 KiB or 64 KiB.
    const std::vector<int> elementSizes = { 64, 1024, 16384 };
    registerTriple ("set", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::set (a.d.data(), 0.5f, n); } },
        { "juce", [] (Arrays& a, int n) { FVO::fill (a.d.data(), 0.5f, n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] = 0.5f; } },
    }, elementSizes);
    registerTriple ("copy", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::copy (a.d.data(), a.s.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::copy (a.d.data(), a.s.data(), n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] = a.s[static_cast<std::size_t> (i)]; } },
    }, elementSizes);
    registerTriple ("add", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::add (a.d.data(), a.s.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::add (a.d.data(), a.s.data(), n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] += a.s[static_cast<std::size_t> (i)]; } },
    }, elementSizes);
    registerTriple ("sub", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::sub (a.d.data(), a.s.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::subtract (a.d.data(), a.s.data(), n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] -= a.s[static_cast<std::size_t> (i)]; } },
    }, elementSizes);
    // Since s holds only 1 and -1, multiplying flips signs but keeps the magnitudes in d, however
    // many iterations run.
    registerTriple ("mul", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::mul (a.d.data(), a.s.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::multiply (a.d.data(), a.s.data(), n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] *= a.s[static_cast<std::size_t> (i)]; } },
    }, elementSizes);
    registerTriple ("mac", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::mac (a.d.data(), a.s.data(), 0.25f, n); } },
        { "juce", [] (Arrays& a, int n) { FVO::addWithMultiply (a.d.data(), a.s.data(), 0.25f, n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] += a.s[static_cast<std::size_t> (i)] * 0.25f; } },
    }, elementSizes);
    // JUCE's version takes a destination and two sources, so d is passed twice to work in place
    // like the loop. Taking the maximum again with the same s changes nothing, so passes after the
    // first find d already settled.
    registerTriple ("max", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::max (a.d.data(), a.s.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::max (a.d.data(), a.d.data(), a.s.data(), n); } },
        { "loop", [] (Arrays& a, int n) { plainMax (a.d.data(), a.s.data(), n); } },
    }, elementSizes);
    registerTriple ("min", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::min (a.d.data(), a.s.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::min (a.d.data(), a.d.data(), a.s.data(), n); } },
        { "loop", [] (Arrays& a, int n) { plainMin (a.d.data(), a.s.data(), n); } },
    }, elementSizes);
    // The argument orders differ: the toolkit call passes 0.5 before -0.5 and after the length,
    // while JUCE's clip wants the lower bound first and the length last. In the loop 0.8 becomes
    // 0.5, and -0.8 passes the min unchanged and is raised to -0.5 by the max.
    registerTriple ("limit", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::limit (a.d.data(), n, 0.5f, -0.5f); } },
        { "juce", [] (Arrays& a, int n) { FVO::clip (a.d.data(), a.d.data(), -0.5f, 0.5f, n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] = std::max (std::min (a.d[static_cast<std::size_t> (i)], 0.5f), -0.5f); } },
    }, elementSizes);
    registerTriple ("abs", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::abs (a.d.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::abs (a.d.data(), a.d.data(), n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] = std::abs (a.d[static_cast<std::size_t> (i)]); } },
    }, elementSizes);
    // A multiplier of 1.0 reduces JUCE's fixed-point conversion to a plain int to float
    // conversion, matching the loop.
    registerTriple ("itof", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::itof (a.d.data(), a.ints.data(), n); } },
        { "juce", [] (Arrays& a, int n) { FVO::convertFixedToFloat (a.d.data(), a.ints.data(), 1.0f, n); } },
        { "loop", [] (Arrays& a, int n) { for (int i = 0; i < n; ++i) a.d[static_cast<std::size_t> (i)] = static_cast<float> (a.ints[static_cast<std::size_t> (i)]); } },
    }, elementSizes);

    // Reductions: the reference accumulates in double, the accuracy the block summation aims at.
    const std::vector<int> reductionSizes = { 1024, 65536 };
    // Reductions leave the arrays untouched, so each kernel hands its own result to DoNotOptimize;
    // the guard in runKernel covers only d and would let the computation be discarded.
    registerTriple ("sum", {
        { "toolkit", [] (Arrays& a, int n) { benchmark::DoNotOptimize (BlkDsp::sum (a.d.data(), n)); } },
        { "loop", [] (Arrays& a, int n)
          {
              double total = 0.0;
              for (int i = 0; i < n; ++i)
                  total += a.d[static_cast<std::size_t> (i)];
              benchmark::DoNotOptimize (total);
          } },
    }, reductionSizes);
    registerTriple ("dotp", {
        { "toolkit", [] (Arrays& a, int n) { benchmark::DoNotOptimize (BlkDsp::dotp (a.d.data(), a.s.data(), n)); } },
        { "loop", [] (Arrays& a, int n)
          {
              // One factor is widened before multiplying, so the product itself is formed in
              // double. Two 24-bit significands need at most 48 bits, which fits, and only the
              // additions round.
              double total = 0.0;
              for (int i = 0; i < n; ++i)
                  total += static_cast<double> (a.d[static_cast<std::size_t> (i)]) * a.s[static_cast<std::size_t> (i)];
              benchmark::DoNotOptimize (total);
          } },
    }, reductionSizes);
    registerTriple ("energy", {
        { "toolkit", [] (Arrays& a, int n) { benchmark::DoNotOptimize (BlkDsp::energy (a.d.data(), n)); } },
        { "loop", [] (Arrays& a, int n)
          {
              double total = 0.0;
              for (int i = 0; i < n; ++i)
                  total += static_cast<double> (a.d[static_cast<std::size_t> (i)]) * a.d[static_cast<std::size_t> (i)];
              benchmark::DoNotOptimize (total);
          } },
    }, reductionSizes);
    // JUCE's findMaximum returns the largest value, whereas the loop tracks its position, so the
    // rows do not do quite the same work.
    registerTriple ("maxi", {
        { "toolkit", [] (Arrays& a, int n) { benchmark::DoNotOptimize (BlkDsp::maxi (a.d.data(), n)); } },
        { "juce", [] (Arrays& a, int n) { benchmark::DoNotOptimize (FVO::findMaximum (a.d.data(), n)); } },
        { "loop", [] (Arrays& a, int n)
          {
              // Starting from element 0 lets the scan begin at 1. The strict comparison keeps the
              // first of equal maxima: 0.2, 0.7, 0.7 gives 1.
              int best = 0;
              for (int i = 1; i < n; ++i)
                  if (a.d[static_cast<std::size_t> (i)] > a.d[static_cast<std::size_t> (best)])
                      best = i;
              benchmark::DoNotOptimize (best);
          } },
    }, reductionSizes);
    registerTriple ("mini", {
        { "toolkit", [] (Arrays& a, int n) { benchmark::DoNotOptimize (BlkDsp::mini (a.d.data(), n)); } },
        { "juce", [] (Arrays& a, int n) { benchmark::DoNotOptimize (FVO::findMinimum (a.d.data(), n)); } },
    }, reductionSizes);

    // Complex vectors: the size counts floats, so 1024 is 512 points.
    registerTriple ("cpxmul", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::cpxmul (a.d.data(), a.s.data(), n / 2); } },
        { "loop", [] (Arrays& a, int n)
          {
              float* z = a.d.data();
              const float* w = a.s.data();
              for (int k = 0; k < n / 2; ++k)
              {
                  // Both parts are computed before either is stored, because the product
                  // overwrites z and the imaginary part still needs the old real part. With z =
                  // (0.5, 0.25) and w = (1, -1) the result is (0.75, -0.25).
                  const float re = z[2 * k] * w[2 * k] - z[2 * k + 1] * w[2 * k + 1];
                  const float im = z[2 * k + 1] * w[2 * k] + z[2 * k] * w[2 * k + 1];
                  z[2 * k] = re;
                  z[2 * k + 1] = im;
              }
          } },
    }, { 1024 });
    registerTriple ("cpxmac", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::cpxmac (a.d.data(), a.s.data(), icstdsp::cpx { 0.25f, -0.5f }, n / 2); } },
        { "loop", [] (Arrays& a, int n)
          {
              float* z = a.d.data();
              const float* w = a.s.data();
              for (int k = 0; k < n / 2; ++k)
              {
                  // Adds w times the constant 0.25 - 0.5i. For w = (1, 1) that adds 0.75 to the
                  // real part and -0.25 to the imaginary part. No temporaries are needed, since w
                  // is a separate array and each line updates its own half of z.
                  z[2 * k] += w[2 * k] * 0.25f - w[2 * k + 1] * -0.5f;
                  z[2 * k + 1] += w[2 * k + 1] * 0.25f + w[2 * k] * -0.5f;
              }
          } },
    }, { 1024 });
    // The roles are swapped here: d is the source and s receives the magnitudes, filling only its
    // first n / 2 elements. The input thus stays the same in each pass of the loop version.
    registerTriple ("cpxmag", {
        { "toolkit", [] (Arrays& a, int n) { BlkDsp::cpxmag (a.s.data(), a.d.data(), n / 2); } },
        { "loop", [] (Arrays& a, int n)
          {
              const float* z = a.d.data();
              float* m = a.s.data();
              for (int k = 0; k < n / 2; ++k)
                  m[k] = std::sqrt (z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1]);
          } },
    }, { 1024 });
    return 0;
}();

// Sorting a million values with their positions, from fresh copies of random or ascending input.
std::vector<float> sortInput (bool ascending)
{
    std::vector<float> values (1000000);
    std::mt19937 generator (99);
    std::uniform_real_distribution<float> random (-1.0f, 1.0f);
    // Ascending input is the index itself. The largest, 999999, is below 2^24, so each float is
    // exact and no two are equal.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = ascending ? static_cast<float> (i) : random (generator);
    return values;
}

void BM_isort_toolkit (benchmark::State& state)
{
    const auto input = sortInput (state.range (0) != 0);
    std::vector<float> d (input.size());
    std::vector<int> idx (input.size());
    for (auto _ : state)
    {
        // The input is copied back inside the timed loop so that each pass sorts the original
        // order again; the copy is part of the reported time, as the rebuilding of the pairs is in
        // the std::sort version.
        std::copy (input.begin(), input.end(), d.begin());
        BlkDsp::isort (d.data(), idx.data(), static_cast<int> (d.size()));
        benchmark::DoNotOptimize (idx.data());
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (input.size()));
}
BENCHMARK (BM_isort_toolkit)->ArgName ("ascending")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_isort_stdsort (benchmark::State& state)
{
    const auto input = sortInput (state.range (0) != 0);
    std::vector<std::pair<float, int>> pairs (input.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.size(); ++i)
            pairs[i] = { input[i], static_cast<int> (i) };
        // Sorts from largest to smallest, so ascending input has to be reversed completely. Only
        // the value is compared, and std::sort is not stable, so equal values may end up with
        // their positions in either order.
        std::sort (pairs.begin(), pairs.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize (pairs.data());
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (input.size()));
}
BENCHMARK (BM_isort_stdsort)->ArgName ("ascending")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// 64 x 64 matrix product against the textbook triple loop (the same single-precision sums).
struct Matrices
{
    // Three row-major 64 x 64 matrices of 4096 floats. The fixed seed gives both benchmarks the
    // same factors, and b and c take their size from a, which must therefore be declared first.
    Matrices() : a (64 * 64), b (a.size()), c (a.size())
    {
        std::mt19937 generator (7);
        std::uniform_real_distribution<float> values (-1.0f, 1.0f);
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            a[i] = values (generator);
            b[i] = values (generator);
        }
    }
    std::vector<float> a, b, c;
};

void BM_mmulm_toolkit (benchmark::State& state)
{
    Matrices m;
    for (auto _ : state)
    {
        BlkDsp::mmulm (m.c.data(), m.a.data(), m.b.data(), 64, 64, 64);
        benchmark::DoNotOptimize (m.c.data());
    }
}
BENCHMARK (BM_mmulm_toolkit);

void BM_mmulm_loop (benchmark::State& state)
{
    Matrices m;
    for (auto _ : state)
    {
        // Element (i, j) is row i of a times column j of b. For (1, 2) the inner loop reads a[64]
        // to a[127] and b[2], b[66], b[130] and so on, then writes c[66]. Each step through b
        // skips a whole row of 64 floats, and one product takes 262144 multiply-adds.
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j)
            {
                float total = 0.0f;
                for (int k = 0; k < 64; ++k)
                    total += m.a[static_cast<std::size_t> (i * 64 + k)] * m.b[static_cast<std::size_t> (k * 64 + j)];
                m.c[static_cast<std::size_t> (i * 64 + j)] = total;
            }
        benchmark::DoNotOptimize (m.c.data());
    }
}
BENCHMARK (BM_mmulm_loop);

} // namespace
