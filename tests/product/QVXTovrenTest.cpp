/*
 * Checks the phaser's audio loop against a plain reference, its modelled magnitude against
 * measured sines and known shapes, and the counter that tells when a new response was published.
 * Each test calls prepareToPlay once, then prepareBlock with the settings followed by processBlock
 * for every block. The modelled magnitude and the counter are read after blocks have run, so they
 * reflect the settings those blocks used. Ramps span several blocks, which is why many checks
 * first run blocks just to settle.
 */
#include "product/QVXTovren.h"

#include "tests/product/QVXReferencePhaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    QVXTovren::BlockSettings defaultSettings()
    {
        QVXTovren::BlockSettings s;
        // The tests below overwrite some of these by index: 3 is depth, 9 feedback, 10 bend, 11
        // the centre in Hz, 12 spread and 13 stereo.
        s.mapped = { 0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.25f, 0.0f, 0.4995f, 0.0f, 650.0f, 0.0f, 0.0f };
        return s;
    }

    // Indices 0, 1, 2 and 4 keep their defaults. The order of the draws is part of the test data:
    // moving or adding one changes all later settings for the same seed.
    QVXTovren::BlockSettings randomSettings (std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const auto bipolar = [&] { return unit (random) * 2.0f - 1.0f; };
        auto s = defaultSettings();
        s.mapped[3] = bipolar();
        s.mapped[5] = unit (random);
        s.mapped[6] = unit (random);
        s.mapped[7] = unit (random) - 0.5f;
        s.mapped[8] = bipolar();
        // The factor keeps the feedback at 0.999 or less.
        s.mapped[9] = unit (random) * 0.999f;
        s.mapped[10] = bipolar();
        // The centre is spread evenly in pitch from 40 Hz to 10 kHz: a draw of 0.5 gives 40 *
        // sqrt(250), about 632 Hz.
        s.mapped[11] = 40.0f * std::pow (250.0f, unit (random));
        s.mapped[12] = bipolar();
        s.mapped[13] = bipolar();
        s.modRateHz = 0.01 + 19.99 * unit (random);
        s.stereoRandomize = unit (random) < 0.5f;
        s.numberOfNotches = (int) (unit (random) * 30.0f) - 2;   // also 0, negative and above 24
        s.phaserMode = (int) (unit (random) * 9.0f) - 1;         // also -1 and 7
        s.crossFeedback = unit (random) < 0.5f;
        s.modBypass = unit (random) < 0.3f;
        return s;
    }
}

TEST (QVXTovrenTest, FastLoopMatchesThePlainReferenceOnRandomSettings)
{
    constexpr float sampleRate = 48000.0f;
    std::mt19937 random (77);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    QVXTovren phaser;
    phaser.prepareToPlay (sampleRate, 512.0f);
    QVXReferencePhaser reference;
    reference.prepare (sampleRate);

    std::vector<float> left (512), right (512), refLeft (512), refRight (512);
    auto settings = defaultSettings();

    for (int block = 0; block < 400; ++block)
    {
        // Hold settings for a few blocks at a time so settled stretches are checked as well as ramps.
        if (block % 3 == 0)
            settings = randomSettings (random);

        // Settings change every third block, so each set is held for 512 + 1 + 0 = 513 samples or
        // 256 + 37 + 300 = 593. The buffers hold 512, the largest size allowed here.
        const int n = std::array<int, 6> { 512, 1, 0, 256, 37, 300 }[(size_t) block % 6];
        for (int i = 0; i < n; ++i)
        {
            // Both sides process in place, so each gets its own copy. Left and right are
            // independent noise, so swapped channels would show.
            left[(size_t) i] = refLeft[(size_t) i] = unit (random);
            right[(size_t) i] = refRight[(size_t) i] = unit (random);
        }

        phaser.prepareBlock (settings, n);
        phaser.processBlock (left.data(), right.data(), n);
        // The reference takes the LFO values the phaser has just used, so this must follow
        // prepareBlock, and the LFO's own movement is not checked here.
        reference.block (settings, phaser.getLfoValue (0), phaser.getLfoValue (1), refLeft.data(), refRight.data(), n);

        for (int i = 0; i < n; ++i)
        {
            // Neither side is reset between blocks, so an error left in the state by one block
            // also shows in later ones.
            ASSERT_NEAR (left[(size_t) i], refLeft[(size_t) i], 1.0e-5f) << "block " << block << " sample " << i;
            ASSERT_NEAR (right[(size_t) i], refRight[(size_t) i], 1.0e-5f) << "block " << block << " sample " << i;
        }
    }
}

namespace
{
    // Steady-state gain of a sine through the phaser, from one DFT bin over whole periods after the
    // ramps and filter transients have died away.
    std::array<double, 2> measureGain (QVXTovren& phaser, const QVXTovren::BlockSettings& settings, float hz, float sampleRate)
    {
        constexpr int blockSize = 256;
        const int settle = (int) sampleRate / 2;
        // Whole periods covering at least a quarter second: 440 Hz gives 110 periods, which last
        // 12000 samples at 48 kHz. A partial period would leave a remainder in the sum and bias
        // the gain.
        const int periods = (int) std::ceil (hz * 0.25f);
        const int measured = (int) std::round ((float) periods * sampleRate / hz);
        std::vector<float> left (blockSize), right (blockSize);
        std::complex<double> sum[2] {};
        int n = 0;

        while (n < settle + measured)
        {
            // The last block is cut short so that exactly settle + measured samples run: 36000
            // samples make 140 full blocks and one of 160.
            const int count = std::min (blockSize, settle + measured - n);
            // The phase follows the running sample index, so the sine continues across blocks.
            // Here n stays put; only the summing loop below advances it.
            for (int i = 0; i < count; ++i)
                left[(size_t) i] = right[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (n + i) / sampleRate);
            phaser.prepareBlock (settings, count);
            phaser.processBlock (left.data(), right.data(), count);
            for (int i = 0; i < count; ++i, ++n)
                if (n >= settle)
                {
                    const auto e = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * n / sampleRate);
                    sum[0] += (double) left[(size_t) i] * e;
                    sum[1] += (double) right[(size_t) i] * e;
                }
        }

        // A sine of amplitude A sums to A * measured / 2 in its own bin, hence the factor 2 /
        // measured.
        return { 2.0 * std::abs (sum[0]) / measured, 2.0 * std::abs (sum[1]) / measured };
    }
}

TEST (QVXTovrenTest, ModelledMagnitudeMatchesAMeasuredSineWithoutFeedback)
{
    constexpr float sampleRate = 48000.0f;
    struct Case { int mode, notches; float centre, spread, bend, stereo, depth; bool bypass, cross; };
    // One case for each mode from 0 to 6. Depth is zero in all of them, since a moving response
    // has no steady gain to measure.
    const Case cases[] {
        { 0, 6, 650.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, false },
        { 1, 12, 2000.0f, 0.0f, 0.5f, 0.3f, 0.0f, true, false },
        { 2, 4, 1000.0f, 0.4f, 0.0f, 0.0f, 0.0f, true, false },
        { 3, 8, 500.0f, -0.6f, -0.3f, 0.0f, 0.0f, false, false },
        { 4, 2, 3000.0f, 0.2f, 0.0f, -0.4f, 0.0f, false, true },
        { 5, 24, 800.0f, 0.0f, 0.2f, -0.5f, 0.0f, false, false },
        { 6, 8, 1200.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, true },
    };

    for (const auto& c : cases)
        for (const float hz : { 100.0f, 440.0f, 1000.0f, 3100.0f, 9000.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << c.mode << " at " << hz << " Hz");
            // A new phaser for each tone keeps filter state and ramps from the previous run out of
            // the measurement.
            QVXTovren phaser;
            phaser.prepareToPlay (sampleRate, 256.0f);
            auto s = defaultSettings();
            s.mapped[9] = 0.0f;   // the model's fixed feedback weights are exact only without feedback
            s.mapped[11] = c.centre;
            s.mapped[12] = c.spread;
            s.mapped[10] = c.bend;
            s.mapped[13] = c.stereo;
            s.mapped[3] = c.depth;
            s.phaserMode = c.mode;
            s.numberOfNotches = c.notches;
            s.modBypass = c.bypass;
            s.crossFeedback = c.cross;

            const auto measured = measureGain (phaser, s, hz, sampleRate);
            float left = 0.0f, right = 0.0f;
            // The model describes the blocks just run, so measureGain has to come first.
            phaser.getMagnitudeForFrequency (hz, 1.0f, left, right);
            // The fixed part keeps the check usable in a notch, where one percent of the gain is
            // almost nothing; at gain 1 the two parts allow 0.02.
            EXPECT_NEAR (left, measured[0], 0.01 + 0.01 * measured[0]);
            EXPECT_NEAR (right, measured[1], 0.01 + 0.01 * measured[1]);
        }
}

TEST (QVXTovrenTest, ModelledMagnitudeEdgeCases)
{
    QVXTovren phaser;
    phaser.prepareToPlay (48000.0f, 256.0f);
    auto s = defaultSettings();
    s.mapped[9] = 0.0f;
    s.modBypass = true;
    std::vector<float> silence (2048);

    // Captures the settings by reference, so a later call picks up a changed mode. Each call runs
    // 8 * 256 = 2048 samples.
    const auto settle = [&]
    {
        for (int b = 0; b < 8; ++b)
        {
            phaser.prepareBlock (s, 256);
            phaser.processBlock (silence.data(), silence.data() + 256, 256);
        }
    };

    // Classic: the chain against the dry signal; a full notch where the chain turns by half a cycle.
    settle();
    float minimum = 10.0f;
    // Steps of 0.2 percent, about 1.3 Hz near 650 Hz, are fine enough not to jump over a narrow
    // notch.
    for (float hz = 20.0f; hz < 20000.0f; hz *= 1.002f)
    {
        float left = 0.0f, right = 0.0f;
        phaser.getMagnitudeForFrequency (hz, 1.0f, left, right);
        // Equal halves of the dry signal and an all-pass turned by p add up to |cos(p / 2)|: never
        // above 1, and 0 at half a turn.
        EXPECT_LE (left, 1.0f + 1.0e-5f);
        minimum = std::min (minimum, left);
    }
    EXPECT_LT (minimum, 0.01f);

    // Dry only: flat whatever the phaser does.
    for (const float hz : { 50.0f, 650.0f, 5000.0f })
    {
        float left = 0.0f, right = 0.0f;
        phaser.getMagnitudeForFrequency (hz, 0.0f, left, right);
        EXPECT_FLOAT_EQ (left, 1.0f);
        EXPECT_FLOAT_EQ (right, 1.0f);
    }

    // Disperse without feedback: an all-pass chain alone.
    s.phaserMode = 6;
    settle();
    for (const float hz : { 50.0f, 650.0f, 5000.0f })
    {
        float left = 0.0f, right = 0.0f;
        phaser.getMagnitudeForFrequency (hz, 1.0f, left, right);
        EXPECT_NEAR (left, 1.0f, 1.0e-4f);
        EXPECT_NEAR (right, 1.0f, 1.0e-4f);
    }
}

TEST (QVXTovrenTest, ResponseGenerationChangesOnlyWithANewResponse)
{
    QVXTovren phaser;
    phaser.prepareToPlay (48000.0f, 256.0f);
    auto s = defaultSettings();
    s.modBypass = true;   // a moving LFO changes the response at every block
    std::vector<float> audio (512, 0.25f);
    const auto block = [&]
    {
        phaser.prepareBlock (s, 256);
        // The buffer is never refilled, so each block processes the previous output; only the
        // counter and the model are checked.
        phaser.processBlock (audio.data(), audio.data() + 256, 256);
    };

    // 200 blocks of 256 samples are a little over one second.
    for (int b = 0; b < 200; ++b)   // parameter ramps settle
        block();
    const auto settled = phaser.getResponseGeneration();
    for (int b = 0; b < 4; ++b)
        block();
    EXPECT_EQ (phaser.getResponseGeneration(), settled);

    // Each kind of change the display draws publishes: stage frequencies, feedback, structure.
    s.mapped[11] = 2000.0f;
    block();
    const auto moved = phaser.getResponseGeneration();
    EXPECT_NE (moved, settled);
    // The centre has to settle first; otherwise its ramp would still move the counter and hide
    // whether the feedback change does.
    for (int b = 0; b < 200; ++b)
        block();
    const auto movedSettled = phaser.getResponseGeneration();
    // The default is 0.4995, so even this step of 0.0005 has to publish a new response.
    s.mapped[9] = 0.5f;
    for (int b = 0; b < 200; ++b)
        block();
    EXPECT_NE (phaser.getResponseGeneration(), movedSettled);
    const auto withFeedback = phaser.getResponseGeneration();
    s.crossFeedback = ! s.crossFeedback;
    block();
    EXPECT_NE (phaser.getResponseGeneration(), withFeedback);

    // Unchanged again: the count stays, and the modelled response is the one last published.
    for (int b = 0; b < 200; ++b)
        block();
    const auto last = phaser.getResponseGeneration();
    float before[2] {}, after[2] {};
    phaser.getMagnitudeForFrequency (1000.0f, 1.0f, before[0], before[1]);
    block();
    phaser.getMagnitudeForFrequency (1000.0f, 1.0f, after[0], after[1]);
    EXPECT_EQ (phaser.getResponseGeneration(), last);
    // Exact equality is meant: with nothing published between the two calls, the model must give
    // the same floats.
    EXPECT_EQ (before[0], after[0]);
    EXPECT_EQ (before[1], after[1]);
}
