/*
 * Tests the complete sample-rate converter, from the chain of steps it picks for a pair of rates
 * to the samples it delivers. Streaming tests push input through process in blocks and collect
 * what comes back, while oneshot converts a whole float buffer to a requested length. A resampler
 * keeps state between process calls, so it must be cleared before an unrelated signal. Resamplers
 * also share cached filters and FFT objects across threads, which the last test exercises.
 */
#include "framework/dsp/CDSPBlockConvolver.h"
#include "framework/dsp/CDSPFracInterpolator.h"
#include "framework/dsp/CDSPHBDownsampler.h"
#include "framework/dsp/CDSPHBUpsampler.h"
#include "framework/dsp/CDSPResampler24.h"

#include "tests/dsp/QVXResamplerTestSignals.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

using namespace r8b;

namespace
{
/** The chain as text: "conv up:down f=<freq> g=<gain>", "hbup <index><t>", "hbdown <index><t>",
    "frac <in>:<out>" (whole stepping) or "frac cont", joined by " | ". */
std::string describeChain (const CDSPResampler& resampler)
{
    // Six significant digits are the stream's default, which is why a third reads 0.333333 in the
    // expected chains. Half-band steps print their tap count, so kernels with equal counts look
    // the same here.
    std::ostringstream text;

    for (int i = 0; i < resampler.getStepCount(); ++i)
    {
        const auto& step = resampler.getStep (i);
        // The separator is written before the type is known; a step of some other type would leave
        // an empty place in the text and fail the comparison.
        text << (i > 0 ? " | " : "");

        if (const auto* conv = dynamic_cast<const CDSPBlockConvolver*> (&step))
            text << "conv " << conv->getUpFactor() << ":" << conv->getDownFactor() << " f="
                 << conv->getFilter().getNormFreq() << " g=" << conv->getFilter().getGain();
        else if (const auto* up = dynamic_cast<const CDSPHBUpsampler*> (&step))
            text << "hbup " << up->getTapCount();
        else if (const auto* down = dynamic_cast<const CDSPHBDownsampler*> (&step))
            text << "hbdown " << down->getTapCount();
        else if (const auto* frac = dynamic_cast<const CDSPFracInterpolator*> (&step))
        {
            if (frac->isWholeStepping())
                text << "frac " << frac->getInputStep() << ":" << frac->getOutputStep();
            else
                text << "frac cont";
        }
    }

    return text.str();
}

std::vector<double> runInBlocks (CDSPResampler& resampler, const std::vector<double>& input, int blockSize)
{
    std::vector<double> output;

    for (std::size_t position = 0; position < input.size(); position += static_cast<std::size_t> (blockSize))
    {
        const auto count = static_cast<int> (std::min (input.size() - position, static_cast<std::size_t> (blockSize)));
        double* out = nullptr;
        // The returned pointer refers to memory this function does not own, at equal rates the
        // input itself, so the samples are copied out before the next call.
        const auto produced = resampler.process (const_cast<double*> (input.data()) + position, count, out);
        output.insert (output.end(), out, out + produced);
    }

    return output;
}
} // namespace

TEST (CDSPResamplerTest, BuildsTheChainForTheRateRatio)
{
    struct Case { double source, destination; const char* chain; };
    // Each chain multiplies out to the rate ratio: 44100 doubles to 88200, and 88200 * 80 / 147 =
    // 48000. The convolver's f is the lower of the two rates it joins, or the final rate if lower,
    // over its internal rate, as in 44100 / 96000 = 0.459375. Its gain equals its up factor,
    // halved after a half-band downsampler to cancel that stage's gain of two.
    const Case cases[] = {
        { 44100, 48000, "conv 2:1 f=0.5 g=2 | frac 147:80" },
        { 48000, 44100, "conv 2:1 f=0.459375 g=2 | frac 320:147" },
        { 44100, 88200, "conv 2:1 f=0.5 g=2" },
        { 44100, 176400, "conv 2:1 f=0.5 g=2 | hbup 11" },
        { 44100, 132300, "conv 3:1 f=0.333333 g=3" },
        { 44100, 264600, "conv 3:1 f=0.333333 g=3 | hbup 8" },
        { 96000, 48000, "conv 1:2 f=0.5 g=1" },
        { 48000, 16000, "conv 1:3 f=0.333333 g=1" },
        { 32000, 48000, "conv 3:2 f=0.333333 g=3" },
        { 48000, 32000, "conv 2:3 f=0.333333 g=2" },
        { 64000, 48000, "conv 3:4 f=0.25 g=3" },
        { 192000, 44100, "hbdown 11 | conv 1:1 f=0.459375 g=0.5 | frac 320:147" },
        { 176400, 44100, "hbdown 11 | conv 1:2 f=0.5 g=0.5" },
        { 44100, 192000, "conv 2:1 f=0.5 g=2 | frac 147:80 | conv 2:1 f=0.5 g=2 | hbup 11" },
        { 44100, 96000, "conv 2:1 f=0.5 g=2 | frac 147:160" },
        { 44100, 44100, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.source << " -> " << c.destination);
        CDSPResampler24 resampler (c.source, c.destination, 1024);
        EXPECT_EQ (describeChain (resampler), c.chain);
        EXPECT_EQ (resampler.getLatency(), 0);
    }
}

TEST (CDSPResamplerTest, ConvertsASineAccuratelyAtTheCommonRatePairs)
{
    struct Case { double source, destination; };
    const Case cases[] = { { 44100, 48000 }, { 48000, 44100 }, { 44100, 88200 }, { 88200, 44100 }, { 48000, 96000 },
                           { 96000, 48000 }, { 44100, 96000 }, { 96000, 44100 }, { 192000, 44100 },
                           { 44100, 192000 }, { 44100, 176400 }, { 32000, 48000 }, { 44100, 44101 } };

    for (const auto& c : cases)
        for (const double fraction : { 0.02, 0.45 })
        {
            // Taken from the lower rate so the tone fits below half of both. At 0.45 and 44100 Hz
            // it is 19845 Hz, under the limit of 22050.
            const auto hz = fraction * std::min (c.source, c.destination);
            SCOPED_TRACE (testing::Message() << c.source << " -> " << c.destination << " at " << hz << " Hz");
            // Half a second of input, enough that an eighth of the output can be dropped at each
            // end, where the filters reach past the signal.
            const auto input = QVXResamplerTestSignals::makeSine (static_cast<int> (c.source / 2), hz, c.source);
            CDSPResampler24 resampler (c.source, c.destination, 4096);
            const auto output = runInBlocks (resampler, input, 4096);
            const auto count = static_cast<int> (output.size());

            // Output sample 0 lines up with input sample 0: the ideal sine at the output rate, no delay.
            ASSERT_GT (count, static_cast<int> (c.destination / 8));
            EXPECT_GT (QVXResamplerTestSignals::sineSnr (output, count / 8, count * 7 / 8, hz, c.destination), 150.0);
        }
}

TEST (CDSPResamplerTest, OutputDoesNotDependOnTheBlockSizeAndClearStartsAgain)
{
    const auto input = QVXResamplerTestSignals::makeNoise (20000, 5);

    // The pairs cover different chains: whole stepping, a leading half-band stage, two almost
    // equal rates, and a convolver with no interpolator.
    for (const auto& rates : { std::pair { 44100.0, 48000.0 }, std::pair { 192000.0, 44100.0 },
                               std::pair { 44100.0, 44101.0 }, std::pair { 48000.0, 32000.0 } })
    {
        SCOPED_TRACE (testing::Message() << rates.first << " -> " << rates.second);
        CDSPResampler24 resampler (rates.first, rates.second, 4096);
        const auto reference = runInBlocks (resampler, input, 4096);

        for (const int blockSize : { 1, 17, 333 })
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
            // One object serves all the runs, so this also tests clear: history or a position left
            // from the run before would change the first outputs.
            resampler.clear();
            const auto output = runInBlocks (resampler, input, blockSize);
            // The count must match exactly, whatever the block size. Stopping here on a mismatch
            // also keeps the loop below within both vectors.
            ASSERT_EQ (output.size(), reference.size());

            // Continuous stepping rebases its position between calls, which may move the last bit.
            for (std::size_t i = 0; i < output.size(); ++i)
                ASSERT_NEAR (output[i], reference[i], 1.0e-10) << i;
        }
    }
}

TEST (CDSPResamplerTest, OneshotWritesExactlyTheRequestedLength)
{
    struct Case { double source, destination; int inputLength, outputLength; };
    // Most lengths are the input length times the ratio, rounded up where needed: 100 * 48000 /
    // 44100 = 108.8 gives 109, and 1000 * 44100 / 192000 = 229.7 gives 230.
    const Case cases[] = {
        { 44100, 48000, 100, 109 },
        { 44100, 48000, 44100, 48000 },
        { 48000, 44100, 48000, 44100 },
        { 44100, 176400, 10, 40 },
        { 192000, 44100, 1000, 230 },
        { 44100, 48000, 50, 5000 },   // far more than the input yields: the tail comes from fed zeros
        { 44100, 44100, 64, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.source << " -> " << c.destination << ", " << c.inputLength);
        std::vector<float> input (static_cast<std::size_t> (c.inputLength));

        for (int i = 0; i < c.inputLength; ++i)
            input[static_cast<std::size_t> (i)] = static_cast<float> (std::sin (0.05 * i));

        constexpr float guard = 12345.0f;
        // Eight extra cells catch writes past the end. The guard lies far outside what a sine of
        // amplitude 1 can produce, so a cell still holding it was not written.
        std::vector<float> output (static_cast<std::size_t> (c.outputLength) + 8, guard);
        // The block limit is at most 1000, so the inputs of 44100 and 48000 samples make oneshot
        // work through them in several parts.
        CDSPResampler24 resampler (c.source, c.destination, std::min (c.inputLength, 1000));
        resampler.oneshot (input.data(), c.inputLength, output.data(), c.outputLength);

        for (int i = 0; i < c.outputLength; ++i)
            ASSERT_NE (output[static_cast<std::size_t> (i)], guard) << i;

        for (int i = c.outputLength; i < c.outputLength + 8; ++i)
            ASSERT_EQ (output[static_cast<std::size_t> (i)], guard);

        if (c.source == c.destination)
        {
            // Exact equality is fair here: a float widened to double and narrowed again keeps its
            // value.
            EXPECT_TRUE (std::equal (input.begin(), input.end(), output.begin()));
        }
    }
}

TEST (CDSPResamplerTest, EqualRatesHandTheInputBackUnchanged)
{
    CDSPResampler24 resampler (48000, 48000, 256);
    std::vector<double> input (256, 0.25);
    double* out = nullptr;

    EXPECT_EQ (resampler.process (input.data(), 200, out), 200);
    // With no steps in the chain the output pointer is the input pointer, so a caller that changes
    // one changes the other.
    EXPECT_EQ (out, input.data());
}

TEST (CDSPResamplerTest, OneshotAgainAfterItselfGivesTheSameResult)
{
    std::vector<float> input (3000);

    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (std::sin (0.01 * static_cast<double> (i)));

    CDSPResampler24 resampler (44100, 48000, 3000);
    // 3000 * 48000 / 44100 = 3265.3, rounded up to 3266.
    std::vector<float> first (3266), second (3266);
    resampler.oneshot (input.data(), 3000, first.data(), 3266);
    resampler.oneshot (input.data(), 3000, second.data(), 3266);

    EXPECT_EQ (first, second);   // oneshot clears the resampler when done
}

TEST (CDSPResamplerTest, ThreadsBuildingResamplersAtOnceShareTheCachesSafely)
{
    // The threads design filters, banks and FFT objects for rate pairs no other test uses, at the same time,
    // then their results are checked against resamplers built one after the other.
    const auto input = QVXResamplerTestSignals::makeNoise (6000, 9);
    const std::pair<double, double> rates[] = { { 22050, 31000 }, { 31000, 22050 }, { 50000, 11025 }, { 22050, 22051 } };
    QVXOverlap overlap ({ 3, 3, 3, 3 });   // resamplers each thread builds; the first ones fill the caches
    // The outer vector has its four entries before a thread starts, and a thread appends only to
    // its own entry, so no lock is needed.
    std::vector<std::vector<std::vector<double>>> results (4);   // per thread, per round
    std::vector<std::thread> threads;

    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            while (overlap.next (t))
            {
                // Threads begin on different pairs and move on by one each round, so a thread soon
                // needs what another has just designed or is still designing.
                const auto& r = rates[(t + overlap.steps (t)) % 4];
                CDSPResampler24 resampler (r.first, r.second, 1000);
                results[static_cast<std::size_t> (t)].push_back (runInBlocks (resampler, input, 1000));
            }
        });

    for (auto& thread : threads)
        thread.join();
    // Had the threads merely run one after another, the comparisons below would say nothing about
    // sharing.
    EXPECT_TRUE (overlap.overlapped());

    for (int pair = 0; pair < 4; ++pair)
    {
        const auto& r = rates[pair];
        CDSPResampler24 resampler (r.first, r.second, 1000);
        // Built on one thread after the joins and fed the same blocks of 1000. Equal block sizes
        // allow an exact comparison, even for 22050 to 22051.
        const auto expected = runInBlocks (resampler, input, 1000);
        // The starting round inverts the pair choice made in the threads: for thread 3 and pair 1
        // it is (1 - 3 + 4) % 4 = 2, and (3 + 2) % 4 = 1. Adding 4 keeps the remainder from going
        // negative. A thread with too few rounds to reach the pair is passed over.
        for (int t = 0; t < 4; ++t)
            for (int round = (pair - t + 4) % 4; round < (int) results[(size_t) t].size(); round += 4)
                EXPECT_EQ (results[(size_t) t][(size_t) round], expected) << r.first << " -> " << r.second << ", thread " << t;
    }
}
