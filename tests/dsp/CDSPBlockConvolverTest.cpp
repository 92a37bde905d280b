/*
 * Checks low-pass filter design, the shared filter cache and block convolution against slow
 * reference calculations. A filter's taps are recovered from its stored spectrum; they serve both
 * to measure the frequency response and to feed a plain direct convolution that the block
 * convolver's output must match. The cache is shared by the whole process, so a use taken here and
 * not given back could disturb the reference counts and evictions that other tests look at.
 */
#include "framework/dsp/CDSPBlockConvolver.h"
#include "framework/dsp/CDSPFIRFilterCache.h"

#include "tests/dsp/QVXResamplerTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r8b;

namespace
{
constexpr double attenuation = 180.15;

/** Releases a cached filter at the end of a scope. */
struct FilterUse
{
    FilterUse (double normFreq, double band, double gain)
        : filter (CDSPFIRFilterCache::getLPFilter (normFreq, band, attenuation, 0, gain)) {}
    // One object stands for one use, so the count goes down once; a copy would release the same
    // use a second time.
    ~FilterUse() { CDSPFIRFilterCache::releaseFilter (filter); }
    CDSPFIRFilter& filter;
};

/** The time-domain taps h[-L] .. h[L] the convolver applies, recovered from the stored spectrum. */
std::vector<double> recoverKernel (const CDSPFIRFilter& filter)
{
    const auto bits = filter.getBlockLengthBits() + 1;
    const auto n = 1 << bits;
    std::vector<double> block (filter.getKernelBlock(), filter.getKernelBlock() + n);

    // Bin k occupies slots 2k and 2k + 1. Slots 0 and 1 hold the two real-valued bins, at zero and
    // at half the sampling rate, so the loop starts at 1. With the imaginary parts cleared, the
    // inverse gives taps that are symmetric around index 0.
    for (int k = 1; k < n / 2; ++k)
        block[static_cast<std::size_t> (2 * k + 1)] = 0.0;   // the stored copy of the real gain

    CDSPRealFFTKeeper fft (bits);
    fft->inverse (block.data());

    const auto l = filter.getLatency();
    std::vector<double> kernel (static_cast<std::size_t> (2 * l + 1));

    // The inverse is circular, so negative times sit at the end of the block: with L = 708 and n =
    // 4096, tap -708 is read from index 3388 and tap 708 from index 708.
    for (int k = -l; k <= l; ++k)
        kernel[static_cast<std::size_t> (k + l)] = block[static_cast<std::size_t> ((k + n) % n)];

    return kernel;
}

/** y[j] = sum_k h[k] u[down j - k], u the input with up - 1 zeros after each sample. */
std::vector<double> directConvolution (const std::vector<double>& input, const std::vector<double>& kernel,
                                       int up, int down, int outputs)
{
    const auto l = static_cast<int> (kernel.size() / 2);
    const auto upsampledLength = static_cast<int> (input.size()) * up;
    std::vector<double> output (static_cast<std::size_t> (outputs));

    for (int j = 0; j < outputs; ++j)
    {
        // Position of output j at the upsampled rate. For up 3, down 2 and j = 1 it is 2, so input
        // 0 is weighted by h[2], input 1 by h[-1] and input 2 by h[-4].
        const auto t = down * j;
        double sum = 0.0;

        for (int k = -l; k <= l; ++k)
        {
            const auto u = t - k;

            if (u >= 0 && u < upsampledLength && u % up == 0)
                sum += kernel[static_cast<std::size_t> (k + l)] * input[static_cast<std::size_t> (u / up)];
        }

        output[static_cast<std::size_t> (j)] = sum;
    }

    return output;
}
} // namespace

TEST (CDSPFIRFilterTest, DesignGeometryFollowsFrequencyAndTransitionBand)
{
    struct Case { double normFreq; double band; int halfLength; int blockLength; };
    // At a 2 % band the half length is about 354 / normFreq: 708 for 0.5 and 1063 for 1/3. In each
    // row the block is twice the smallest power of two that holds the kernel, so 1417 taps need
    // 2048 and give 4096.
    const Case cases[] = {
        { 0.5, 2.0, 708, 4096 },        // the 2x stage of 44.1 -> 48 kHz
        { 0.459375, 2.0, 771, 4096 },   // the 2x stage of 48 -> 44.1 kHz
        { 1.0 / 3.0, 2.0, 1063, 8192 },
        { 0.5, 10.0, 142, 1024 },       // middle regime
        { 0.5, 45.0, 31, 128 },         // wide regime
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.normFreq << " / " << c.band << " %");
        FilterUse use (c.normFreq, c.band, 1.0);
        EXPECT_EQ (use.filter.getLatency(), c.halfLength);
        EXPECT_EQ (use.filter.getKernelLength(), 2 * c.halfLength + 1);
        EXPECT_EQ (1 << (use.filter.getBlockLengthBits() + 1), c.blockLength);
    }
}

TEST (CDSPFIRFilterTest, PassesTheBandAtUnityAndStopsAboveTheCutOffBy180Decibels)
{
    constexpr double gain = 2.0;
    FilterUse use (0.5, 2.0, gain);
    const auto kernel = recoverKernel (use.filter);

    // The taps are symmetric, so the response is the centre tap plus twice the cosine sum of one
    // side; normFreq 1 is half the sampling rate.
    auto response = [&] (double normFreq)
    {
        const auto l = static_cast<int> (kernel.size() / 2);
        double sum = kernel[static_cast<std::size_t> (l)];

        for (int k = 1; k <= l; ++k)
            sum += 2.0 * kernel[static_cast<std::size_t> (k + l)] * std::cos (M_PI * normFreq * k);

        return sum;
    };

    double ripple = 0.0, stop = 0.0;

    // The 2 % transition band lies just below the cut-off: flat to 0.48, stopped from 0.5.
    for (double f = 0.0; f <= 0.48; f += 0.0005)
        ripple = std::max (ripple, std::fabs (response (f) / gain - 1.0));

    for (double f = 0.5; f <= 1.0; f += 0.0005)
        stop = std::max (stop, std::fabs (response (f) / gain));

    EXPECT_LT (ripple, 1.0e-9);
    EXPECT_LT (20.0 * std::log10 (stop), -179.0);
}

TEST (CDSPFIRFilterTest, CacheSharesEqualRequestsAndDesignsDifferentOnes)
{
    auto& first = CDSPFIRFilterCache::getLPFilter (0.25, 30.0, attenuation, 0, 1.0);
    auto& second = CDSPFIRFilterCache::getLPFilter (0.25, 30.0, attenuation, 0, 1.0);
    auto& otherGain = CDSPFIRFilterCache::getLPFilter (0.25, 30.0, attenuation, 0, 3.0);

    EXPECT_EQ (&first, &second);
    EXPECT_EQ (first.getReferenceCount(), 2);
    EXPECT_NE (&first, &otherGain);
    EXPECT_EQ (otherGain.getReferenceCount(), 1);

    CDSPFIRFilterCache::releaseFilter (first);
    CDSPFIRFilterCache::releaseFilter (second);
    CDSPFIRFilterCache::releaseFilter (otherGain);
    EXPECT_EQ (first.getReferenceCount(), 0);   // released filters stay cached
}

TEST (CDSPFIRFilterTest, FullCacheDropsTheLeastRecentFilterOnlyWhenUnused)
{
    // Cheap designs (wide band), each with its own gain so that none matches an earlier request.
    constexpr int capacity = CDSPFIRFilterCache::maxFilterCount;
    // Far from the gains the other tests here ask for, so none of their leftover filters can
    // match.
    double nextGain = 1000.0;
    auto design = [&] { return &CDSPFIRFilterCache::getLPFilter (0.5, 45.0, attenuation, 0, nextGain++); };

    while (CDSPFIRFilterCache::getFilterCount() < capacity)
        CDSPFIRFilterCache::releaseFilter (*design());

    // A full cache of unused filters: every new design drops the least recent one.
    for (int i = 0; i < capacity; ++i)
        CDSPFIRFilterCache::releaseFilter (*design());

    EXPECT_EQ (CDSPFIRFilterCache::getFilterCount(), capacity);

    // Now every cached filter is one of the last designs; while all are in use none may be dropped.
    std::vector<CDSPFIRFilter*> held;

    // These are the latest gains, as many as the capacity, and whole numbers that doubles hold
    // exactly, so each request matches its cached filter.
    for (double g = nextGain - capacity; g < nextGain; g += 1.0)
        held.push_back (&CDSPFIRFilterCache::getLPFilter (0.5, 45.0, attenuation, 0, g));

    for (auto* filter : held)
        ASSERT_EQ (filter->getReferenceCount(), 1);   // found in the cache, not designed again

    auto* extra = design();
    // With nothing to evict, the cache grows past its limit instead of dropping a filter in use.
    EXPECT_EQ (CDSPFIRFilterCache::getFilterCount(), capacity + 1);

    CDSPFIRFilterCache::releaseFilter (*extra);

    for (auto* filter : held)
        CDSPFIRFilterCache::releaseFilter (*filter);
}

TEST (CDSPBlockConvolverTest, MatchesDirectConvolutionForEveryFactorPair)
{
    struct Case { int up; int down; };
    const Case cases[] = { { 2, 1 }, { 1, 2 }, { 1, 3 }, { 3, 1 }, { 3, 2 }, { 2, 3 }, { 3, 4 } };
    const int blockSizes[] = { 1, 17, 333, 1024, 5 };
    constexpr int inputLength = 5000;
    const auto input = QVXResamplerTestSignals::makeNoise (inputLength, 11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "up " << c.up << ", down " << c.down);
        // The cut-off is the lower of the input and output band limits at the upsampled rate, and
        // the gain of up makes good the zeros between samples: up 3, down 4 gives 1/4 and gain 3.
        FilterUse use (1.0 / std::max (c.up, c.down), 10.0, c.up);
        CDSPBlockConvolver convolver (CDSPFIRFilterCache::getLPFilter (1.0 / std::max (c.up, c.down), 10.0,
                                                                      attenuation, 0, c.up),
                                      c.up, c.down);

        std::vector<double> output;
        std::vector<double> scratch (static_cast<std::size_t> (convolver.getMaxOutLen (1024)));
        int position = 0;

        for (int i = 0; position < inputLength; ++i)
        {
            // The five sizes add up to 1380, so after three rounds and the blocks of 1, 17 and 333
            // the last call is cut from 1024 to 509 samples.
            const auto count = std::min (blockSizes[i % 5], inputLength - position);
            auto* out = scratch.data();
            const auto produced = convolver.process (const_cast<double*> (input.data()) + position, count, out);
            ASSERT_LE (produced, convolver.getMaxOutLen (count));
            output.insert (output.end(), out, out + produced);
            position += count;
        }

        // Output trails the input by less than one block. Spectral decimation leaves out what the filter
        // stops (180 dB down), so the two agree to about 1e-10, far below any fault.
        ASSERT_GT (output.size(), static_cast<std::size_t> (inputLength * c.up / c.down / 2));
        const auto expected = directConvolution (input, recoverKernel (use.filter), c.up, c.down,
                                                 static_cast<int> (output.size()));
        double largestError = 0.0;

        for (std::size_t i = 0; i < output.size(); ++i)
            largestError = std::max (largestError, std::fabs (output[i] - expected[i]));

        EXPECT_LT (largestError, 1.0e-9);
    }
}

TEST (CDSPBlockConvolverTest, BlockGeometryFollowsTheFactors)
{
    // L = 708, N = 4096
    CDSPBlockConvolver upsampler (CDSPFIRFilterCache::getLPFilter (0.5, 2.0, attenuation, 0, 2.0), 2, 1);
    // The forward block is N / up = 2048 and its history 2L / up = 708. That leaves 1340 new
    // inputs, which are 2680 positions at the upsampled rate, or N - 2L.
    EXPECT_EQ (upsampler.getForwardLength(), 2048);
    EXPECT_EQ (upsampler.getHistoryLength(), 708);
    EXPECT_EQ (upsampler.getBlockStep(), 2680);

    CDSPBlockConvolver downsampler (CDSPFIRFilterCache::getLPFilter (0.5, 2.0, attenuation, 0, 2.0), 1, 2);
    // Without upsampling the history is the full 2L = 1416; decimation shortens the inverse
    // instead, to N / down = 2048.
    EXPECT_EQ (downsampler.getHistoryLength(), 1416);
    EXPECT_EQ (downsampler.getBlockStep(), 2680);
    EXPECT_EQ (downsampler.getInverseLength(), 2048);
}

TEST (CDSPBlockConvolverTest, ShortInputWhileDiscardingLatencyProducesNothing)
{
    CDSPBlockConvolver convolver (CDSPFIRFilterCache::getLPFilter (0.5, 2.0, attenuation, 0, 2.0), 2, 1);

    std::vector<double> input (100, 1.0), scratch (static_cast<std::size_t> (convolver.getMaxOutLen (100)));
    auto* out = scratch.data();
    // Output 0 reaches 708 positions ahead, that is to input 354, so 100 samples cannot settle it.
    EXPECT_EQ (convolver.process (input.data(), 100, out), 0);
}
