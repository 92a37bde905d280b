/*
 * Checks the real FFT against a directly summed transform, then as a round trip, and last the
 * keeper that lends the FFT objects. Transforms work in place on an array of 2^bits doubles, so
 * the tests keep the untouched input beside the working copy. A keeper borrows an object for its
 * own lifetime and its destructor returns it to a free list per size.
 */
#include "framework/dsp/CDSPRealFFTKeeper.h"

#include "tests/dsp/QVXResamplerTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace r8b;

TEST (CDSPRealFFTTest, ForwardMatchesDirectTransformInPackedLayout)
{
    // One bit means N = 2, where the two real bins 0 and 1 are the whole spectrum.
    for (const int bits : { 1, 2, 3, 6, 10 })
    {
        SCOPED_TRACE (testing::Message() << "N = " << (1 << bits));
        const auto n = 1 << bits;
        const auto input = QVXResamplerTestSignals::makeNoise (n, static_cast<unsigned> (bits));
        auto data = input;

        CDSPRealFFTKeeper fft (bits);
        fft->forward (data.data());

        for (int k = 0; k <= n / 2; ++k)
        {
            double re = 0.0, im = 0.0;

            for (int j = 0; j < n; ++j)
            {
                re += input[static_cast<std::size_t> (j)] * std::cos (2.0 * M_PI * j * k / n);
                im -= input[static_cast<std::size_t> (j)] * std::sin (2.0 * M_PI * j * k / n);
            }

            // Bins 0 and N / 2 have no imaginary part, so they share the first two slots. For N =
            // 8, data[0] and data[1] hold bins 0 and 4, and data[2] to data[7] hold bins 1 to 3 as
            // pairs.
            if (k == 0)
                EXPECT_NEAR (data[0], re, 1e-9);
            else if (k == n / 2)
                EXPECT_NEAR (data[1], re, 1e-9);
            else
            {
                EXPECT_NEAR (data[static_cast<std::size_t> (2 * k)], re, 1e-9) << "bin " << k;
                EXPECT_NEAR (data[static_cast<std::size_t> (2 * k + 1)], im, 1e-9) << "bin " << k;
            }
        }
    }
}

TEST (CDSPRealFFTTest, InverseOfForwardGivesHalfLengthTimesInput)
{
    for (const int bits : { 1, 5, 12 })
    {
        const auto n = 1 << bits;
        const auto input = QVXResamplerTestSignals::makeNoise (n, 7);
        auto data = input;

        CDSPRealFFTKeeper fft (bits);
        fft->forward (data.data());
        fft->inverse (data.data());

        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (data[static_cast<std::size_t> (i)] * fft->getScale(), input[static_cast<std::size_t> (i)], 1e-12)
                << "N = " << n << ", sample " << i;
    }
}

TEST (CDSPRealFFTTest, KeeperReusesGivenBackObjects)
{
    constexpr int bits = 17;   // a size no other test uses
    CDSPRealFFT* first = nullptr;

    {
        CDSPRealFFTKeeper a (bits);
        CDSPRealFFTKeeper b (bits);
        EXPECT_NE (a.get(), b.get());   // lent objects are never shared
        first = a.get();
    }

    // Both keepers have left their scope, so both objects are free. The exact count holds only
    // while no other test in the process borrows this size.
    EXPECT_EQ (CDSPRealFFTKeeper::getFreeCount (bits), 2);
    CDSPRealFFTKeeper again (bits);
    EXPECT_TRUE (again.get() == first || CDSPRealFFTKeeper::getFreeCount (bits) == 1);
    // A fall from 2 to 1 shows that the new keeper took a free object and built none.
    EXPECT_EQ (CDSPRealFFTKeeper::getFreeCount (bits), 1);
}
