/*
 * Checks in-place Fourier, cosine and sine transforms against their mathematical definitions,
 * evaluated in long double. A typical test makes random input, works out the expected array first,
 * lets the kernel overwrite a copy, and bounds the 2-norm of the error by a small multiple of
 * epsilon times log2(n). Small sizes are also pinned to values that can be worked by hand. Further
 * tests compare the AVX and portable copies bit by bit, float against double, and forward against
 * backward. The last group reaches below the public transforms to the fixed-size kernels and the
 * bit-reversal permutations, whose output order depends on the same index reversal.
 */
#include "dsp_toolkit/blkdsp/TransformKernels.h"
#include "dsp_toolkit/blkdsp/TransformKernelsEntry.h"

#include "support/TransformReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using tovren_test::LongComplex;
using tovren_test::longPi;

// Holds no state: it exists so that each typed test below is instantiated once for float and once
// for double, with the element type arriving as TypeParam.
template <typename T>
class TransformKernels : public testing::Test
{
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE (TransformKernels, Precisions);

// Radix-2 recursion in long double: the reference for lengths where a direct sum costs too much.
void longDoubleFft (std::vector<LongComplex>& values, int sign)
{
    const std::size_t n = values.size();
    // Ends the recursion: the transform of a single value is the value itself. The halving only
    // reaches this point correctly when the length is a power of two, because an odd length would
    // drop its last element in the split below.
    if (n < 2)
        return;
    // The halves are copied out because the results are written back into values, which would
    // otherwise overwrite samples not yet read.
    std::vector<LongComplex> even (n / 2), odd (n / 2);
    for (std::size_t j = 0; j < n / 2; ++j)
    {
        even[j] = values[2 * j];
        odd[j] = values[2 * j + 1];
    }
    longDoubleFft (even, sign);
    longDoubleFft (odd, sign);
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        // The angle is computed afresh for each k instead of being stepped by multiplication, so
        // no rounding error builds up along the block.
        const long double angle = sign * 2.0L * longPi * static_cast<long double> (k) / static_cast<long double> (n);
        const auto turned = LongComplex (std::cos (angle), std::sin (angle)) * odd[k];
        values[k] = even[k] + turned;
        // Moving k on by n/2 adds half a turn to the angle, which flips the sign of the factor.
        // One product therefore serves both outputs, k and k + n/2.
        values[k + n / 2] = even[k] - turned;
    }
}

// Returns the expected spectrum as complex values, taking the cheap route only where it is needed.
// The size counts reals, so the limit of 4096 means 2048 complex points; a direct sum at 65536
// reals would need 32768 squared, about a thousand million, complex products for each sign and
// precision.
template <typename T>
std::vector<LongComplex> referenceDft (const std::vector<T>& interleaved, int sign)
{
    if (interleaved.size() <= 4096)
        return tovren_test::directDft (interleaved, sign);
    std::vector<LongComplex> values (interleaved.size() / 2);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = LongComplex (interleaved[2 * k], interleaved[2 * k + 1]);
    longDoubleFft (values, sign);
    return values;
}

// Accuracy claim: ‖X̂ − X‖₂ ≤ ½·ε·log2(n)·‖X‖₂, with ‖X‖₂ = √(n/2)·‖x‖₂. Direct sums up to 4096
// reals (unrolled sizes, the stage path and both leaf sizes); a long-double radix-2 recursion above
// (deeper climbs of the leaf tree).
TYPED_TEST (TransformKernels, CdftMatchesTheDefinitionWithinALogarithmicBound)
{
    using T = TypeParam;
    for (int n = 4; n <= 65536; n *= 2)
        for (const int isgn : { 1, -1 })
        {
            SCOPED_TRACE (testing::Message() << "n = " << n << ", isgn = " << isgn);
            auto data = tovren_test::convertTo<T> (tovren_test::randomValues (static_cast<std::size_t> (n), 100u + static_cast<unsigned> (n)));
            // Must be computed before cdft runs, since the kernel replaces data with its result.
            // The sign is the sign of the exponent: isgn = 1 uses e^(+2πi·jk/N).
            const auto expected = tovren_test::interleave (referenceDft (data, isgn >= 0 ? 1 : -1));
            icstdsp::cdft (n, isgn, data.data());
            // The bound is relative to the size of the spectrum, so it does not depend on the
            // scale of the input. For n = 1024, log2 is 10 and the permitted relative error is 5
            // epsilon.
            const long double bound = 0.5L * tovren_test::epsilonOf<T>() * tovren_test::log2Of (n) * tovren_test::norm2 (expected);
            EXPECT_LE (tovren_test::distance (data, expected), bound);
        }
}

// The exported kernels run the AVX copy where the processor has it; it must give the portable
// copy's results bit for bit, on every path (unrolled sizes, stages, both leaf sizes, the tree).
TYPED_TEST (TransformKernels, AvxCopyIsBitIdenticalToThePortableOne)
{
    using T = TypeParam;
    // The test calls the AVX copy by its own namespace, past any choice made by the exported
    // functions, so the processor has to be asked first; running AVX instructions without support
    // would end the whole test program.
    if (! icstdsp::transformKernelsUseAvx())
        GTEST_SKIP() << "no AVX on this processor";
    using Routine = void (*) (int, int, T*);
    struct Pair
    {
        const char* name;
        Routine portable, avx;
    };
    // The last two transforms take no sign, so captureless lambdas, which convert to plain
    // function pointers, drop the argument to fit the common signature. For them the two isgn
    // passes repeat the same work.
    const Pair pairs[] = {
        { "cdft", icstdsp::kernels_portable::cdft, icstdsp::kernels_avx::cdft },
        { "rdft", icstdsp::kernels_portable::rdft, icstdsp::kernels_avx::rdft },
        { "ddct", icstdsp::kernels_portable::ddct, icstdsp::kernels_avx::ddct },
        { "ddst", icstdsp::kernels_portable::ddst, icstdsp::kernels_avx::ddst },
        { "dfct", [] (int n, int, T* a) { icstdsp::kernels_portable::dfct (n, a); }, [] (int n, int, T* a) { icstdsp::kernels_avx::dfct (n, a); } },
        { "dfst", [] (int n, int, T* a) { icstdsp::kernels_portable::dfst (n, a); }, [] (int n, int, T* a) { icstdsp::kernels_avx::dfst (n, a); } },
    };
    for (const auto& pair : pairs)
        for (int n = 2; n <= 16384; n *= 2)
            for (const int isgn : { 1, -1 })
            {
                SCOPED_TRACE (testing::Message() << pair.name << ", n = " << n << ", isgn = " << isgn);
                // One value more than n is allocated because dfct works on n + 1 elements. For the
                // other routines the extra element is a guard: if just one copy changed it, the
                // comparison below would fail.
                auto portable = tovren_test::convertTo<T> (tovren_test::randomValues (static_cast<std::size_t> (n + 1), 61u));
                auto avx = portable;
                pair.portable (n, isgn, portable.data());
                pair.avx (n, isgn, avx.data());
                // Comparing bytes is stricter than comparing values: 0.0 and -0.0 count as
                // different here, while == would accept them as equal.
                EXPECT_EQ (std::memcmp (portable.data(), avx.data(), portable.size() * sizeof (T)), 0);
            }
}

// Uses sizes whose results can be worked out by hand, so that a wrong sign or element order shows
// up directly instead of as a large norm.
TEST (TransformKernelsSmallCases, CdftOfTheSmallestSizesFollowsTheSignConvention)
{
    std::vector<double> one { 3.0, -2.0 };
    icstdsp::cdft (2, 1, one.data());
    // Two reals are one complex point, and a transform of one point must leave it unchanged.
    EXPECT_EQ (one, (std::vector<double> { 3.0, -2.0 }));

    for (const int isgn : { 1, -1 })
    {
        std::vector<double> two { 1.0, 2.0, 3.0, 5.0 };
        icstdsp::cdft (4, isgn, two.data());
        // Two points give the sum and the difference: (1+2i) + (3+5i) = 4+7i and (1+2i) - (3+5i) =
        // -2-3i. The only factor involved is -1, so both signs of the exponent agree and the
        // comparison can be exact.
        EXPECT_EQ (two, (std::vector<double> { 4.0, 7.0, -2.0, -3.0 }));
    }

    struct Case
    {
        int isgn;
        std::vector<double> input, expected;
    };
    // A single 1 at index j turns output k into e^(±2πi·jk/4). With j = 0 every output is 1; with
    // j = 1 the outputs walk round the unit circle, and the direction shows the sign convention.
    const Case cases[] = {
        { 1, { 1, 0, 0, 0, 0, 0, 0, 0 }, { 1, 0, 1, 0, 1, 0, 1, 0 } },
        { 1, { 0, 0, 1, 0, 0, 0, 0, 0 }, { 1, 0, 0, 1, -1, 0, 0, -1 } },   // 1, i, −1, −i
        { -1, { 0, 0, 1, 0, 0, 0, 0, 0 }, { 1, 0, 0, -1, -1, 0, 0, 1 } },  // 1, −i, −1, i
    };
    for (const auto& c : cases)
    {
        auto data = c.input;
        icstdsp::cdft (8, c.isgn, data.data());
        for (std::size_t i = 0; i < data.size(); ++i)
            EXPECT_NEAR (data[i], c.expected[i], 1e-15) << "isgn " << c.isgn << ", element " << i;
    }
}

// Forward: the packed spectrum R_k = Σ a_j cos(2πjk/n), I_k = +Σ a_j sin(2πjk/n). Backward: the
// definition's sum over a random packed spectrum.
TYPED_TEST (TransformKernels, RdftPacksTheSpectrumWithAPositiveSine)
{
    using T = TypeParam;
    for (int n = 2; n <= 2048; n *= 2)
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        // One table of n roots supplies the cosine as the real part and the sine as the imaginary
        // part. The lookup reduces j·k modulo n because the angle repeats each full turn: for n =
        // 8, j = 3 and k = 5 give 15, which is entry 7.
        const auto roots = tovren_test::unitRoots (static_cast<std::size_t> (n), 1);
        const auto input = tovren_test::convertTo<T> (tovren_test::randomValues (static_cast<std::size_t> (n), 7u + static_cast<unsigned> (n)));
        const auto at = [&] (int j, int k) { return roots[static_cast<std::size_t> ((static_cast<long> (j) * k) % n)]; };

        // For real input the terms at k = 0 and k = n/2 have no imaginary part. The slot that
        // would hold I_0 is therefore free, and packed[1] carries R_(n/2) instead, which lets the
        // whole spectrum fit in n values.
        std::vector<long double> packed (static_cast<std::size_t> (n), 0.0L);
        for (int j = 0; j < n; ++j)
        {
            packed[0] += input[j];
            packed[1] += input[j] * at (j, n / 2).real();
            for (int k = 1; k < n / 2; ++k)
            {
                packed[2 * k] += input[j] * at (j, k).real();
                packed[2 * k + 1] += input[j] * at (j, k).imag();
            }
        }
        auto forward = input;
        icstdsp::rdft (n, 1, forward.data());
        const long double scale = std::max (1, tovren_test::log2Of (n)) * tovren_test::epsilonOf<T>();
        EXPECT_LE (tovren_test::distance (forward, packed), scale * tovren_test::norm2 (packed));

        // The same random array is now read as a packed spectrum. Starting from it, not from the
        // forward result, keeps the two directions independent, so an error shared by both cannot
        // cancel out.
        std::vector<long double> samples (static_cast<std::size_t> (n), 0.0L);
        for (int k = 0; k < n; ++k)
        {
            // The terms at 0 and n/2 occur once in the full spectrum, while the others stand for a
            // conjugate pair. The transform computes half the full sum, so these two get weight
            // one half and the rest get weight one. For n = 2 the loop below is empty and only
            // this line contributes.
            long double sum = 0.5L * (input[0] + input[1] * at (k, n / 2).real());
            for (int j = 1; j < n / 2; ++j)
                sum += input[2 * j] * at (j, k).real() + input[2 * j + 1] * at (j, k).imag();
            samples[k] = sum;
        }
        auto backward = input;
        icstdsp::rdft (n, -1, backward.data());
        EXPECT_LE (tovren_test::distance (backward, samples), scale * tovren_test::norm2 (samples));
    }
}

TEST (TransformKernelsSmallCases, RdftEdgeCases)
{
    // Forward gives 3 + 1 = 4 and 3 - 1 = 2. Backward then returns the input without further
    // scaling, because the round-trip factor 2/n is 1 at this size.
    std::vector<double> pair { 3.0, 1.0 };
    icstdsp::rdft (2, 1, pair.data());
    EXPECT_EQ (pair, (std::vector<double> { 4.0, 2.0 }));
    icstdsp::rdft (2, -1, pair.data());
    EXPECT_EQ (pair, (std::vector<double> { 3.0, 1.0 }));   // ½(R0 + R1), ½(R0 − R1)

    for (const int n : { 8, 64, 1024 })
    {
        // One full period of a sine puts all its energy into I_1, stored at index 2·1 + 1 = 3. Its
        // value is the sum of sin² over the period, n/2, so 32 for n = 64.
        std::vector<double> sine (static_cast<std::size_t> (n));
        for (int j = 0; j < n; ++j)
            sine[j] = std::sin (2.0 * M_PI * j / n);
        icstdsp::rdft (n, 1, sine.data());
        EXPECT_NEAR (sine[3], n / 2.0, 1e-12 * n) << n;   // I_1 = +n/2: the positive sine
        // Clears the one expected peak so that the loop can require all the remaining slots to be
        // zero within the tolerance.
        sine[3] = 0.0;
        for (const auto value : sine)
            EXPECT_NEAR (value, 0.0, 1e-12 * n) << n;
    }
}

TYPED_TEST (TransformKernels, RoundTripsRestoreTheInput)
{
    using T = TypeParam;
    // Stepping by four from 2 visits 2, 8, 32 and so on, ending at 32768.
    for (int n = 2; n <= 65536; n *= 4)
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        const auto input = tovren_test::convertTo<T> (tovren_test::randomValues (static_cast<std::size_t> (n), 3u));
        const long double bound = 4.0L * tovren_test::epsilonOf<T>() * tovren_test::log2Of (n) * tovren_test::norm2 (input);

        auto complexData = input;
        icstdsp::cdft (n, -1, complexData.data());
        icstdsp::cdft (n, 1, complexData.data());
        // Neither direction normalises. The n reals are n/2 complex points, so the pair of
        // transforms multiplies the data by n/2: for n = 8 the result is four times the input and
        // the factor is 0.25. As n is a power of two, 2/n is exact and the scaling itself adds no
        // rounding in the normal range.
        for (auto& value : complexData)
            value *= T (2) / T (n);
        EXPECT_LE (tovren_test::distance (complexData, input), bound);

        auto realData = input;
        icstdsp::rdft (n, 1, realData.data());
        icstdsp::rdft (n, -1, realData.data());
        // The same factor applies here because the backward real transform gives half weight to
        // its two end terms; with full weight there the data would not come back.
        for (auto& value : realData)
            value *= T (2) / T (n);
        EXPECT_LE (tovren_test::distance (realData, input), bound);
    }
}

TEST (TransformKernelsPrecisions, FloatOverloadsAgreeWithDouble)
{
    for (const int n : { 32, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        const auto input = tovren_test::randomValues (static_cast<std::size_t> (n), 11u);
        using Kernel = std::function<void (double*)>;
        using KernelF = std::function<void (float*)>;
        // Each pair runs the same transform through both overloads; the pointer type in the
        // lambda's parameter is what selects the precision.
        const std::pair<Kernel, KernelF> kernels[] = {
            { [n] (double* a) { icstdsp::cdft (n, 1, a); }, [n] (float* a) { icstdsp::cdft (n, 1, a); } },
            { [n] (double* a) { icstdsp::cdft (n, -1, a); }, [n] (float* a) { icstdsp::cdft (n, -1, a); } },
            { [n] (double* a) { icstdsp::rdft (n, 1, a); }, [n] (float* a) { icstdsp::rdft (n, 1, a); } },
            { [n] (double* a) { icstdsp::rdft (n, -1, a); }, [n] (float* a) { icstdsp::rdft (n, -1, a); } },
            { [n] (double* a) { icstdsp::ddct (n, -1, a); }, [n] (float* a) { icstdsp::ddct (n, -1, a); } },
            { [n] (double* a) { icstdsp::ddst (n, 1, a); }, [n] (float* a) { icstdsp::ddst (n, 1, a); } },
        };
        for (const auto& [inDouble, inFloat] : kernels)
        {
            auto d = input;
            auto f = tovren_test::convertTo<float> (input);
            inDouble (d.data());
            inFloat (f.data());
            // The bound uses the epsilon of float, since the double result is far more accurate
            // and acts as the reference. It also has to absorb the rounding of the input to float.
            // For n = 4096 it allows 2·12 = 24 epsilon, relative to the norm of the double result.
            const long double bound = 2.0L * tovren_test::epsilonOf<float>() * tovren_test::log2Of (n) * tovren_test::norm2 (d);
            EXPECT_LE (tovren_test::distance (f, d), bound);
        }
    }
}

// Mirrors the lowest bits of value: bit b moves to bits - 1 - b, and higher bits are dropped. With
// three bits, 1 (001) becomes 4 (100) and 3 (011) becomes 6 (110). Applying it twice gives the
// value back, so it serves as both source and destination index in the tests below.
int reversedBits (int value, int bits)
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
        reversed |= ((value >> b) & 1) << (bits - 1 - b);
    return reversed;
}

// The fixed kernels leave in position p the result of index bitrev(p): X_r = Σ c_k·e^{2πi·kr/N} for
// an ordinary block, Y_r = Σ c_k·e^{iπ·k(2r + 1)/N} for an odd one.
TEST (TransformKernelsInternals, FixedKernelsTransformOrdinaryAndOddBlocksInBitReversedOrder)
{
    struct Case
    {
        const char* name;
        int points;
        bool odd;
        void (*kernel) (double*);
    };
    const Case cases[] = {
        { "cftf081", 8, false, icstdsp::cftf081 },
        { "cftf082", 8, true, icstdsp::cftf082 },
        { "cftf161", 16, false, icstdsp::cftf161 },
        { "cftf162", 16, true, icstdsp::cftf162 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = tovren_test::randomValues (static_cast<std::size_t> (2 * c.points), 5u);
        // The kernel works in place, so the sum below needs this untouched copy.
        const auto input = data;
        c.kernel (data.data());
        const int bits = tovren_test::log2Of (c.points);
        for (int p = 0; p < c.points; ++p)
        {
            const int r = reversedBits (p, bits);
            LongComplex sum = 0;
            for (int k = 0; k < c.points; ++k)
            {
                // One formula covers both block types by counting in units of π/N. At position 1
                // of 8 points r is 4: the ordinary block steps by 8π/8 = π for each k, and the odd
                // block by 9π/8.
                const long double angle = longPi * k * (c.odd ? 2 * r + 1 : 2 * r) / c.points;
                sum += LongComplex (input[2 * k], input[2 * k + 1]) * LongComplex (std::cos (angle), std::sin (angle));
            }
            EXPECT_NEAR (data[2 * p], static_cast<double> (sum.real()), 1e-14) << "position " << p;
            EXPECT_NEAR (data[2 * p + 1], static_cast<double> (sum.imag()), 1e-14) << "position " << p;
        }
    }
}

TEST (TransformKernelsInternals, PermutationsMoveEachValueToItsBitReversedIndex)
{
    for (int points = 2; points <= 1024; points *= 2)
    {
        SCOPED_TRACE (testing::Message() << points << " points");
        const int bits = tovren_test::log2Of (points);
        // Each value records where it came from: pair k holds k and k + 0.5, so a real part can
        // never be mistaken for an imaginary one. The numbers are exact in double, which allows
        // exact comparisons afterwards.
        std::vector<double> plain (2 * static_cast<std::size_t> (points)), conjugated, reals;
        for (int k = 0; k < points; ++k)
        {
            plain[2 * k] = k;
            plain[2 * k + 1] = 0.5 + k;
        }
        conjugated = plain;
        reals = plain;
        // The first two routines move whole complex pairs, and the second also negates the
        // imaginary part. The third treats the same storage as 2·points separate reals, so its
        // indices have one bit more.
        icstdsp::bitrv2 (2 * points, plain.data());
        icstdsp::bitrv2conj (2 * points, conjugated.data());
        icstdsp::bitrv1 (2 * points, reals.data());
        for (int k = 0; k < points; ++k)
        {
            const int source = reversedBits (k, bits);
            EXPECT_EQ (plain[2 * k], source);
            EXPECT_EQ (plain[2 * k + 1], 0.5 + source);
            EXPECT_EQ (conjugated[2 * k], source);
            EXPECT_EQ (conjugated[2 * k + 1], -0.5 - source);
        }
        for (int i = 0; i < 2 * points; ++i)
        {
            const int source = reversedBits (i, bits + 1);
            // Recovers the starting value of element source: even elements held k, odd ones k +
            // 0.5, with k = source / 2 in integer division. For two points, {0, 0.5, 1, 1.5}
            // becomes {0, 1, 0.5, 1.5}.
            EXPECT_EQ (reals[i], source % 2 == 0 ? source / 2 : 0.5 + source / 2);
        }
    }

    // These permutations have their size built in and take only the data pointer, so the table
    // supplies the number of points the test needs to allocate.
    struct Fixed
    {
        int points;
        bool negated;
        void (*permutation) (double*);
    };
    const Fixed fixed[] = {
        { 8, false, icstdsp::bitrv208 },
        { 8, true, icstdsp::bitrv208neg },
        { 16, false, icstdsp::bitrv216 },
        { 16, true, icstdsp::bitrv216neg },
    };
    for (const auto& f : fixed)
    {
        std::vector<double> data (2 * static_cast<std::size_t> (f.points));
        for (int k = 0; k < f.points; ++k)
            data[2 * k] = data[2 * k + 1] = k;
        f.permutation (data.data());
        for (int k = 0; k < f.points; ++k)
        {
            // The negated forms deliver index -k modulo the size, which is the order an opposite
            // exponent sign would produce. The modulo keeps k = 0 at 0. For 8 points, k = 2 gives
            // position 6 (110), so the value expected there is 3 (011).
            const int position = f.negated ? (f.points - k) % f.points : k;
            EXPECT_EQ (data[2 * k], reversedBits (position, tovren_test::log2Of (f.points)))
                << f.points << (f.negated ? " negated" : "") << ", position " << k;
        }
    }
}

//==================================================================================================
// Cosine and sine transforms

// The definitions, with c(m) = cos(2πm/4n) and s(m) = sin(2πm/4n),
// type II:  C_k = Σ a_j c((2j + 1)k),  S_k = Σ a_j s((2j + 1)k), k = 1…n (S_n stored in a[0]);
// type III: C_k = Σ a_j c(j(2k + 1)),  S_k = Σ_{j=1..n} A_j s(j(2k + 1)) (A_n read from a[0]);
// type I:   C_k = Σ_{j=0..n} a_j c(2jk), S_k = Σ_{j=1..n−1} a_j s(2jk).
template <typename T>
struct CosineSineCase
{
    const char* name;
    int extra;                                    // 1 for dfct's n + 1 values
    std::function<void (int, T*)> kernel;
    // Returns the whole array as the kernel should leave it, special slots included, so the test
    // can compare complete arrays without knowing which transform it is running. The last argument
    // is a table of 4n unit roots.
    std::function<std::vector<long double> (int, const std::vector<T>&, const std::vector<LongComplex>&)> definition;
};

// Pairs each in-place kernel with a direct double loop over its definition. The loops accumulate
// in long double and differ only in index ranges, root index and the handling of slot 0.
template <typename T>
std::vector<CosineSineCase<T>> cosineSineCases()
{
    // Entry m holds c(m) as its real part and s(m) as its imaginary part, and the modulo folds
    // larger multiples back into one turn. The lambdas below capture this helper by value because
    // they outlive the function; a reference would dangle.
    auto at = [] (const std::vector<LongComplex>& roots, long m) { return roots[static_cast<std::size_t> (m % static_cast<long> (roots.size()))]; };
    return {
        { "ddct type II", 0, [] (int n, T* a) { icstdsp::ddct (n, -1, a); },
          [at] (int n, const std::vector<T>& a, const std::vector<LongComplex>& roots)
          {
              std::vector<long double> out (static_cast<std::size_t> (n), 0.0L);
              for (int k = 0; k < n; ++k)
                  for (int j = 0; j < n; ++j)
                      out[k] += a[j] * at (roots, (2L * j + 1) * k).real();
              return out;
          } },
        { "ddct type III", 0, [] (int n, T* a) { icstdsp::ddct (n, 1, a); },
          [at] (int n, const std::vector<T>& a, const std::vector<LongComplex>& roots)
          {
              std::vector<long double> out (static_cast<std::size_t> (n), 0.0L);
              for (int k = 0; k < n; ++k)
                  for (int j = 0; j < n; ++j)
                      out[k] += a[j] * at (roots, static_cast<long> (j) * (2 * k + 1)).real();
              return out;
          } },
        { "ddst type II", 0, [] (int n, T* a) { icstdsp::ddst (n, -1, a); },
          [at] (int n, const std::vector<T>& a, const std::vector<LongComplex>& roots)
          {
              std::vector<long double> out (static_cast<std::size_t> (n), 0.0L);
              // S_0 would be zero for any input, so the kernel uses slot 0 for S_n; k % n sends k
              // = n there and leaves the other outputs in place.
              for (int k = 1; k <= n; ++k)
                  for (int j = 0; j < n; ++j)
                      out[k % n] += a[j] * at (roots, (2L * j + 1) * k).imag();
              return out;
          } },
        { "ddst type III", 0, [] (int n, T* a) { icstdsp::ddst (n, 1, a); },
          [at] (int n, const std::vector<T>& a, const std::vector<LongComplex>& roots)
          {
              std::vector<long double> out (static_cast<std::size_t> (n), 0.0L);
              // The mirror of the type II layout: the term j = n is read from a[0], since a term
              // at j = 0 would contribute nothing.
              for (int k = 0; k < n; ++k)
                  for (int j = 1; j <= n; ++j)
                      out[k] += a[j % n] * at (roots, static_cast<long> (j) * (2 * k + 1)).imag();
              return out;
          } },
        { "dfct", 1, [] (int n, T* a) { icstdsp::dfct (n, a); },
          [at] (int n, const std::vector<T>& a, const std::vector<LongComplex>& roots)
          {
              std::vector<long double> out (static_cast<std::size_t> (n + 1), 0.0L);
              // Both ends are included, so this transform reads and writes n + 1 values, one more
              // than the others in the table.
              for (int k = 0; k <= n; ++k)
                  for (int j = 0; j <= n; ++j)
                      out[k] += a[j] * at (roots, 2L * j * k).real();
              return out;
          } },
        { "dfst", 0, [] (int n, T* a) { icstdsp::dfst (n, a); },
          [at] (int n, const std::vector<T>& a, const std::vector<LongComplex>& roots)
          {
              std::vector<long double> out (static_cast<std::size_t> (n), 0.0L);
              // Slot 0 takes no part in the sum but stays zero in the expected output. The kernel
              // must therefore clear a[0], which holds a random value on entry.
              for (int k = 1; k < n; ++k)
                  for (int j = 1; j < n; ++j)
                      out[k] += a[j] * at (roots, 2L * j * k).imag();
              return out;
          } },
    };
}

TYPED_TEST (TransformKernels, CosineAndSineTransformsMatchTheirDefinitions)
{
    using T = TypeParam;
    for (const auto& c : cosineSineCases<T>())
        for (int n = 2; n <= 2048; n *= 2)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", n = " << n);
            // All the definitions use angles that are multiples of 2π/4n, so one table of 4n roots
            // serves the whole list.
            const auto roots = tovren_test::unitRoots (4 * static_cast<std::size_t> (n), 1);
            const auto input = tovren_test::convertTo<T> (tovren_test::randomValues (static_cast<std::size_t> (n + c.extra), 21u + static_cast<unsigned> (n)));
            const auto expected = c.definition (n, input, roots);
            auto data = input;
            c.kernel (n, data.data());
            const long double bound = tovren_test::epsilonOf<T>() * (tovren_test::log2Of (n) + 1) * tovren_test::norm2 (expected);
            EXPECT_LE (tovren_test::distance (data, expected), bound);
        }
}

TEST (TransformKernelsSmallCases, CosineAndSineEdgeCases)
{
    // The cosine and sine of 45 degrees, the only irrational factor that appears at n = 2.
    const double s = std::sqrt (0.5);
    struct Case
    {
        const char* name;
        std::function<void (double*)> kernel;
        std::vector<double> input, expected;
    };
    // Worked from the definitions. For ddst(2, -1) on {3, 1}, S_1 = 3s + s = 4s goes to slot 1 and
    // S_2 = 3 - 1 = 2 to slot 0. For dfct(2) on {3, 1, 2} the sums are 3 + 1 + 2 = 6, 3 - 2 = 1
    // and 3 - 1 + 2 = 4.
    const Case cases[] = {
        { "ddct(2, -1)", [] (double* a) { icstdsp::ddct (2, -1, a); }, { 3, 1 }, { 4, s * 2 } },
        { "ddct(2, 1)", [] (double* a) { icstdsp::ddct (2, 1, a); }, { 3, 1 }, { 3 + s, 3 - s } },
        { "ddst(2, -1)", [] (double* a) { icstdsp::ddst (2, -1, a); }, { 3, 1 }, { 2, s * 4 } },
        { "ddst(2, 1)", [] (double* a) { icstdsp::ddst (2, 1, a); }, { 5, 2 }, { s * 2 + 5, s * 2 - 5 } },
        { "dfct(2)", [] (double* a) { icstdsp::dfct (2, a); }, { 3, 1, 2 }, { 6, 1, 4 } },
        { "dfst(2)", [] (double* a) { icstdsp::dfst (2, a); }, { 7, 4 }, { 0, 4 } },
    };
    for (const auto& c : cases)
    {
        auto data = c.input;
        c.kernel (data.data());
        for (std::size_t i = 0; i < data.size(); ++i)
            EXPECT_NEAR (data[i], c.expected[i], 1e-15) << c.name << ", element " << i;
    }
}

// ddct/ddst: a[0] halved, type III, times 2/n. dfct: two rounds of (ends halved, dfct), times 2/n.
// dfst: twice, times 2/n.
TYPED_TEST (TransformKernels, InverseRecipesRestoreTheInput)
{
    using T = TypeParam;
    for (int n = 2; n <= 2048; n *= 2)
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        const auto input = tovren_test::convertTo<T> (tovren_test::randomValues (static_cast<std::size_t> (n + 1), 9u));
        const T scale = T (2) / T (n);
        const long double bound = 4.0L * tovren_test::epsilonOf<T>() * (tovren_test::log2Of (n) + 1) * tovren_test::norm2 (input);
        // Takes its vector by value, so the scaling is applied to a copy and the caller's data
        // stays as the kernel left it.
        auto scaled = [scale] (std::vector<T> v)
        {
            for (auto& value : v)
                value *= scale;
            return v;
        };

        for (const bool sine : { false, true })
        {
            std::vector<T> data (input.begin(), input.end() - 1);
            const auto original = data;
            sine ? icstdsp::ddst (n, -1, data.data()) : icstdsp::ddct (n, -1, data.data());
            // This slot holds C_0 for the cosine and S_n for the sine, the one term the inverse
            // must count at half weight. For n = 2, {3, 1} becomes {4, 2s}, then {2, 2s}, and type
            // III returns 2 + 1 = 3 and 2 - 1 = 1.
            data[0] *= T (0.5);
            sine ? icstdsp::ddst (n, 1, data.data()) : icstdsp::ddct (n, 1, data.data());
            EXPECT_LE (tovren_test::distance (scaled (data), original), bound) << (sine ? "ddst" : "ddct");
        }

        auto cosine = input;
        // With both ends halved the transform undoes itself up to the factor n/2. For n = 2, {3,
        // 1, 2} is halved to {1.5, 1, 1} and gives {3.5, 0.5, 1.5}; the second round turns {1.75,
        // 0.5, 0.75} into {3, 1, 2}.
        for (int round = 0; round < 2; ++round)
        {
            cosine[0] *= T (0.5);
            cosine[static_cast<std::size_t> (n)] *= T (0.5);
            icstdsp::dfct (n, cosine.data());
        }
        EXPECT_LE (tovren_test::distance (scaled (cosine), input), bound) << "dfct";

        std::vector<T> sineData (input.begin(), input.end() - 1);
        // dfst ignores a[0] on input and leaves zero there, so a random first value could never be
        // restored; it has to be zero before the copy for comparison is taken.
        sineData[0] = T (0);
        const auto original = sineData;
        icstdsp::dfst (n, sineData.data());
        icstdsp::dfst (n, sineData.data());
        EXPECT_LE (tovren_test::distance (scaled (sineData), original), bound) << "dfst";
    }
}

} // namespace
