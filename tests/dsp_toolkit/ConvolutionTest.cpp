/*
 * Checks BlkDsp's direct and FFT-based convolution and correlation routines. Small hand-worked
 * vectors pin down the output layout and the treatment of padding; three reference cases from
 * convolution.txt then compare the direct and fast forms with the same expected arrays. Most
 * routines write their result over the first argument, so each call starts from a fresh copy of
 * the input, while bacorr and uacorr fill a separate buffer. Padding is filled with non-zero
 * values beforehand so that a routine relying on cleared memory would fail.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/ReferenceData.h"
#include "support/TransformReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

// Doubles from 1 until needed fits, so 5 gives 8, 4 stays 4, and 0 or 1 gives 1. The fast routines
// receive no transform length, so the buffers must match the one they derive from xn and hn.
int fastLength (int needed)
{
    int n = 1;
    while (n < needed)
        n *= 2;
    return n;
}

// actual may be longer than expected, as padded buffers are; the surplus is not compared, so a
// caller that cares must check the tail itself.
void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    // A failure here leaves only this helper, before it can read past actual; the calling test
    // carries on.
    ASSERT_GE (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "element " << i;
}

TEST (Convolution, SmallCases)
{
    // conv works in place: three samples and two taps give 3 + 2 − 1 = 4 results, hence the spare
    // element at the end of x.
    std::vector<float> x { 1, 2, 3, 0 };
    std::vector<float> h { 1, 1 };
    BlkDsp::conv (x.data(), h.data(), 3, 2);
    EXPECT_EQ (x, (std::vector<float> { 1, 3, 5, 3 }));

    std::vector<float> doubled { 1, 2, 3, 99 };
    std::vector<float> two { 2 };
    BlkDsp::conv (doubled.data(), two.data(), 3, 1);
    EXPECT_EQ (doubled, (std::vector<float> { 2, 4, 6, 99 }));   // nothing beyond x touched

    // With xn + hn = 5 the transform length is 8. The 7s left after the data would leak into the
    // result if fconv did not clear them.
    std::vector<float> fast (8, 7.0f), fastH (8, 7.0f);
    fast[0] = 1, fast[1] = 2, fast[2] = 3;
    fastH[0] = 1, fastH[1] = 1;
    BlkDsp::fconv (fast.data(), fastH.data(), 3, 2);
    expectNear (fast, { 1, 3, 5, 3, 0, 0, 0, 0 }, 1e-6f);   // N = 8, the padding cleared

    // Lag i sums c[i + j] · r[j]: 1 + 2, 2 + 3, 3 + 4, then 4 alone.
    std::vector<float> c { 1, 2, 3, 4 };
    std::vector<float> r { 1, 1 };
    BlkDsp::ccorr (c.data(), r.data(), 4, 2, 4);
    EXPECT_EQ (c, (std::vector<float> { 3, 5, 7, 4 }));       // the last lag keeps one product

    const std::vector<float> three { 1, 2, 3 };
    // The −1 fill proves that lag 3, which has no overlap in three samples, is written as 0 and
    // not skipped.
    std::vector<float> out (4, -1.0f);
    BlkDsp::bacorr (out.data(), const_cast<float*> (three.data()), 4, 3);
    EXPECT_EQ (out, (std::vector<float> { 14, 8, 3, 0 }));
    out.assign (4, -1.0f);
    // Each lag gets 3 − 2 + 1 = 2 products: 1·1 + 2·2 = 5 and 2·1 + 3·2 = 8. With four lags the
    // count drops to 0, hence the zeros further down.
    BlkDsp::uacorr (out.data(), const_cast<float*> (three.data()), 2, 3);
    EXPECT_EQ (out[0], 5.0f);
    EXPECT_EQ (out[1], 8.0f);
    BlkDsp::uacorr (out.data(), const_cast<float*> (three.data()), 4, 3);
    EXPECT_EQ (out, (std::vector<float> (4, 0.0f)));

    std::vector<float> auto8 { 1, 2, 3, 5, 5, 5, 5, 5 };
    BlkDsp::facorr (auto8.data(), 3);
    expectNear (auto8, { 14, 8, 3, 0, 0, 0, 3, 8 }, 1e-5f);

    std::vector<float> lagged { 0, 0, 1, 9 }, one { 1, 9, 9, 9 };
    BlkDsp::fccorr (lagged.data(), one.data(), 3, 1);
    expectNear (lagged, { 0, 0, 1, 0 }, 1e-6f);               // lag 2 at x[2]
}

// Direct and fast forms against numpy on random lengths; the last case has N = 1024, past the FFT's
// 512-real leaf, so it takes the recursive path.
TEST (Convolution, DirectAndFastFormsAgreeWithNumpy)
{
    const tovren_test::ReferenceFile reference ("convolution.txt");
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE (testing::Message() << "case " << c);
        const auto index = std::to_string (c);
        const auto x = reference.getFloat ("x" + index);
        const auto h = reference.getFloat ("h" + index);
        const auto convolution = reference.getFloat ("conv" + index);
        const auto correlation = reference.getFloat ("corr" + index);    // lag i − (hn − 1)
        const auto autocorrelation = reference.getFloat ("acorr" + index); // lag i − (xn − 1)
        const int xn = static_cast<int> (x.size()), hn = static_cast<int> (h.size());
        const int n = fastLength (xn + hn);
        // Float sums of products: rounding grows with the transform's depth times the inputs' size.
        const float tolerance = 8.0f * std::numeric_limits<float>::epsilon() * static_cast<float> (tovren_test::log2Of (n) + 1)
                              * static_cast<float> (tovren_test::norm2 (x) * tovren_test::norm2 (h));
        // Swaps the norm of h for that of x, since an autocorrelation multiplies x by itself.
        const float autoTolerance = tolerance * static_cast<float> (tovren_test::norm2 (x) / tovren_test::norm2 (h));

        auto direct = x;
        // Makes room for the tail that conv writes past the xn input samples.
        direct.resize (convolution.size());
        auto kernel = h;
        BlkDsp::conv (direct.data(), kernel.data(), xn, hn);
        expectNear (direct, convolution, tolerance);

        std::vector<float> fast (static_cast<std::size_t> (n), 3.0f), fastH (static_cast<std::size_t> (n), 3.0f);
        std::copy (x.begin(), x.end(), fast.begin());
        std::copy (h.begin(), h.end(), fastH.begin());
        BlkDsp::fconv (fast.data(), fastH.data(), xn, hn);
        expectNear (fast, convolution, tolerance);
        for (int i = xn + hn - 1; i < n; ++i)
            EXPECT_NEAR (fast[i], 0.0f, tolerance) << "padding " << i;

        // ccorr: lag i from x[i] on, cut at the end of x; lags past x are 0.
        const int lags = xn + 2;
        auto cross = x;
        cross.resize (static_cast<std::size_t> (lags));
        // kernel is the one already passed to conv, so this comparison also depends on conv
        // leaving h unchanged.
        BlkDsp::ccorr (cross.data(), kernel.data(), xn, hn, lags);
        for (int i = 0; i < lags; ++i)
            EXPECT_NEAR (cross[i], i < xn ? correlation[hn - 1 + i] : 0.0f, tolerance) << "ccorr lag " << i;

        // fccorr: lag k >= 0 in x[k], lag −m in x[N − m], zeros between.
        std::fill (fast.begin(), fast.end(), 3.0f);
        std::fill (fastH.begin(), fastH.end(), 3.0f);
        std::copy (x.begin(), x.end(), fast.begin());
        std::copy (h.begin(), h.end(), fastH.begin());
        BlkDsp::fccorr (fast.data(), fastH.data(), xn, hn);
        for (int i = 0; i < n; ++i)
        {
            // n marks an element that holds no lag. With xn = 3, hn = 2 and n = 8, elements 0 to 2
            // are lags 0 to 2, element 7 is lag −1, and 3 to 6 must be zero.
            const int lag = i < xn ? i : i > n - hn ? i - n : n;
            const float expected = lag == n ? 0.0f : correlation[lag + hn - 1];
            EXPECT_NEAR (fast[i], expected, tolerance) << "fccorr element " << i;
        }

        // facorr: lag k in x[k] and x[N − k]; N the smallest power of two >= 2·xn.
        const int autoLength = fastLength (2 * xn);
        std::vector<float> autoData (static_cast<std::size_t> (autoLength), 3.0f);
        std::copy (x.begin(), x.end(), autoData.begin());
        BlkDsp::facorr (autoData.data(), xn);
        for (int i = 0; i < autoLength; ++i)
        {
            // Both halves map to the same positive lag: with xn = 3 and length 8, elements 6 and 7
            // are lags 2 and 1, and 3 to 5 are zero.
            const int lag = i < xn ? i : i > autoLength - xn ? autoLength - i : autoLength;
            const float expected = lag == autoLength ? 0.0f : autocorrelation[xn - 1 + lag];
            EXPECT_NEAR (autoData[i], expected, autoTolerance) << "facorr element " << i;
        }

        // bacorr: the full autocorrelation's non-negative lags, then zeros; uacorr: xn − lags + 1
        // products per lag.
        for (const int autoLags : { 1, xn / 2 + 1, xn, xn + 3 })
        {
            std::vector<float> biased (static_cast<std::size_t> (autoLags)), unbiased (static_cast<std::size_t> (autoLags));
            BlkDsp::bacorr (biased.data(), const_cast<float*> (x.data()), autoLags, xn);
            BlkDsp::uacorr (unbiased.data(), const_cast<float*> (x.data()), autoLags, xn);
            for (int i = 0; i < autoLags; ++i)
            {
                EXPECT_NEAR (biased[i], i < xn ? autocorrelation[xn - 1 + i] : 0.0f, autoTolerance) << "bacorr lag " << i;
                double sum = 0.0;
                // The highest index read is (autoLags − 1) + (xn − autoLags) = xn − 1. For
                // autoLags = xn + 3 the loop never runs and the expected sum stays 0.
                for (int j = 0; j <= xn - autoLags; ++j)
                    sum += static_cast<double> (x[i + j]) * x[j];
                EXPECT_NEAR (unbiased[i], sum, autoTolerance) << "uacorr lag " << i << " of " << autoLags;
            }
        }
    }
}

} // namespace
