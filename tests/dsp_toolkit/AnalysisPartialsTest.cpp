/*
 * Checks how AudioAnalysis::mqtracks links spectral peaks into tracks from frame to frame, and how
 * mqsyn turns track segments back into samples. Tracker holds what the caller must carry between
 * calls, the track count and the frequency memory, so its tests feed frames in order and check the
 * bins and links that come out. A link is a position in the previous frame's track list, not a
 * bin. The synthesis tests compare mqsyn with closed-form phases computed in double precision,
 * with and without a given end phase.
 */
#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

using icstdsp::AudioAnalysis;

// Frequencies are stored as fractions of the sample rate: bin k is centred on k / 64, and a peak
// at 10.0 bins is stored as 0.15625.
constexpr int n = 64, h = n / 2;
constexpr double pi = 3.141592653589793;

// One frame's peaks: bin -> frequency in bins (the reassigned frequency times n).
struct Peak { int bin; double frequency; };

// The tracker's caller state and one frame's outputs, in arrays of exactly the documented sizes
// so that AddressSanitizer sees any write past them.
struct Tracker
{
    // Read back by frame as the previous tracks' frequencies in list order; only the first count
    // entries are valid, the rest may be left from older frames.
    std::vector<float> memory = std::vector<float> (2 * h + 1, 0.0f);
    int count = 0;
    std::vector<int> idx, links;
    std::vector<float> previousFrequencies;

    // Spreads a sparse peak list over full spectra for the overload below. Unlisted bins get
    // magnitude 0 and their centre frequency. Bins are not range-checked and must lie in 0 to 31.
    void frame (const std::vector<Peak>& peaks)
    {
        std::vector<float> fr (h), pk (h, 0.0f);
        for (int k = 0; k < h; ++k)
            fr[static_cast<std::size_t> (k)] = static_cast<float> (k) / n;
        for (const auto& p : peaks)
        {
            pk[static_cast<std::size_t> (p.bin)] = 1.0f;
            fr[static_cast<std::size_t> (p.bin)] = static_cast<float> (p.frequency / n);
        }
        frame (fr, pk);
    }

    void frame (std::vector<float> fr, std::vector<float> pk)
    {
        // Copied before the call, because mqtracks replaces the memory with the new frame's
        // frequencies while the new links still refer to the old ones.
        previousFrequencies.assign (memory.begin(), memory.begin() + count);
        // -9 is neither a bin nor a link, so an entry counted but never written shows up in the
        // comparisons. Assigning also restores the size that the last frame cut down.
        idx.assign (h, -9);
        links.assign (h, -9);
        AudioAnalysis::mqtracks (idx.data(), links.data(), count, fr.data(), pk.data(), memory.data(), n);
        idx.resize (static_cast<std::size_t> (count));
        links.resize (static_cast<std::size_t> (count));
    }
};

TEST (AnalysisPartials, FirstFrameStartsEveryTrackInBinOrder)
{
    Tracker t;
    t.frame ({ { 3, 3.1 }, { 10, 10.0 }, { 20, 19.8 } });
    EXPECT_EQ (t.idx, (std::vector<int> { 3, 10, 20 }));
    EXPECT_EQ (t.links, (std::vector<int> { -1, -1, -1 }));
    EXPECT_FLOAT_EQ (t.memory[2], 19.8f / n);
}

TEST (AnalysisPartials, IdenticalFramesContinueEveryTrack)
{
    Tracker t;
    const std::vector<Peak> peaks { { 3, 3.1 }, { 10, 10.0 }, { 20, 19.8 } };
    t.frame (peaks);
    t.frame (peaks);
    EXPECT_EQ (t.idx, (std::vector<int> { 3, 10, 20 }));
    EXPECT_EQ (t.links, (std::vector<int> { 0, 1, 2 }));
}

TEST (AnalysisPartials, JumpBeyondTheWindowEndsTheTrackAndStartsANewOne)
{
    Tracker t;
    t.frame ({ { 10, 10.0 }, { 20, 20.0 } });
    t.frame ({ { 10, 10.2 }, { 23, 23.0 } });   // 20 -> 23 is 15 %
    EXPECT_EQ (t.idx, (std::vector<int> { 10, 23 }));
    EXPECT_EQ (t.links, (std::vector<int> { 0, -1 }));
}

TEST (AnalysisPartials, LinksNameThePredecessorAfterAnEndedTrack)
{
    Tracker t;
    t.frame ({ { 5, 5.0 }, { 12, 12.0 }, { 25, 25.0 } });
    t.frame ({ { 12, 12.1 }, { 25, 24.9 } });   // the first track ends
    EXPECT_EQ (t.idx, (std::vector<int> { 12, 25 }));
    // Bin 12 is first in the new list but was second in the old one, so its link is 1, not its own
    // position 0.
    EXPECT_EQ (t.links, (std::vector<int> { 1, 2 }));
}

TEST (AnalysisPartials, CompetingTracksTakeTheFallbackOrEnd)
{
    // Previous peaks at 20 and 21; the best candidate of the first (bin 21 at 20.8) is closer to
    // the second, so the first takes its fallback (bin 19), the second takes bin 21.
    Tracker t;
    t.frame ({ { 20, 20.0 }, { 21, 21.0 } });
    // 20.8 is 0.8 bins from the first track but 0.2 from the second. 19.0 is 5 % below 20.0, still
    // just inside the first track's reach.
    t.frame ({ { 19, 19.0 }, { 21, 20.8 } });
    EXPECT_EQ (t.idx, (std::vector<int> { 19, 21 }));
    EXPECT_EQ (t.links, (std::vector<int> { 0, 1 }));

    // Without a fallback the first track ends.
    Tracker u;
    u.frame ({ { 20, 20.0 }, { 21, 21.0 } });
    u.frame ({ { 21, 20.8 } });
    EXPECT_EQ (u.idx, (std::vector<int> { 21 }));
    EXPECT_EQ (u.links, (std::vector<int> { 1 }));
}

TEST (AnalysisPartials, CrossingFrequenciesKeepBinOrderAndTheirPredecessors)
{
    // The track from 20.0 continues at bin 21 (19.9), the one from 20.6 at bin 20 (20.7): matched out
    // of bin order, emitted in bin order with new peaks between and around them, each bin once.
    Tracker t;
    t.frame ({ { 20, 20.0 }, { 21, 20.6 } });
    // 19.9 is 0.1 from 20.0 and 20.7 is 0.1 from 20.6, so those pairs win. 22.4 is almost 9 %
    // above 20.6, too far to continue it, and starts a track.
    t.frame ({ { 2, 2.0 }, { 20, 20.7 }, { 21, 19.9 }, { 22, 22.4 }, { 30, 30.0 } });
    EXPECT_EQ (t.idx, (std::vector<int> { 2, 20, 21, 22, 30 }));
    EXPECT_EQ (t.links, (std::vector<int> { -1, 1, 0, -1, -1 }));
}

TEST (AnalysisPartials, LastPreviousPeakIgnoresStaleMemory)
{
    // One previous peak at 10.0; memory[1] still holds 10.4 from an older frame. The best candidate
    // (bin 10 at 10.3) is taken, not the fallback (bin 9 at 9.6).
    Tracker t;
    // The state is set by hand, with count 1 making memory[1] invalid. Were 10.4 taken as a rival,
    // it would be nearer to 10.3 (0.1) than the real track at 10.0 (0.3) and would push that track
    // down to bin 9.
    t.count = 1;
    t.memory[0] = 10.0f / n;
    t.memory[1] = 10.4f / n;
    t.frame ({ { 9, 9.6 }, { 10, 10.3 } });
    EXPECT_EQ (t.idx, (std::vector<int> { 9, 10 }));
    EXPECT_EQ (t.links, (std::vector<int> { -1, 0 }));
}

TEST (AnalysisPartials, RandomFramesNeverOverflowRepeatOrMislink)
{
    std::mt19937 generator (31);
    // More than half a bin either way, so neighbours can swap order in frequency: bin 7 may lie at
    // 7.6 and bin 8 at 7.4.
    std::uniform_real_distribution<float> jitter (-0.6f, 0.6f);
    std::bernoulli_distribution present (0.6);
    Tracker t;
    for (int frame = 0; frame < 300; ++frame)
    {
        std::vector<float> fr (h), pk (h, 0.0f);
        for (int k = 0; k < h; ++k)
        {
            fr[static_cast<std::size_t> (k)] = (static_cast<float> (k) + jitter (generator)) / n;
            pk[static_cast<std::size_t> (k)] = present (generator) ? 1.0f : 0.0f;
        }
        const auto frequencies = fr;
        // The links index the list as it was before this call, so their upper limit has to be
        // saved before count changes.
        const int before = t.count;
        t.frame (fr, pk);
        ASSERT_LE (t.count, h);
        std::vector<bool> used (static_cast<std::size_t> (before), false);
        for (std::size_t i = 0; i < t.idx.size(); ++i)
        {
            const int bin = t.idx[i];
            ASSERT_GE (bin, 0);
            ASSERT_LT (bin, h);
            ASSERT_GT (pk[static_cast<std::size_t> (bin)], 0.0f);
            if (i > 0)
                ASSERT_LT (t.idx[i - 1], bin) << "frame " << frame;
            const int link = t.links[i];
            ASSERT_GE (link, -1);
            ASSERT_LT (link, before);
            if (link >= 0)
            {
                ASSERT_FALSE (used[static_cast<std::size_t> (link)]);
                used[static_cast<std::size_t> (link)] = true;
                const float previous = t.previousFrequencies[static_cast<std::size_t> (link)];
                // Within the predecessor's +-5 % window, widened by the half-bin rounding of its edges.
                EXPECT_LE (std::abs (frequencies[static_cast<std::size_t> (bin)] - previous), 0.05f * previous + 1.6f / n);
            }
        }
    }
}

TEST (AnalysisPartials, TransformLengthsOutsideTheContractWriteNothing)
{
    std::vector<float> fr (8, 0.1f), pk (8, 1.0f), memory (17, 0.5f);
    std::vector<int> idx (8, -9), links (8, -9);
    for (const int length : { 0, 2, 12 })
    {
        int count = 3;
        AudioAnalysis::mqtracks (idx.data(), links.data(), count, fr.data(), pk.data(), memory.data(), length);
        EXPECT_EQ (count, 3);
    }
    EXPECT_EQ (idx, std::vector<int> (8, -9));
    EXPECT_EQ (memory, std::vector<float> (17, 0.5f));
}

//==================================================================================================
// Resynthesis

// The cubic through phase p0 with slope w0 at 0 and phase p1 + 2 pi M with slope w1 at n, M the
// whole turns that make the phase path smoothest.
double cubicPhase (int k, int length, double f0, double f1, double p0, double p1)
{
    const double w0 = 2 * pi * f0, w1 = 2 * pi * f1;
    // floor (x + 0.5) picks the whole turns nearest to the advance at the mean frequency. With f0
    // = f1 = 0.05 over 256 samples that is 12.8 turns; an end phase wrapped to -0.2 turns from p0
    // gets 13 turns added, an unwrapped one 0, giving the same curve.
    const double turns = std::floor ((p0 + (w0 + w1) * length / 2 - p1) / (2 * pi) + 0.5);
    const double d = p1 + 2 * pi * turns - p0 - w0 * length;
    // Solves alpha n^2 + beta n^3 = d for the end phase and 2 alpha n + 3 beta n^2 = w1 - w0 for
    // the end slope: n times the second minus twice the first leaves beta n^3.
    const double beta = ((w1 - w0) * length - 2 * d) / std::pow (length, 3);
    const double alpha = (d - beta * std::pow (length, 3)) / (length * length);
    return p0 + w0 * k + alpha * k * k + beta * k * k * k;
}

TEST (AnalysisPartials, CubicSynthesisFollowsTheClosedFormPhase)
{
    struct Case { double f0, f1, a0, a1, p0, p1; };
    for (const int length : { 256, 77, 9 })
    for (const auto& c : { Case { 0.05, 0.05, 0.5, 0.5, 0.3, 0.3 + 2 * pi * 0.05 * 256 },
                           Case { 0.05, 0.0523, 0.2, 0.9, -1.0, 2.5 },
                           Case { 0.31, 0.29, 1.0, 0.0, 3.0, -3.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.f0 << " -> " << c.f1 << " over " << length);
        std::vector<float> y (static_cast<std::size_t> (length), 0.25f);
        AudioAnalysis::mqsyn (y.data(), length, static_cast<float> (c.f0), static_cast<float> (c.f1),
                              static_cast<float> (c.a0), static_cast<float> (c.a1), static_cast<float> (c.p0),
                              static_cast<float> (std::remainder (c.p1, 2 * pi)));
        for (int k = 0; k < length; ++k)
        {
            // The ramp reaches a1 at k = length, one past the end; going from 1 to 0 over 9
            // samples, the last one still has 1/9.
            const double amplitude = c.a0 + (c.a1 - c.a0) * k / length;
            const double expected = 0.25 + amplitude * std::cos (cubicPhase (k, length, c.f0, c.f1, c.p0, c.p1));
            ASSERT_NEAR (y[static_cast<std::size_t> (k)], expected, 1e-4) << k;
        }
    }
}

TEST (AnalysisPartials, QuadraticSynthesisSweepsAndReturnsItsEndPhase)
{
    constexpr int length = 300;
    for (const double f1 : { 0.1, 0.13 })
    {
        constexpr double f0 = 0.1, p0 = 2.0;
        std::vector<float> y (length, 0.0f);
        const float end = AudioAnalysis::mqsyn (y.data(), length, static_cast<float> (f0), static_cast<float> (f1),
                                                0.6f, 0.6f, static_cast<float> (p0));
        for (int k = 0; k < length; ++k)
        {
            const double phase = p0 + 2 * pi * f0 * k + pi * (f1 - f0) * k * k / length;
            ASSERT_NEAR (y[static_cast<std::size_t> (k)], 0.6 * std::cos (phase), 1e-4) << k;
        }
        // The phase at k = length, one past the last sample. From 0.1 to 0.13 over 300 samples it
        // advances 34.5 turns, so 2.0 ends at 2.0 + pi, wrapped to about -1.14.
        const double wrapped = std::remainder (p0 + pi * (f0 + f1) * length, 2 * pi);
        EXPECT_NEAR (end, wrapped, 1e-4);
        EXPECT_GE (end, -3.1415927f);
        EXPECT_LT (end, 3.1415927f);
    }
}

TEST (AnalysisPartials, SynthesisAddsIntoItsOutput)
{
    std::vector<float> once (128, 0.0f), twice (128, 0.0f);
    AudioAnalysis::mqsyn (once.data(), 128, 0.07f, 0.08f, 0.3f, 0.5f, 1.0f, -2.0f);
    for (int i = 0; i < 2; ++i)
        AudioAnalysis::mqsyn (twice.data(), 128, 0.07f, 0.08f, 0.3f, 0.5f, 1.0f, -2.0f);
    std::vector<float> sweepOnce (128, 0.0f), sweepTwice (128, 0.0f);
    AudioAnalysis::mqsyn (sweepOnce.data(), 128, 0.07f, 0.08f, 0.3f, 0.5f, 1.0f);
    for (int i = 0; i < 2; ++i)
        AudioAnalysis::mqsyn (sweepTwice.data(), 128, 0.07f, 0.08f, 0.3f, 0.5f, 1.0f);
    for (int k = 0; k < 128; ++k)
    {
        EXPECT_FLOAT_EQ (twice[static_cast<std::size_t> (k)], 2.0f * once[static_cast<std::size_t> (k)]);
        EXPECT_FLOAT_EQ (sweepTwice[static_cast<std::size_t> (k)], 2.0f * sweepOnce[static_cast<std::size_t> (k)]);
    }

    // Nothing to add for n <= 0; the sweep still returns its start phase, wrapped.
    float untouched = 5.0f;
    AudioAnalysis::mqsyn (&untouched, 0, 0.1f, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f);
    // 4.0 lies above pi, so one turn comes off, leaving about -2.283.
    EXPECT_NEAR (AudioAnalysis::mqsyn (&untouched, 0, 0.1f, 0.1f, 1.0f, 1.0f, 4.0f), 4.0f - 2 * pi, 1e-5);
    EXPECT_EQ (untouched, 5.0f);
}

} // namespace
