/*
 * Runs the BlkDsp block filters on float arrays and compares the results with outputs read from
 * filters.txt or worked out by hand. A table of cases pairs each filter with a factory for fresh
 * state, and one test drives the whole table twice, as a single block and as random cuts, so that
 * state carried between calls is checked too. The tests after it take single filters through delay
 * positions, short and long histories, tiny values and empty input. The last one runs the
 * recursive filters on several threads at once, each with its own state and signal copy.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "support/ReferenceData.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

const tovren_test::ReferenceFile& filterReference()
{
    // The static local is built on the first call and lives until the process ends, so references
    // into it stay valid in every test.
    static const tovren_test::ReferenceFile file ("filters.txt");
    return file;
}

// One filter with its own state, as a callable over a block.
using Block = std::function<void (float*, int)>;

// One row of the comparison table. make is a factory rather than a filter because each run needs
// state that no earlier run has touched.
struct FilterCase
{
    std::string name;
    std::function<Block()> make;   // a fresh filter with zeroed state
    // Key of the expected output in the reference file, not the output itself.
    std::string expected;
    int lateBy;                    // the medians' output delay against scipy's centred medfilt
    // Largest absolute difference from the reference. The medians use 0.0, since they only pick
    // out input values and so must match exactly.
    double tolerance;
};

std::vector<FilterCase> referenceCases()
{
    // The coefficient sets below are copies, not references, so the lambdas that capture them own
    // their data and don't depend on this function's locals.
    const auto& reference = filterReference();
    auto firFloat = reference.getFloat ("fir_c");
    auto firDouble = reference.get ("fir_c");
    auto allPole = reference.get ("iir_a");
    auto bqA = reference.get ("biquad_a");
    auto bqB = reference.get ("biquad_b");
    // Each make call allocates new zeroed state behind a shared_ptr. Copying a Block copies the
    // pointer, so the copies go on sharing one state, and only another make call gives an
    // independent filter.
    return {
        { "fir float", [=] () mutable -> Block {
              // Order 32 means 32 remembered inputs but 33 coefficients, the extra one weighting
              // the current sample.
              auto state = std::make_shared<std::vector<float>> (32, 0.0f);
              return [c = firFloat, state] (float* x, int n) mutable { BlkDsp::fir (x, n, c.data(), 32, state->data()); };
          }, "fir_y", 0, 2e-6 },
        { "fir double", [=] () -> Block {
              // Same filter with double coefficients and still a float state, held to a tighter
              // tolerance than the float version.
              auto state = std::make_shared<std::vector<float>> (32, 0.0f);
              return [c = firDouble, state] (float* x, int n) mutable { BlkDsp::fir (x, n, c.data(), 32, state->data()); };
          }, "fir_y", 0, 5e-7 },
        { "iir", [=] () -> Block {
              // The order 4 recursion keeps four past values in double although the signal is
              // float.
              auto state = std::make_shared<std::vector<double>> (4, 0.0);
              return [a = allPole, state] (float* x, int n) mutable { BlkDsp::iir (x, n, a.data(), 4, state->data()); };
          }, "iir_y", 0, 2e-6 },
        { "iir1", [] () -> Block {
              auto state = std::make_shared<float> (0.0f);
              return [state] (float* x, int n)
              {
                  // These coefficients are written here and not read from the file, so they have
                  // to agree with the ones behind iir1_y. Changing one side alone breaks the case.
                  float a[2] = { 1.0f, -0.85f }, b[2] = { 0.3f, -0.2f };
                  BlkDsp::iir1 (x, n, a, b, state.get());
              };
          }, "iir1_y", 0, 2e-6 },
        { "biquad", [=] () -> Block {
              auto state = std::make_shared<std::vector<double>> (2, 0.0);
              return [a = bqA, b = bqB, state] (float* x, int n) mutable
              {
                  BlkDsp::biquad (x, n, a.data(), b.data(), state->data());
              };
          }, "biquad_y", 0, 1e-6 },
        { "med3", [] () -> Block {
              // A median over the current sample and the two in the state is centred on the
              // previous sample, hence one sample late. med5 keeps four and is two late.
              auto state = std::make_shared<std::vector<float>> (2, 0.0f);
              return [state] (float* x, int n) { BlkDsp::med3 (x, n, state->data()); };
          }, "medfilt3", 1, 0.0 },
        { "med5", [] () -> Block {
              auto state = std::make_shared<std::vector<float>> (4, 0.0f);
              return [state] (float* x, int n) { BlkDsp::med5 (x, n, state->data()); };
          }, "medfilt5", 2, 0.0 },
    };
}

// Splits total into block lengths from 0 to 40 that add up to exactly total. Zero lengths are kept
// on purpose, so empty calls in mid-stream are covered too. The fixed seed makes a run repeatable.
std::vector<int> randomCuts (int total, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> length (0, 40);
    std::vector<int> cuts;
    for (int done = 0; done < total;)
    {
        // Clipping to what is left makes the last block fit: for a total of 50, draws of 30, 0 and
        // 35 give 30, 0 and 20.
        const int next = std::min (length (random), total - done);
        cuts.push_back (next);
        done += next;
    }
    return cuts;
}

// Filters the signal in place, piece by piece, through one Block, so its state carries over each
// cut. The cuts must not add up to more than the signal's length, as nothing here checks it.
void runInBlocks (const Block& filter, std::vector<float>& signal, const std::vector<int>& cuts)
{
    int done = 0;
    for (const int n : cuts)
    {
        filter (signal.data() + done, n);
        done += n;
    }
}

TEST (DspToolkitFilters, MatchScipyInOneBlockAndInRandomBlocks)
{
    const auto& reference = filterReference();
    const auto input = reference.getFloat ("x");
    const int total = static_cast<int> (input.size());
    for (const auto& filterCase : referenceCases())
    {
        SCOPED_TRACE (filterCase.name);
        auto whole = input;
        // The filter overwrites its input, so both runs start from their own copy of the signal,
        // and each calls make for its own zeroed state.
        filterCase.make() (whole.data(), total);
        auto cut = input;
        runInBlocks (filterCase.make(), cut, randomCuts (total, 28));

        const auto& expected = reference.get (filterCase.expected);
        // Skips the outputs that come before the reference begins: for med5, whole[2] is compared
        // with expected[0], and the reference's last two values go unused.
        for (int i = filterCase.lateBy; i < total; ++i)
            ASSERT_NEAR (whole[i], expected[i - filterCase.lateBy], filterCase.tolerance) << "at " << i;
        for (int i = 0; i < total; ++i)
        {
            // Blocks never change the result beyond the tiny offsets of the recursive sections.
            if (filterCase.name == "iir1" || filterCase.name == "biquad")
                ASSERT_NEAR (cut[i], whole[i], 1e-12) << "at " << i;
            else
                ASSERT_EQ (cut[i], whole[i]) << "at " << i;
        }
    }
}

//==================================================================================================
TEST (DspToolkitFilters, DelayIsExactlySizeSamplesLateWhateverTheBlocks)
{
    constexpr int size = 4;
    std::vector<float> line (size, 0.0f), output (2);
    int position = 0;
    for (int block = 0; block < 6; ++block)
    {
        // Sample k of the stream carries the value k + 1, so every output names the input it came
        // from.
        float input[2] = { float (2 * block + 1), float (2 * block + 2) };
        BlkDsp::delay (output.data(), input, 2, line.data(), position, size);
        // Two samples per call in a line of four: the position goes to 2, then wraps to 0.
        EXPECT_EQ (position, block % 2 == 0 ? 2 : 0);
        for (int i = 0; i < 2; ++i)
        {
            // The first four outputs are the zeros the line began with. Sample 4 then gives 4 - 4
            // + 1 = 1, the very first input.
            const int sample = 2 * block + i;
            EXPECT_EQ (output[i], sample < size ? 0.0f : float (sample - size + 1)) << "sample " << sample;
        }
    }

    // Blocks longer than the line keep the position and still delay by exactly size samples.
    float pair[2] = { 13, 14 };
    // After twelve samples the line holds 9 to 12. This call takes out 9 and 10 and stores 13 and
    // 14, which leaves the position in the middle of the line for the long block.
    BlkDsp::delay (output.data(), pair, 2, line.data(), position, size);
    ASSERT_EQ (position, 2);
    std::vector<float> input (10), longOutput (10);
    for (int i = 0; i < 10; ++i)
        input[i] = float (15 + i);
    // The output starts with the four stored values 11 to 14 and goes on with the block's own
    // first six, 15 to 20. The last four inputs, 21 to 24, stay in the line. The position stays at
    // 2, although ten steps round a line of four would end at 0.
    BlkDsp::delay (longOutput.data(), input.data(), 10, line.data(), position, size);
    EXPECT_EQ (position, 2);
    EXPECT_EQ (longOutput, (std::vector<float> { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 }));
    float next[3] = { 25, 26, 27 }, out[3];
    BlkDsp::delay (out, next, 3, line.data(), position, size);
    EXPECT_EQ (std::vector<float> (out, out + 3), (std::vector<float> { 21, 22, 23 }));

    // An out-of-range position is clamped for the call, not written back by a long block.
    position = 99;
    BlkDsp::delay (longOutput.data(), input.data(), 10, line.data(), position, size);
    EXPECT_EQ (position, 99);

    // Random blocks, shorter and longer than the line, in a row.
    std::vector<float> line7 (7, 0.0f), signal (400), delayed (400);
    for (int i = 0; i < 400; ++i)
        signal[i] = float (i + 1);
    // The position still holds 99 from the check above, so it has to be reset before the new line
    // is used.
    position = 0;
    int done = 0;
    for (const int n : randomCuts (400, 7))
    {
        BlkDsp::delay (delayed.data() + done, signal.data() + done, n, line7.data(), position, 7);
        done += n;
    }
    // The inputs are distinct, nonzero and exact in float, so one lost, repeated or shifted sample
    // shows up as a mismatch.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (delayed[i], i < 7 ? 0.0f : signal[i - 7]) << "at " << i;

    // size 0 copies.
    BlkDsp::delay (longOutput.data(), input.data(), 10, line.data(), position, 0);
    EXPECT_EQ (longOutput, input);
}

TEST (DspToolkitFilters, FirTakesShortBlocksHistoryFromItsState)
{
    // Order 3 fed one sample at a time, then a block of two: the state keeps the older inputs.
    float c[4] = { 1.0f, 10.0f, 100.0f, 1000.0f };
    std::vector<float> state (3, 0.0f);
    float x[2] = { 1.0f, 0.0f };
    BlkDsp::fir (x, 1, c, 3, state.data());
    EXPECT_EQ (x[0], 1.0f);
    // The state is ordered newest first, and slots not yet reached keep their zeros.
    EXPECT_EQ (state, (std::vector<float> { 1.0f, 0.0f, 0.0f }));
    x[0] = 2.0f;
    x[1] = 3.0f;
    BlkDsp::fir (x, 2, c, 3, state.data());
    // 1 * 2 + 10 * 1 = 12, where the 1 comes from the state. The next output is 3 + 10 * 2 + 100 *
    // 1 = 123, mixing the block's own input with the state.
    EXPECT_EQ (x[0], 12.0f);
    EXPECT_EQ (x[1], 123.0f);
    EXPECT_EQ (state, (std::vector<float> { 3.0f, 2.0f, 1.0f }));

    // Order 0 scales.
    float y[3] = { 1.0f, -2.0f, 0.5f };
    float gain = 3.0f;
    // Order 0 has no past inputs, so the state pointer may be null.
    BlkDsp::fir (y, 3, &gain, 0, nullptr);
    EXPECT_EQ (std::vector<float> (y, y + 3), (std::vector<float> { 3.0f, -6.0f, 1.5f }));

    // Orders above the stack scratch take a heap scratch and still give the direct sum.
    constexpr int order = 1500, n = 1700;
    std::vector<float> taps (order + 1), longState (order, 0.0f), signal (n);
    for (int j = 0; j <= order; ++j)
        taps[j] = 1.0f / float (1 + j % 7);
    for (int i = 0; i < n; ++i)
        signal[i] = float (i % 5) - 2.0f;
    auto filtered = signal;
    // The blocks of 600 and 1100 are both shorter than the order, so the state must keep part of
    // the old history beside the new inputs.
    BlkDsp::fir (filtered.data(), 600, taps.data(), order, longState.data());
    BlkDsp::fir (filtered.data() + 600, n - 600, taps.data(), order, longState.data());
    // Looks at both sides of the block seam (599, 600) and of the point where all 1501 taps first
    // meet real input (1499, 1500), plus both ends.
    for (const int k : { 0, 599, 600, 1499, 1500, n - 1 })
    {
        double sum = 0.0;
        for (int j = 0; j <= std::min (k, order); ++j)
            sum += double (taps[j]) * signal[k - j];
        EXPECT_NEAR (filtered[k], sum, 2e-3) << "at " << k;
    }
}

TEST (DspToolkitFilters, IirFlushesTinyOutputsToZero)
{
    double a[2] = { 1.0, -0.5 };
    double state[1] = { 0.0 };
    std::vector<float> x (40, 0.0f);
    // The output halves at every step: sample 9 is about 1.95e-15 and survives, while sample 10 is
    // about 9.8e-16 and must be exactly zero. Values right at the 1e-15 limit are left unchecked,
    // since rounding could put them on either side.
    x[0] = 1e-12f;
    BlkDsp::iir (x.data(), 40, a, 1, state);
    for (int k = 0; k < 40; ++k)
    {
        const double exact = 1e-12 * std::pow (0.5, k);
        if (exact >= 1.0000001e-15)
            EXPECT_FLOAT_EQ (x[k], float (double (1e-12f) * std::pow (0.5, k))) << "at " << k;
        else if (exact < 0.99999e-15)
            EXPECT_EQ (x[k], 0.0f) << "at " << k;
    }
    // The state has to be flushed as well, or the recursion would go on shrinking it towards
    // subnormals.
    EXPECT_EQ (state[0], 0.0);
}

TEST (DspToolkitFilters, BiquadOffsetsStayTinyAndKeepDecaysOutOfDenormals)
{
    // An identity section turns silence into its offsets, two samples late and bounded.
    double a[3] = { 1.0, 0.0, 0.0 }, b[3] = { 1.0, 0.0, 0.0 }, state[2] = { 0.0, 0.0 };
    std::vector<float> x (64, 0.0f);
    BlkDsp::biquad (x.data(), 64, a, b, state);
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_EQ (x[1], 0.0f);
    for (int k = 2; k < 64; ++k)
    {
        EXPECT_NE (x[k], 0.0f) << "at " << k;
        EXPECT_LE (std::abs (x[k]), 1.5e-15f) << "at " << k;
    }

    // A resonant low-pass rings down and then hovers at the offset level, never subnormal.
    double lowA[3] = { 1.0, -1.99, 0.9901 }, lowB[3] = { 1e-4, 2e-4, 1e-4 }, lowState[2] = { 0.0, 0.0 };
    std::vector<float> ring (200000, 0.0f);
    ring[0] = 1.0f;
    BlkDsp::biquad (ring.data(), 200000, lowA, lowB, lowState);
    for (const double s : lowState)
        EXPECT_NE (std::fpclassify (s), FP_SUBNORMAL);
    EXPECT_LT (std::abs (ring.back()), 1e-12f);
    EXPECT_NE (std::fpclassify (ring.back()), FP_SUBNORMAL);
}

TEST (DspToolkitFilters, FirstOrderSectionsGlideAndStayOutOfDenormals)
{
    // Equal start and end sets act as iir1; changing sets follow the per-sample coefficients.
    std::vector<float> input (37);
    for (int i = 0; i < 37; ++i)
        input[i] = std::sin (0.3f * i);
    float a[2] = { 1.0f, -0.6f }, b[2] = { 0.5f, 0.25f };
    auto fixed = input, glided = input;
    float fixedState = 0.0f, glideState = 0.0f;
    BlkDsp::iir1 (fixed.data(), 37, a, b, &fixedState);
    // The argument order is start a, end a, start b, end b. Passing each set twice leaves nothing
    // to glide.
    BlkDsp::viir1 (glided.data(), 37, a, a, b, b, &glideState);
    for (int i = 0; i < 37; ++i)
        EXPECT_NEAR (glided[i], fixed[i], 1e-12) << "at " << i;

    float aEnd[2] = { 1.0f, 0.4f }, bEnd[2] = { -0.5f, 1.0f };
    glided = input;
    glideState = 0.0f;
    BlkDsp::viir1 (glided.data(), 37, a, aEnd, b, bEnd, &glideState);
    // Reference recursion in double, with s as the previous w. Each coefficient goes from its
    // start to its end value, such as a1 from -0.6 to 0.4.
    double s = 0.0;
    for (int i = 0; i < 37; ++i)
    {
        // Dividing by 36 and not 37 puts the last of the 37 samples exactly on the end set.
        const double t = i / 36.0;
        const double a1 = -0.6 + t, b0 = 0.5 - t, b1 = 0.25 + 0.75 * t;
        const double w = input[i] - a1 * s;
        EXPECT_NEAR (glided[i], b0 * w + b1 * s, 1e-5) << "at " << i;
        s = w;
    }
    float single = 2.0f, singleState = 0.0f;
    BlkDsp::viir1 (&single, 1, a, aEnd, b, bEnd, &singleState);
    EXPECT_FLOAT_EQ (single, 1.0f);   // start set: b0 = 0.5

    // Decaying into silence, the state settles at the offsets instead of sinking into subnormals.
    std::vector<float> silence (4096, 0.0f);
    silence[0] = 1.0f;
    float decay[2] = { 1.0f, -0.5f };
    float state = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        BlkDsp::iir1 (silence.data(), 4096, decay, b, &state);
        // iir1 wrote its output into the buffer, so it must be zeroed again to be silence for the
        // next block.
        std::fill (silence.begin(), silence.end(), 0.0f);
    }
    // With a factor of 0.5 per sample, a float started at 1 would turn subnormal after about 127
    // steps, well inside the first block.
    EXPECT_NE (std::fpclassify (state), FP_SUBNORMAL);
    EXPECT_LT (std::abs (state), 1e-14f);
}

TEST (DspToolkitFilters, MediansRemoveOutliersAndPassConstants)
{
    std::vector<float> x { 2, 2, 2, 2, 9, 2, 2, 2, 2 };
    // States filled with the constant keep the first outputs at 2; zeroed ones would let zeros
    // into the early medians.
    float state3[2] = { 2, 2 }, state5[4] = { 2, 2, 2, 2 };
    auto three = x, five = x;
    BlkDsp::med3 (three.data(), 9, state3);
    BlkDsp::med5 (five.data(), 9, state5);
    EXPECT_EQ (three, std::vector<float> (9, 2.0f));
    EXPECT_EQ (five, std::vector<float> (9, 2.0f));

    // One-sample blocks: med3's state moves along.
    float s[2] = { 0, 0 };
    std::vector<float> out;
    for (const float v : { 5.0f, 1.0f, 3.0f, 4.0f })
    {
        float sample = v;
        BlkDsp::med3 (&sample, 1, s);
        out.push_back (sample);
    }
    // The medians are of (0, 0, 5), (0, 5, 1), (5, 1, 3) and (1, 3, 4).
    EXPECT_EQ (out, (std::vector<float> { 0, 1, 3, 3 }));
}

TEST (DspToolkitFilters, EmptyCallsLeaveStateAlone)
{
    double a[3] = { 1.0, 0.5, 0.25 }, b[3] = { 1.0, 1.0, 1.0 }, state[2] = { 0.125, -0.5 };
    float x = 7.0f, medState[2] = { 1.0f, 2.0f };
    BlkDsp::biquad (&x, 0, a, b, state);
    BlkDsp::med3 (&x, 0, medState);
    // Here the block has one sample but the order is 0, so the sample must pass through unchanged
    // and the state stay untouched.
    BlkDsp::iir (&x, 1, a, 0, state);
    EXPECT_EQ (x, 7.0f);
    EXPECT_EQ (state[0], 0.125);
    EXPECT_EQ (state[1], -0.5);
    EXPECT_EQ (medState[0], 1.0f);
    EXPECT_EQ (medState[1], 2.0f);
}

TEST (DspToolkitFilters, ConcurrentFiltersAgreeWithOneThread)
{
    // Every thread runs the recursive sections (whose offset generators are the only shared-looking
    // state) on its own copy of one signal; all results agree to the offsets' size.
    std::vector<float> signal (2048);
    for (int i = 0; i < 2048; ++i)
        signal[i] = std::sin (0.01f * i * i);
    // Chains three filters in 256-sample blocks over one buffer. All state is local and the
    // captured signal is only read, so threads can call it at the same time.
    auto run = [&signal]
    {
        auto x = signal;
        float a[2] = { 1.0f, -0.9f }, b[2] = { 0.1f, 0.0f }, s1 = 0.0f, sv = 0.0f;
        double bqA[3] = { 1.0, -1.8, 0.85 }, bqB[3] = { 0.0125, 0.025, 0.0125 }, bqState[2] = { 0.0, 0.0 };
        for (int done = 0; done < 2048; done += 256)
        {
            BlkDsp::iir1 (x.data() + done, 256, a, b, &s1);
            BlkDsp::viir1 (x.data() + done, 256, a, a, b, b, &sv);
            BlkDsp::biquad (x.data() + done, 256, bqA, bqB, bqState);
        }
        return x;
    };
    const auto expected = run();
    constexpr int numThreads = 4;
    QVXOverlap overlap (std::vector<int> (numThreads, 1));   // runs per thread
    std::vector<std::vector<std::vector<float>>> results (numThreads);
    std::vector<std::thread> threads;
    // results already has its full size, so each thread's reference to its own entry stays valid
    // and no two threads append to the same vector.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&overlap, &own = results[(std::size_t) t], &run, t]
        {
            while (overlap.next (t))
                own.push_back (run());
        });
    for (auto& thread : threads)
        thread.join();
    // Without threads that really ran at the same time, the agreement below would prove nothing
    // about concurrency.
    EXPECT_TRUE (overlap.overlapped());
    for (const auto& own : results)
        for (const auto& result : own)
            for (int i = 0; i < 2048; ++i)
                ASSERT_NEAR (result[i], expected[i], 1e-12) << "at " << i;
}

} // namespace
