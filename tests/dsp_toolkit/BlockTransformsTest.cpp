/*
 * Checks the in-place block transforms of BlkDsp in three ways: against reference data, by running
 * each forward transform and its inverse in turn, and on small inputs whose spectrum is known in
 * closed form. The Fourier, cosine and sine transforms are tested in float and double through a
 * typed suite, Goertzel and Haar in float. Since the transforms overwrite their argument, the
 * tests keep the input or work on a copy. Error bounds scale with the size of the data, and in
 * several tests also with the transform length.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/ReferenceData.h"
#include "support/TransformReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

template <typename T>
class BlockTransforms : public testing::Test
{
};

using Precisions = testing::Types<float, double>;
// Instantiates each TYPED_TEST of this suite once per listed type; inside a test the type is
// available as TypeParam.
TYPED_TEST_SUITE (BlockTransforms, Precisions);

// Sign, scaling, packing and ordering against scipy.fft / numpy.fft (the reference file's header
// names each call; the DCT-I runs on n + 1 values, the DST's terms 1 … n sit in d[0 … n − 1]).
TYPED_TEST (BlockTransforms, MatchScipyConventions)
{
    using T = TypeParam;
    const tovren_test::ReferenceFile reference ("transforms.txt");
    struct Case
    {
        const char* input;
        const char* expected;
        // Lambdas with a T* parameter select the overload for the precision under test.
        std::function<void (T*, int)> transform;
        // This is not the array length: 16 complex points take 32 values, and the symmetric block
        // takes 17 values for n = 16.
        int size;    // the transform's n
    };
    const Case cases[] = {
        { "complex_input", "fft", [] (T* d, int n) { BlkDsp::fft (d, n); }, 16 },
        { "complex_input", "ifft", [] (T* d, int n) { BlkDsp::ifft (d, n); }, 16 },
        { "real_input", "realfft", [] (T* d, int n) { BlkDsp::realfft (d, n); }, 32 },
        { "packed_input", "realifft", [] (T* d, int n) { BlkDsp::realifft (d, n); }, 32 },
        { "sym_input", "realsymfft", [] (T* d, int n) { BlkDsp::realsymfft (d, n); }, 16 },
        { "sym_input", "realsymifft", [] (T* d, int n) { BlkDsp::realsymifft (d, n); }, 16 },
        { "real_input", "dct", [] (T* d, int n) { BlkDsp::dct (d, n); }, 32 },
        { "real_input", "idct", [] (T* d, int n) { BlkDsp::idct (d, n); }, 32 },
        { "real_input", "dst", [] (T* d, int n) { BlkDsp::dst (d, n); }, 32 },
        { "real_input", "idst", [] (T* d, int n) { BlkDsp::idst (d, n); }, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto data = tovren_test::convertTo<T> (reference.get (c.input));
        const auto& expected = reference.get (c.expected);
        // Checked before the transform, since it runs in place and the comparison afterwards pairs
        // the elements one to one.
        ASSERT_EQ (data.size(), expected.size());
        c.transform (data.data(), c.size);
        EXPECT_LE (tovren_test::distance (data, expected), 8.0L * tovren_test::epsilonOf<T>() * tovren_test::norm2 (expected));
    }
}

TYPED_TEST (BlockTransforms, EveryPairRoundTrips)
{
    using T = TypeParam;
    struct Pair
    {
        const char* name;
        int valuesPerN;    // 2 for complex points
        int extra;         // 1 for the symmetric block's n + 1 values
        void (*forward) (T*, int);
        void (*inverse) (T*, int);
    };
    // Naming the overloaded functions without a cast works because the member's pointer type, T*
    // with int, picks the matching overload.
    const Pair pairs[] = {
        { "fft", 2, 0, BlkDsp::fft, BlkDsp::ifft },
        { "realfft", 1, 0, BlkDsp::realfft, BlkDsp::realifft },
        { "realsymfft", 1, 1, BlkDsp::realsymfft, BlkDsp::realsymifft },
        { "dct", 1, 0, BlkDsp::dct, BlkDsp::idct },
        { "dst", 1, 0, BlkDsp::dst, BlkDsp::idst },
    };
    for (const auto& pair : pairs)
        for (int n = 2; n <= 1024; n *= 2)
        {
            SCOPED_TRACE (testing::Message() << pair.name << ", n = " << n);
            // The number of values for n = 8 is 16 for fft, 9 for realsymfft and 8 for the others.
            const auto size = static_cast<std::size_t> (pair.valuesPerN * n + pair.extra);
            const auto input = tovren_test::convertTo<T> (tovren_test::randomValues (size, 31u + static_cast<unsigned> (n)));
            auto data = input;
            pair.forward (data.data(), n);
            pair.inverse (data.data(), n);
            // Rounding errors build up per stage, so the bound grows with log2 (n) + 1: a factor
            // of 8 at n = 2 and of 44 at n = 1024.
            EXPECT_LE (tovren_test::distance (data, input),
                       4.0L * tovren_test::epsilonOf<T>() * (tovren_test::log2Of (n) + 1) * tovren_test::norm2 (input));
        }
}

TYPED_TEST (BlockTransforms, EdgeCasesOfTheConventions)
{
    using T = TypeParam;
    const int n = 16;
    const long double tolerance = 16 * tovren_test::epsilonOf<T>() * n;
    auto filled = [] (int size, auto value)
    {
        std::vector<T> v (static_cast<std::size_t> (size));
        for (int j = 0; j < size; ++j)
            v[j] = static_cast<T> (value (j));
        return v;
    };
    // Elements that are not listed must be zero within the tolerance, so leakage into other bins
    // fails the test as well as a wrong peak.
    auto expectOnly = [tolerance] (const std::vector<T>& data, std::vector<std::pair<int, double>> nonZero)
    {
        for (std::size_t i = 0; i < data.size(); ++i)
        {
            double expected = 0.0;
            for (const auto& [index, value] : nonZero)
                if (index == static_cast<int> (i))
                    expected = value;
            EXPECT_NEAR (data[i], expected, tolerance) << "element " << i;
        }
    };

    // A transform of one point is the identity, so the comparison can be exact.
    std::vector<T> point { T (0.25), T (-3) };
    BlkDsp::fft (point.data(), 1);
    EXPECT_EQ (point, (std::vector<T> { T (0.25), T (-3) }));

    // Index 2 is the real part of point 1, so this is a unit impulse delayed by one sample. Its
    // spectrum turns with a negative exponent: at k = 4 of 16 the real part is 0 and the imaginary
    // part -1, which fixes the sign convention.
    auto impulse = filled (2 * n, [] (int j) { return j == 2 ? 1.0 : 0.0; });
    BlkDsp::fft (impulse.data(), n);
    for (int k = 0; k < n; ++k)
    {
        EXPECT_NEAR (impulse[2 * k], std::cos (2 * M_PI * k / n), tolerance);
        EXPECT_NEAR (impulse[2 * k + 1], -std::sin (2 * M_PI * k / n), tolerance);
    }

    struct Case
    {
        const char* name;
        std::vector<T> input;
        void (*transform) (T*, int);
        std::vector<std::pair<int, double>> nonZero;
    };
    // These cases pin down the packed layout of realfft: element 0 holds the constant term,
    // element 1 the real term at n / 2, and elements 2k and 2k + 1 the real and imaginary parts of
    // bin k. One cosine period gives 8 in element 2, one sine period -8 in element 3. For
    // realsymfft the two end values count once and the 15 inner ones twice, 2 + 30 = 32.
    const Case cases[] = {
        { "realfft of ones", filled (n, [] (int) { return 1.0; }), BlkDsp::realfft, { { 0, n } } },
        { "realfft of 1, -1, ...", filled (n, [] (int j) { return j % 2 == 0 ? 1.0 : -1.0; }), BlkDsp::realfft, { { 1, n } } },
        { "realfft of a cosine", filled (n, [] (int j) { return std::cos (2 * M_PI * j / n); }), BlkDsp::realfft, { { 2, n / 2 } } },
        { "realfft of a sine", filled (n, [] (int j) { return std::sin (2 * M_PI * j / n); }), BlkDsp::realfft, { { 3, -n / 2 } } },
        { "realsymfft of ones", filled (n + 1, [] (int) { return 1.0; }), BlkDsp::realsymfft, { { 0, 2 * n } } },
        { "dct of ones", filled (n, [] (int) { return 1.0; }), BlkDsp::dct, { { 0, n } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = c.input;
        c.transform (data.data(), n);
        expectOnly (data, c.nonZero);
    }

    // An impulse at the first sample reads off the first basis column. Term k is stored at k - 1,
    // so the last element holds term 16, which is sin (pi / 2) = 1.
    auto sineImpulse = filled (n, [] (int j) { return j == 0 ? 1.0 : 0.0; });
    BlkDsp::dst (sineImpulse.data(), n);
    for (int k = 1; k <= n; ++k)
        EXPECT_NEAR (sineImpulse[k - 1], std::sin (M_PI * k / (2 * n)), tolerance) << "term " << k;
}

// Goertzel against realfft's bins for powers of two, and against the direct sum for lengths that
// are not (the first n mod 4 samples take the single-step path).
TEST (BlockTransformsGoertzel, EqualsTheDftBin)
{
    for (const int n : { 2, 8, 64, 1024 })
    {
        const auto input = tovren_test::convertTo<float> (tovren_test::randomValues (static_cast<std::size_t> (n), 41u));
        auto spectrum = input;
        BlkDsp::realfft (spectrum.data(), n);
        auto block = input;
        const float tolerance = 1e-5f * static_cast<float> (tovren_test::norm2 (input)) * std::sqrt (static_cast<float> (n));
        for (int k = 0; k <= n / 2; ++k)
        {
            SCOPED_TRACE (testing::Message() << "n = " << n << ", k = " << k);
            // The terms at 0 and n / 2 are real and sit in the first two elements. They have to be
            // singled out before indexing with 2k, because for k = n / 2 that index would be n,
            // one past the end.
            const float re = k == 0 ? spectrum[0] : k == n / 2 ? spectrum[1] : spectrum[2 * k];
            const float im = k == 0 || k == n / 2 ? 0.0f : spectrum[2 * k + 1];
            // Bins repeat with period n, so k + n must give the same value as k.
            for (const int bin : { k, k + n })
            {
                const auto value = BlkDsp::goertzel (block.data(), n, bin);
                EXPECT_NEAR (value.re, re, tolerance);
                EXPECT_NEAR (value.im, im, tolerance);
            }
        }
        // Goertzel takes a non-const pointer but must leave the samples as they were; the loop
        // above also relies on this when it reuses the block.
        EXPECT_EQ (block, input);
    }

    for (const int n : { 1, 5, 7, 13 })
    {
        auto block = tovren_test::convertTo<float> (tovren_test::randomValues (static_cast<std::size_t> (n), 43u));
        for (int k = 0; k < n; ++k)
        {
            // The direct sum is done in double, so its own rounding is negligible beside the
            // tolerance of 1e-5.
            std::complex<double> sum = 0;
            for (int j = 0; j < n; ++j)
                sum += static_cast<double> (block[j]) * std::polar (1.0, -2 * M_PI * j * k / n);
            const auto value = BlkDsp::goertzel (block.data(), n, k);
            EXPECT_NEAR (value.re, sum.real(), 1e-5) << "n = " << n << ", k = " << k;
            EXPECT_NEAR (value.im, sum.imag(), 1e-5) << "n = " << n << ", k = " << k;
        }
    }
}

TEST (BlockTransformsHaar, TwoValuesAndLayout)
{
    // Each Haar step turns a pair (a, b) into (a + b) * s and (a - b) * s. With s the root of one
    // half the step is orthonormal, and 3, 1 becomes 4s, 2s.
    const float s = std::sqrt (0.5f);
    std::vector<float> pair { 3.0f, 1.0f };
    BlkDsp::hwt (pair.data(), 2);
    EXPECT_EQ (pair, (std::vector<float> { 4.0f * s, 2.0f * s }));

    struct Case
    {
        std::vector<float> input, expected;
    };
    // For eight values the result holds the overall sum term in element 0, the coarsest detail in
    // 1, the middle level in 2 and 3, and the finest details in 4 to 7. In the middle case the
    // pair sums are 2s and -2s, and their scaled difference is 4 * s * s = 2. Eight twos pass
    // three levels and give 16 * s * s * s, about 5.66.
    const Case cases[] = {
        { { 1, -1, 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 2 * s, 0, 0, 0 } },     // finest detail, first pair
        { { 0, 0, 0, 0, 0, 0, 1, -1 }, { 0, 0, 0, 0, 0, 0, 0, 2 * s } },     // finest detail, last pair
        { { 1, 1, -1, -1, 0, 0, 0, 0 }, { 0, 0, 2, 0, 0, 0, 0, 0 } },        // middle level
        { { 1, 1, 1, 1, -1, -1, -1, -1 }, { 0, 8 * s * s * s, 0, 0, 0, 0, 0, 0 } },  // coarsest detail
        { { 2, 2, 2, 2, 2, 2, 2, 2 }, { 2 * std::sqrt (8.0f), 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto data = c.input;
        BlkDsp::hwt (data.data(), 8);
        for (std::size_t i = 0; i < data.size(); ++i)
            EXPECT_NEAR (data[i], c.expected[i], 1e-6f) << "element " << i;
    }
}

TEST (BlockTransformsHaar, KeepsEnergyAndInverts)
{
    for (int n = 2; n <= 1024; n *= 2)
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        const auto input = tovren_test::convertTo<float> (tovren_test::randomValues (static_cast<std::size_t> (n), 51u));
        auto data = input;
        BlkDsp::hwt (data.data(), n);
        const long double energy = tovren_test::norm2 (input);
        // An orthonormal transform keeps the energy. The allowance grows with the number of
        // levels, 10 for n = 1024, as each level adds its own rounding.
        EXPECT_NEAR (static_cast<double> (tovren_test::norm2 (data)), static_cast<double> (energy), 1e-6 * tovren_test::log2Of (n) * energy);
        BlkDsp::ihwt (data.data(), n);
        EXPECT_LE (tovren_test::distance (data, input), 1e-6L * tovren_test::log2Of (n) * energy);
    }
}

} // namespace
