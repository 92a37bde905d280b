/*
 * Checks a single-precision FFT against slow double-precision references and against its own
 * inverse, then checks the pooled FFT object and the aligned buffer built around it. The
 * size-parameterised tests feed seeded noise through a setup they own, once with wide kernels
 * allowed and once without. That kernel switch is shared state which outlives a test, so the
 * fixture sets it before the body creates a setup and turns it on again afterwards. Spectra come
 * either in the kernel's internal order or in canonical order; convolution works directly on the
 * internal one, and the reorder call converts between the two.
 */
#include "framework/dsp/QVXFFT.h"
#include "framework/dsp/QVXFFTBuffer.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
    using Complex = std::complex<double>;

    // A unique_ptr calls its deleter only for a non-null pointer, so a refused size, which yields
    // null, leaves nothing to destroy.
    struct SetupDeleter
    {
        void operator() (PFFFT_Setup* setup) const noexcept { pffft_destroy_setup (setup); }
    };
    using SetupPtr = std::unique_ptr<PFFFT_Setup, SetupDeleter>;

    // Counts floats, not points, so complex callers pass twice their size. The fixed seed makes a
    // failing run repeatable, and different seeds give the convolution test two unrelated signals.
    QVXAlignedFloatVector noise (size_t count, uint32_t seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
        QVXAlignedFloatVector values (count);
        for (auto& value : values)
            value = distribution (generator);
        return values;
    }

    // Plain DFT of one bin, in double precision.
    Complex dftBin (const std::vector<Complex>& x, size_t k)
    {
        const auto n = x.size();
        Complex sum {};
        for (size_t i = 0; i < n; ++i)
        {
            // Reducing k * i modulo n first keeps the angle within one turn, where cos and sin
            // lose no precision to a huge argument. With n = 16384, k = 8191 and i = 16383, the
            // product of about 134 million becomes 8193.
            const double angle = -2.0 * juce::MathConstants<double>::pi * (double) ((k * i) % n) / (double) n;
            sum += x[i] * Complex { std::cos (angle), std::sin (angle) };
        }
        return sum;
    }

    // Every bin for small sizes; for large ones a spread of bins (the DFT is O(N) per bin).
    std::vector<size_t> binsToCheck (size_t numBins)
    {
        std::vector<size_t> bins;
        // For 8192 bins the step is 134, which visits 62 bins from 0 to 8174 instead of all of
        // them.
        const size_t step = numBins <= 2048 ? 1 : numBins / 61;
        for (size_t k = 0; k < numBins; k += step)
            bins.push_back (k);
        // The stride usually misses the last bin, so it is added by hand; with a step of 1 it is
        // merely checked twice. numBins must not be 0, or the subtraction would wrap around.
        bins.push_back (numBins - 1);
        return bins;
    }

    struct SizeCase
    {
        pffft_transform_t kind;
        int size;
    };

    // GoogleTest finds this operator through the argument's namespace and prints a failing
    // parameter as "real 4096" instead of raw bytes.
    std::ostream& operator<< (std::ostream& os, const SizeCase& c)
    {
        return os << (c.kind == PFFFT_REAL ? "real " : "complex ") << c.size;
    }

    // Every size runs through both kernel builds: the AVX2 one (where the CPU has it) and the portable one.
    class QVXFFTSizes : public testing::TestWithParam<std::tuple<SizeCase, bool>>
    {
    protected:
        void SetUp() override { pffft_allow_wide_kernels (std::get<1> (GetParam())); }
        // GoogleTest still runs this after a failed ASSERT in the body, so a failure in a portable
        // run cannot leave wide kernels off for later tests.
        void TearDown() override { pffft_allow_wide_kernels (true); }

        static SizeCase sizeCase() { return std::get<0> (GetParam()); }
    };
}

// Accepted sizes: multiples of 32 (real) or 16 (complex) whose quarter factors into 2, 3 and 5, covering
// every radix and the sizes the analyser uses (4096, 8192, 16384), stack and heap work.
INSTANTIATE_TEST_SUITE_P (Accepted, QVXFFTSizes, testing::Combine (testing::Values (
    SizeCase { PFFFT_REAL, 32 }, SizeCase { PFFFT_REAL, 64 }, SizeCase { PFFFT_REAL, 96 },
    SizeCase { PFFFT_REAL, 160 }, SizeCase { PFFFT_REAL, 480 }, SizeCase { PFFFT_REAL, 960 },
    SizeCase { PFFFT_REAL, 1024 }, SizeCase { PFFFT_REAL, 2048 }, SizeCase { PFFFT_REAL, 4096 },
    SizeCase { PFFFT_REAL, 8192 }, SizeCase { PFFFT_REAL, 16384 }, SizeCase { PFFFT_REAL, 3 * 5 * 5 * 32 },
    SizeCase { PFFFT_COMPLEX, 16 }, SizeCase { PFFFT_COMPLEX, 32 }, SizeCase { PFFFT_COMPLEX, 48 },
    SizeCase { PFFFT_COMPLEX, 80 }, SizeCase { PFFFT_COMPLEX, 240 }, SizeCase { PFFFT_COMPLEX, 1024 },
    SizeCase { PFFFT_COMPLEX, 2048 }, SizeCase { PFFFT_COMPLEX, 4096 }, SizeCase { PFFFT_COMPLEX, 16384 },
    SizeCase { PFFFT_COMPLEX, 9 * 25 * 16 }), testing::Bool()));

TEST_P (QVXFFTSizes, ForwardMatchesAPlainDFT)
{
    const auto [kind, n] = sizeCase();
    SetupPtr setup { pffft_new_setup (n, kind) };
    ASSERT_NE (setup, nullptr);

    const bool isReal = kind == PFFFT_REAL;
    // A real signal of n points has n / 2 + 1 distinct bins, yet they fit in n floats because DC
    // and Nyquist have no imaginary part and share one pair.
    const size_t numFloats = isReal ? (size_t) n : 2 * (size_t) n;
    const auto input = noise (numFloats, 42);
    QVXAlignedFloatVector output (numFloats);
    pffft_transform_ordered (setup.get(), input.data(), output.data(), nullptr, PFFFT_FORWARD);

    std::vector<Complex> signal ((size_t) n);
    for (size_t i = 0; i < (size_t) n; ++i)
        signal[i] = isReal ? Complex { input[i], 0.0 } : Complex { input[2 * i], input[2 * i + 1] };

    // For n = 4096 this allows an error of about 0.008, for n = 32 only 0.000064.
    const double tolerance = 2.0e-6 * n;   // float rounding grows with the size

    if (isReal)
    {
        // In canonical order float 0 is DC and float 1 is the bin at n / 2, so these two are
        // compared by their real parts alone.
        EXPECT_NEAR (output[0], dftBin (signal, 0).real(), tolerance);
        EXPECT_NEAR (output[1], dftBin (signal, (size_t) n / 2).real(), tolerance);

        for (const auto k : binsToCheck ((size_t) n / 2))
        {
            // Pair 0 holds two different bins, so reading it as one real and imaginary pair would
            // compare Nyquist with the imaginary part of DC.
            if (k == 0)
                continue;
            const auto expected = dftBin (signal, k);
            ASSERT_NEAR (output[2 * k], expected.real(), tolerance) << "bin " << k;
            ASSERT_NEAR (output[2 * k + 1], expected.imag(), tolerance) << "bin " << k;
        }
    }
    else
    {
        for (const auto k : binsToCheck ((size_t) n))
        {
            const auto expected = dftBin (signal, k);
            ASSERT_NEAR (output[2 * k], expected.real(), tolerance) << "bin " << k;
            ASSERT_NEAR (output[2 * k + 1], expected.imag(), tolerance) << "bin " << k;
        }
    }
}

TEST_P (QVXFFTSizes, ForwardThenBackwardReturnsNTimesTheSignalInPlaceAndOutOfPlace)
{
    const auto [kind, n] = sizeCase();
    SetupPtr setup { pffft_new_setup (n, kind) };
    ASSERT_NE (setup, nullptr);

    const size_t numFloats = kind == PFFFT_REAL ? (size_t) n : 2 * (size_t) n;
    const auto input = noise (numFloats, 7);
    QVXAlignedFloatVector work (numFloats);

    for (const bool inPlace : { true, false })
        for (const bool withWork : { true, false })
            for (const bool ordered : { true, false })
            {
                SCOPED_TRACE (testing::Message() << "in place " << inPlace << ", work " << withWork << ", ordered " << ordered);
                // A fresh copy is needed for each combination, because the in-place branch
                // overwrites it.
                auto data = input;
                QVXAlignedFloatVector spectrum (numFloats), result (numFloats);
                // One function serves both directions, since the backward pass has to read the
                // same bin order that the forward pass wrote.
                auto* transform = ordered ? pffft_transform_ordered : pffft_transform;
                float* workPointer = withWork ? work.data() : nullptr;

                if (inPlace)
                {
                    transform (setup.get(), data.data(), data.data(), workPointer, PFFFT_FORWARD);
                    transform (setup.get(), data.data(), data.data(), workPointer, PFFFT_BACKWARD);
                    result = data;
                }
                else
                {
                    transform (setup.get(), data.data(), spectrum.data(), workPointer, PFFFT_FORWARD);
                    transform (setup.get(), spectrum.data(), result.data(), workPointer, PFFFT_BACKWARD);
                    EXPECT_EQ (data, input);   // the input is left alone
                }

                // Neither direction divides by n, so a round trip scales the signal by n. The
                // tolerance scales with it: for n = 1024 a sample of 1 returns as 1024, give or
                // take about 0.01.
                for (size_t i = 0; i < numFloats; ++i)
                    ASSERT_NEAR (result[i], input[i] * (float) n, 1.0e-5f * (float) n) << "sample " << i;
            }
}

TEST_P (QVXFFTSizes, InternalOrderReordersToCanonicalAndBack)
{
    const auto [kind, n] = sizeCase();
    SetupPtr setup { pffft_new_setup (n, kind) };
    ASSERT_NE (setup, nullptr);

    const size_t numFloats = kind == PFFFT_REAL ? (size_t) n : 2 * (size_t) n;
    const auto input = noise (numFloats, 3);
    QVXAlignedFloatVector internal (numFloats), canonical (numFloats), reordered (numFloats), back (numFloats);

    pffft_transform (setup.get(), input.data(), internal.data(), nullptr, PFFFT_FORWARD);
    pffft_transform_ordered (setup.get(), input.data(), canonical.data(), nullptr, PFFFT_FORWARD);
    // PFFFT_FORWARD turns internal order into canonical order and PFFFT_BACKWARD undoes it; input
    // and output are separate buffers here.
    pffft_zreorder (setup.get(), internal.data(), reordered.data(), PFFFT_FORWARD);
    pffft_zreorder (setup.get(), reordered.data(), back.data(), PFFFT_BACKWARD);

    // Exact equality is intended: reordering only moves floats, so the ordered transform must
    // match the plain one plus a reorder bit for bit.
    EXPECT_EQ (reordered, canonical);
    EXPECT_EQ (back, internal);

    // Real spectra keep DC and Nyquist in the first float of the first and second vector.
    if (kind == PFFFT_REAL)
    {
        EXPECT_EQ (internal[0], canonical[0]);
        // A vector is four floats wide, so the second one starts at index 4. This holds for both
        // kernel builds, as the test runs with each.
        EXPECT_EQ (internal[4], canonical[1]);
    }
}

TEST_P (QVXFFTSizes, ConvolveAccumulateGivesCircularConvolution)
{
    const auto [kind, n] = sizeCase();
    SetupPtr setup { pffft_new_setup (n, kind) };
    ASSERT_NE (setup, nullptr);

    const bool isReal = kind == PFFFT_REAL;
    const size_t numFloats = isReal ? (size_t) n : 2 * (size_t) n;
    const auto a = noise (numFloats, 11), b = noise (numFloats, 12);
    // product has to start at zero because the convolution adds to what is already there.
    QVXAlignedFloatVector spectrumA (numFloats), spectrumB (numFloats), product (numFloats, 0.0f), result (numFloats);

    pffft_transform (setup.get(), a.data(), spectrumA.data(), nullptr, PFFFT_FORWARD);
    pffft_transform (setup.get(), b.data(), spectrumB.data(), nullptr, PFFFT_FORWARD);
    // The factor 1 / n cancels the scaling by n that the backward transform brings. Both spectra
    // stay in internal order, so no reordering is needed before or after.
    pffft_zconvolve_accumulate (setup.get(), spectrumA.data(), spectrumB.data(), product.data(), 1.0f / (float) n);
    pffft_transform (setup.get(), product.data(), result.data(), nullptr, PFFFT_BACKWARD);

    const auto value = [&] (const QVXAlignedFloatVector& v, size_t i)
    {
        return isReal ? Complex { v[i], 0.0 } : Complex { v[2 * i], v[2 * i + 1] };
    };

    // Each expected sample costs n products, so large sizes are sampled: n = 16384 steps by 168
    // and checks 98 positions. Below 97 the division gives 0, and max keeps the loop moving.
    for (size_t i = 0; i < (size_t) n; i += std::max<size_t> (1, (size_t) n / 97))
    {
        Complex expected {};
        // Adding n before subtracting j keeps the unsigned index from wrapping below zero: i = 0
        // and j = 1 give n - 1, the circular neighbour.
        for (size_t j = 0; j < (size_t) n; ++j)
            expected += value (a, j) * value (b, (i + (size_t) n - j) % (size_t) n);

        const auto actual = value (result, i);
        ASSERT_NEAR (actual.real(), expected.real(), 1.0e-4 * n) << "sample " << i;
        ASSERT_NEAR (actual.imag(), expected.imag(), 1.0e-4 * n) << "sample " << i;
    }
}

TEST (QVXFFTCore, RefusesSizesItCannotFactorOrAlign)
{
    // 16, 48 and 100 are not multiples of 32. 224, 672 and 352 are, but they contain a 7 or an 11,
    // which no radix covers.
    for (const int n : { 0, -32, 16, 48, 100, 224, 672, 32 * 11 })
        EXPECT_EQ (pffft_new_setup (n, PFFFT_REAL), nullptr) << "real " << n;

    // 8 and 24 are not multiples of 16, while 112, 176 and 784 carry a factor of 7 or 11.
    for (const int n : { 0, 8, 24, 112, 176, 16 * 49 })
        EXPECT_EQ (pffft_new_setup (n, PFFFT_COMPLEX), nullptr) << "complex " << n;
}

TEST (QVXFFTCore, DescribesItsSetup)
{
    SetupPtr real { pffft_new_setup (4096, PFFFT_REAL) };
    ASSERT_NE (real, nullptr);
    EXPECT_EQ (pffft_setup_size (real.get()), 4096);
    // One complex vector takes eight floats, four real and four imaginary: 4096 / 8 = 512 here,
    // and 8192 / 8 = 1024 for the complex setup below.
    EXPECT_EQ (pffft_setup_ncvec (real.get()), 512);

    // Real transforms run four lanes of N / 4 points: 4096 plans 4, 4, 4, 4, 4 and 2048 plans
    // 2, 4, 4, 4, 4 (a 2 runs first).
    const auto realPlan = [] (int n)
    {
        SetupPtr setup { pffft_new_setup (n, PFFFT_REAL) };
        const int* factors = pffft_setup_factors (setup.get());
        // The factors are copied out because the setup that owns them is destroyed on return.
        return std::vector<int> (factors, factors + pffft_setup_num_factors (setup.get()));
    };
    // The radices multiply to a quarter of the size: 4^5 = 1024 for 4096 points, and 2 * 4^4 = 512
    // for 2048.
    EXPECT_EQ (realPlan (4096), (std::vector<int> { 4, 4, 4, 4, 4 }));
    EXPECT_EQ (realPlan (2048), (std::vector<int> { 2, 4, 4, 4, 4 }));

    SetupPtr complex { pffft_new_setup (4096, PFFFT_COMPLEX) };
    ASSERT_NE (complex, nullptr);
    EXPECT_EQ (pffft_setup_ncvec (complex.get()), 1024);
    // Asserted rather than expected, since the loop below reads five factors.
    ASSERT_EQ (pffft_setup_num_factors (complex.get()), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (pffft_setup_factors (complex.get())[i], 4);

    // A 2 among the radices runs first (its pass needs no twiddles).
    SetupPtr withTwo { pffft_new_setup (2048, PFFFT_COMPLEX) };
    ASSERT_NE (withTwo, nullptr);
    EXPECT_EQ (pffft_setup_factors (withTwo.get())[0], 2);
    EXPECT_EQ (pffft_simd_size(), 4);

    pffft_allow_wide_kernels (false);
    EXPECT_FALSE (pffft_wide_kernels_active());
    // Puts the shared switch back for the tests that follow. Whether wide kernels are then active
    // depends on the CPU, so it is not checked.
    pffft_allow_wide_kernels (true);
}

TEST (QVXFFTCore, UnitImpulseGivesAFlatSpectrumIncludingDCAndNyquist)
{
    SetupPtr setup { pffft_new_setup (4096, PFFFT_REAL) };
    QVXAlignedFloatVector data (4096, 0.0f);
    // With only sample 0 set, every term of the DFT sum but the first vanishes, and that one has
    // angle 0, so each bin equals 1 + 0i.
    data[0] = 1.0f;
    pffft_transform_ordered (setup.get(), data.data(), data.data(), nullptr, PFFFT_FORWARD);

    for (size_t k = 0; k < 2048; ++k)
    {
        ASSERT_FLOAT_EQ (data[2 * k], 1.0f) << k;
        ASSERT_FLOAT_EQ (data[2 * k + 1], k == 0 ? 1.0f : 0.0f) << k;   // pair 0 is (DC, Nyquist)
    }
}

TEST (QVXFFTCore, AlignedMemoryIsOn64ByteBoundaries)
{
    // 1 and 63 are smaller than one alignment unit and 100000 is no multiple of 64, so sizes that
    // need rounding are covered too.
    for (const size_t bytes : { size_t (1), size_t (63), size_t (4096), size_t (100000) })
    {
        auto* memory = pffft_aligned_malloc (bytes);
        ASSERT_NE (memory, nullptr);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (memory) % 64, 0u);
        std::memset (memory, 0xab, bytes);   // the whole block is ours (ASan checks)
        pffft_aligned_free (memory);
    }

    pffft_aligned_free (nullptr);
}

TEST (QVXFFT, ObjectsOfOneSizeShareOnePooledSetup)
{
    // A weak pointer does not keep the setup alive, so if it has not expired after the block,
    // something other than the three objects still owns it.
    std::weak_ptr<QVXFFT::QVXFFTSetup> first;
    {
        // The argument is a power of two: 12 means 4096 points and 13 means 8192.
        QVXFFT a (12), b (12), c (13);
        ASSERT_TRUE (a.isValid());
        EXPECT_EQ (a.getSize(), 4096);
        EXPECT_EQ (a.getSharedSetup(), b.getSharedSetup());
        EXPECT_NE (a.getSharedSetup(), c.getSharedSetup());
        first = a.getSharedSetup();
    }

    ASSERT_FALSE (first.expired());   // the pool keeps it after its users are gone
    QVXFFT again (12);
    EXPECT_EQ (again.getSharedSetup(), first.lock());
}

TEST (QVXFFT, RealRoundTripWorksAboveTheStackLimit)
{
    QVXFFT fft (14);
    ASSERT_TRUE (fft.isValid());
    const auto input = noise (16384, 5);
    auto data = input;
    fft.performRealForward (data.data());
    fft.performRealInverse (data.data());

    // Samples reach up to 16384 after the round trip, so 0.2 is a relative error of about
    // 0.000012.
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR (data[i], input[i] * 16384.0f, 0.2f) << i;
}

TEST (QVXFFT, RefusedOrdersGiveAnInvalidObjectThatDoesNothing)
{
    // Orders 0, 3 and 4 mean 1, 8 and 16 points, fewer than the 32 a real transform needs; 2^31
    // does not fit a signed int.
    for (const int order : { -1, 0, 3, 4, 31 })
    {
        QVXFFT fft (order);
        EXPECT_FALSE (fft.isValid()) << order;
        float data[32] {};
        data[0] = 1.0f;
        fft.performRealForward (data);
        EXPECT_EQ (data[0], 1.0f);
    }
}

TEST (QVXFFTBuffer, ChannelsStartOn64ByteBoundariesAndTheViewSharesTheStorage)
{
    // 8195 floats take 32780 bytes, 12 past a multiple of 64, so a second channel packed straight
    // after the first would be misaligned.
    QVXFFTBuffer buffer (2, 8192 + 3);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (buffer.getWritePointer (0)) % 64, 0u);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (buffer.getWritePointer (1)) % 64, 0u);
    EXPECT_EQ (buffer.getAudioBuffer().getReadPointer (1), buffer.getReadPointer (1));
    EXPECT_EQ (buffer.getAudioBuffer().getNumSamples(), 8192 + 3);

    // The very last sample is set, so clear() has to reach the odd tail beyond the last full
    // vector.
    buffer.getWritePointer (1)[8192 + 2] = 1.0f;
    buffer.clear();
    EXPECT_EQ (buffer.getReadPointer (1)[8192 + 2], 0.0f);
}
