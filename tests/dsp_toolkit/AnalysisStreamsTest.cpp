/*
 * Exercises the streaming routines of AudioAnalysis (nlms, costas and envelope), whose running
 * state is held by the caller: filter weights and history, frequency, phase and loop state, or a
 * single follower value. The tests feed synthetic signals with a known answer and compare the
 * output with it. Where a signal is split into blocks, the same state variables go from call to
 * call, so the blocks have to be passed in signal order. Further cases cover a zero step size, an
 * empty block and several trackers running at once.
 */
#include "dsp_toolkit/analysis/AudioAnalysis.h"
#include "support/AnalysisTestSignals.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{

using icstdsp::AudioAnalysis;

//==================================================================================================
// NLMS

TEST (AnalysisStreams, NlmsIdentifiesAPureDelay)
{
    // A short filter and one longer than the block stretches the routine stages at once.
    struct Case { int N, total; };
    for (const auto& c : { Case { 16, 6000 }, Case { 1040, 16000 } })
    {
        SCOPED_TRACE (testing::Message() << "order " << c.N);
        const int N = c.N, total = c.total, delay = 5;
        // The input runs five samples ahead of desired in the same noise, so desired[i] equals
        // input[i - 5] from i = 5 on. The first five targets have no matching input and only
        // disturb the start of the adaptation.
        const auto x = tovren_test::noise (total + delay, 21);
        std::vector<float> input (x.begin() + delay, x.end()), desired (x.begin(), x.end() - delay);
        std::vector<float> w (static_cast<std::size_t> (N + 1), 0.0f), h (static_cast<std::size_t> (N), 0.0f);
        std::vector<float> e (static_cast<std::size_t> (total));
        // Block sizes below and above the order, so the history is shifted as well as replaced.
        int done = 0;
        for (int i = 0; done < total; ++i)
        {
            // Sizes alternate between 7 and 1250, with the last one cut to what is left. For total
            // 6000 that last block has 965 samples, more than order 16; for total 16000 it has
            // 909, fewer than order 1040, so the history checked at the end was shifted there
            // rather than replaced.
            const int n = std::min (i % 2 == 0 ? 7 : 1250, total - done);
            AudioAnalysis::nlms (e.data() + done, input.data() + done, desired.data() + done, w.data(), h.data(), n, N, 0.5f);
            done += n;
        }
        // The window of N + 1 samples ends with the current one: w[N] weighs it and w[N - 5]
        // weighs the sample five steps back. For order 16 the weight near 1 is therefore w[11].
        for (int m = 0; m <= N; ++m)
            ASSERT_NEAR (w[static_cast<std::size_t> (m)], m == N - delay ? 1.0f : 0.0f, 2e-3f) << m;
        EXPECT_LT (std::abs (e[static_cast<std::size_t> (total - 1)]), 2e-3f);
        // The history holds the last N inputs, oldest first.
        for (int k = 0; k < N; ++k)
            ASSERT_EQ (h[static_cast<std::size_t> (k)], input[static_cast<std::size_t> (total - N + k)]);
    }
}

TEST (AnalysisStreams, NlmsWithoutStepReportsTheFilterError)
{
    for (const int N : { 3, 1100 })
    {
        constexpr int n = 20;
        const auto x = tovren_test::noise (n, 22), d = tovren_test::noise (n, 23);
        const auto weights = tovren_test::noise (N + 1, 25), history = tovren_test::noise (N, 26);
        // The routine gets copies, because the untouched originals are needed below to recompute
        // the output.
        auto w = weights, h = history, input = x, desired = d;
        std::vector<float> e (n);
        AudioAnalysis::nlms (e.data(), input.data(), desired.data(), w.data(), h.data(), n, N, 0.0f);
        EXPECT_EQ (w, weights);
        // Old history followed by the block forms one continuous signal in which x[j] sits at z[N
        // + j]. The window for sample j is then z[j] to z[j + N], oldest first, which is the order
        // of the weights.
        std::vector<float> z (history);
        z.insert (z.end(), x.begin(), x.end());
        for (int j = 0; j < n; ++j)
        {
            double y = 0.0;
            for (int m = 0; m <= N; ++m)
                y += weights[static_cast<std::size_t> (m)] * z[static_cast<std::size_t> (j + m)];
            // The tolerance grows with the square root of the number of summed products: about
            // 4e-6 for order 3 and 6.6e-5 for order 1100.
            EXPECT_NEAR (e[static_cast<std::size_t> (j)], d[static_cast<std::size_t> (j)] - y, 2e-7 * std::sqrt (N + 1.0) * 10) << N << " " << j;
        }
        if (N > n)
        {
            // The block is shorter than the order: the history is shifted and the block appended.
            EXPECT_EQ (h[static_cast<std::size_t> (N - n - 1)], history[static_cast<std::size_t> (N - 1)]);
            EXPECT_EQ (h[static_cast<std::size_t> (N - 1)], x[n - 1]);
        }
    }
    // The smallest shift: one new sample against order 3 drops the oldest value, moves the other
    // two down and appends 9.
    const std::vector<float> history { 0.3f, -0.2f, 0.1f };
    auto w = std::vector<float> (4, 0.0f), h = history;
    std::vector<float> shortBlock { 9.0f }, shortDesired { 0.0f }, shortError (1);
    AudioAnalysis::nlms (shortError.data(), shortBlock.data(), shortDesired.data(), w.data(), h.data(), 1, 3, 0.0f);
    EXPECT_EQ (h, (std::vector<float> { -0.2f, 0.1f, 9.0f }));
}

//==================================================================================================
// Carrier tracker

TEST (AnalysisStreams, CostasLocksToATestTone)
{
    constexpr double fs = 0.05, amplitude = 0.7;
    constexpr int total = 20000;
    const auto x = tovren_test::cosine (total, fs, amplitude, 0.9);
    std::vector<float> y (2 * total);
    // The tracker starts at 0.053 cycles per sample, off the tone's 0.05, and has to pull in.
    // These variables live outside the loop, so each block continues where the previous one
    // stopped.
    float f = 0.053f, ph = 0.0f, s[2] = { 0.0f, 0.0f };
    for (int done = 0; done < total; done += 500)
        AudioAnalysis::costas (const_cast<float*> (x.data()) + done, y.data() + 2 * done, 500, 0.001f, 0.01f, f, ph, s);
    EXPECT_NEAR (f, fs, 1e-5);
    double meanI = 0.0, meanQ = 0.0;
    for (int i = total - 4000; i < total; ++i)
    {
        meanI += y[static_cast<std::size_t> (2 * i)];
        meanQ += y[static_cast<std::size_t> (2 * i + 1)];
    }
    EXPECT_NEAR (meanI / 4000, amplitude, 0.02 * amplitude);
    EXPECT_NEAR (meanQ / 4000, 0.0, 0.02 * amplitude);
}

TEST (AnalysisStreams, CostasEmptyBlockStillWrapsPhaseAndFrequency)
{
    // With no samples, f still drops by one whole cycle from 0.8 to -0.2 and ph by two turns from
    // 10 to about -2.57. The sentinel 7 in y and the value in s show that nothing else was
    // written.
    float f = 0.8f, ph = 10.0f, s[2] = { 0.25f, -0.5f }, y[2] = { 7.0f, 7.0f };
    AudioAnalysis::costas (nullptr, y, 0, 0.001f, 0.01f, f, ph, s);
    EXPECT_NEAR (f, -0.2f, 1e-5f);
    EXPECT_NEAR (ph, 10.0f - 4.0f * 3.14159265f, 1e-5f);
    EXPECT_EQ (y[0], 7.0f);
    EXPECT_EQ (s[0], 0.25f);
}

TEST (AnalysisStreams, CostasRunsOnSeveralThreadsAtOnce)
{
    // The dither generator is per thread: concurrent trackers do not race (checked under TSan), and
    // each still locks.
    constexpr int numThreads = 4;
    QVXOverlap overlap (std::vector<int> (numThreads, 1));   // trackings per thread
    std::vector<std::thread> threads;
    // The lambda takes t by value because the loop goes on changing it, and overlap by reference,
    // which is valid since all threads are joined before it goes out of scope. Signal, output and
    // tracker state are local to each thread.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&overlap, t]
        {
            auto x = tovren_test::cosine (6000, 0.1);
            std::vector<float> y (12000);
            while (overlap.next (t))
            {
                float f = 0.101f, ph = 0.0f, s[2] = { 0.0f, 0.0f };
                AudioAnalysis::costas (x.data(), y.data(), 6000, 0.002f, 0.02f, f, ph, s);
                EXPECT_NEAR (f, 0.1f, 1e-4f);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE (overlap.overlapped());
}

//==================================================================================================
// Envelope follower

TEST (AnalysisStreams, EnvelopeModesFollowTheirClosedForms)
{
    // A step of level v for 40 samples, then silence: the follower approaches the target t with
    // factor (1 - 1/attack) per sample and decays with (1 - 1/release).
    struct Case { int mode; float level; double target; bool root; };
    constexpr float attack = 8.0f, release = 20.0f;
    // Mode 0 follows the magnitude and mode 1 the square; modes 2 and -1 follow the square and
    // output its root. The tiny addend in each target is the floor that the decay ends on.
    for (const auto& c : { Case { 0, -0.6f, 0.6 + 1e-15, false }, Case { 1, 0.5f, 0.25 + 1e-15, false },
                           Case { 2, 0.5f, 0.25 + 1e-30, true }, Case { -1, 0.5f, 0.25 + 1e-30, true } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode);
        std::vector<float> x (100, 0.0f), y (100);
        std::fill (x.begin(), x.begin() + 40, c.level);
        float state = 0.0f;
        // The split at sample 30 falls inside the attack, so a state that was not carried over
        // would show at once in the second block.
        AudioAnalysis::envelope (x.data(), y.data(), state, 30, attack, release, c.mode);
        AudioAnalysis::envelope (x.data() + 30, y.data() + 30, state, 70, attack, release, c.mode);
        const double peak = c.target * (1.0 - std::pow (1.0 - 1.0 / attack, 40));
        for (int k = 0; k < 100; ++k)
        {
            // Sample k has made k + 1 attack steps: in mode 0 the first output is 0.6 / 8 = 0.075.
            // The last loud sample, k = 39, reaches the peak of about 0.597, from which k = 40
            // takes the first release step with factor 0.95.
            const double value = k < 40 ? c.target * (1.0 - std::pow (1.0 - 1.0 / attack, k + 1))
                                        : peak * std::pow (1.0 - 1.0 / release, k - 39)
                                              + (c.mode == 0 || c.mode == 1 ? 1e-15 : 1e-30) * (1.0 - std::pow (1.0 - 1.0 / release, k - 39));
            const double expected = c.root ? std::sqrt (value) : value;
            EXPECT_NEAR (y[static_cast<std::size_t> (k)], expected, 1e-5 * std::max (expected, 1e-3)) << k;
        }
    }
}

TEST (AnalysisStreams, EnvelopeWithUnitTimesFollowsTheTargetExactly)
{
    const auto x = tovren_test::noise (50, 24);
    std::vector<float> y (50);
    float state = 0.0f;
    // Both times are below one sample, one of them even negative, and are expected to act like 1:
    // the state jumps to the target at every step.
    AudioAnalysis::envelope (const_cast<float*> (x.data()), y.data(), state, 50, 0.2f, -3.0f, 0);
    // Exact up to the rounding of state + (target - state), a step of the previous value's size.
    for (int k = 0; k < 50; ++k)
        EXPECT_NEAR (y[static_cast<std::size_t> (k)], std::abs (x[static_cast<std::size_t> (k)]) + 1e-15f, 1e-6f);
}

} // namespace
