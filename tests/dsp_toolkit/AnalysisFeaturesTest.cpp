#include "dsp_toolkit/analysis/AudioAnalysis.h"
#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using icstdsp::AudioAnalysis;

TEST (AnalysisFeatures, FlatnessAgreesWithScipyGmeanOverMean)
{
    const tovren_test::ReferenceFile reference ("analysis.txt");
    auto s = reference.getFloat ("flat_s");
    const int n = static_cast<int> (s.size());
    // Bins 20 ... 90 of 128: bin b lies at b / 256 cycles per sample; the edges in either order.
    EXPECT_NEAR (AudioAnalysis::spectralflatness (s.data(), n, 20.0f / 256, 90.0f / 256), reference.get ("flat_value")[0], 2e-6);
    EXPECT_NEAR (AudioAnalysis::spectralflatness (s.data(), n, 90.2f / 256, 19.8f / 256), reference.get ("flat_value")[0], 2e-6);
}

TEST (AnalysisFeatures, FlatnessEdgeCases)
{
    std::vector<float> constant (64, 3.0f);
    EXPECT_NEAR (AudioAnalysis::spectralflatness (constant.data(), 64, 0.1f, 0.4f), 1.0f, 1e-6f);
    auto holed = constant;
    holed[30] = 0.0f;
    EXPECT_EQ (AudioAnalysis::spectralflatness (holed.data(), 64, 0.1f, 0.4f), 0.0f);
    std::vector<float> silent (64, 0.0f);
    EXPECT_EQ (AudioAnalysis::spectralflatness (silent.data(), 64, 0.1f, 0.4f), 1.0f);

    // Edges beyond the top clamp to bin 63 and below bin 2 to bin 1: bin 0 (a huge value here) is
    // never part of the band, bins 1 ... 63 are.
    std::vector<float> ramp (64);
    for (int b = 0; b < 64; ++b)
        ramp[static_cast<std::size_t> (b)] = b == 0 ? 1e6f : static_cast<float> (b);
    double logSum = 0.0;
    for (int b = 1; b < 64; ++b)
        logSum += std::log (b);
    const double expected = std::exp (logSum / 63) / 32.0;
    EXPECT_NEAR (AudioAnalysis::spectralflatness (ramp.data(), 64, -1.0f, 2.0f), expected, 1e-5);
    EXPECT_NEAR (AudioAnalysis::spectralflatness (ramp.data(), 64, 0.0f, 0.6f), expected, 1e-5);
}

TEST (AnalysisFeatures, RollOffFrequenciesOfASingleBin)
{
    constexpr int n = 100;
    std::vector<float> s (n, 0.0f);
    s[37] = 2.0f;
    EXPECT_FLOAT_EQ (AudioAnalysis::ufc (s.data(), n, 0.5f), 37 * 0.5f / n);
    EXPECT_FLOAT_EQ (AudioAnalysis::lfc (s.data(), n, 0.5f), 37 * 0.5f / n);
    // The content is spread over [i - 1/2, i + 1/2]: a quarter of the sum lies below i - 1/4.
    EXPECT_FLOAT_EQ (AudioAnalysis::ufc (s.data(), n, 0.25f), 36.75f * 0.5f / n);
    EXPECT_FLOAT_EQ (AudioAnalysis::lfc (s.data(), n, 0.25f), 37.25f * 0.5f / n);
    EXPECT_EQ (AudioAnalysis::ufc (s.data(), n, 1.5f), 0.5f);
    EXPECT_EQ (AudioAnalysis::lfc (s.data(), n, 1.5f), 0.0f);

    std::vector<float> silent (n, 0.0f);
    EXPECT_EQ (AudioAnalysis::ufc (silent.data(), n, 0.5f), 0.0f);
    EXPECT_EQ (AudioAnalysis::lfc (silent.data(), n, 0.5f), 0.5f);
}

TEST (AnalysisFeatures, FluxMeasuresTheAngleBetweenFrames)
{
    std::vector<float> memory (8, 0.0f);
    std::vector<float> a { 9.0f, 1.0f, 2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f };
    std::vector<float> b { 0.0f, 0.0f, 0.0f, 4.0f, 1.0f, 0.0f, 0.0f, 2.0f };
    EXPECT_EQ (AudioAnalysis::spectralflux (a.data(), memory.data(), 8), 0.0f);   // no previous frame
    EXPECT_NEAR (AudioAnalysis::spectralflux (a.data(), memory.data(), 8), 0.0f, 5e-4f);
    EXPECT_NEAR (AudioAnalysis::spectralflux (b.data(), memory.data(), 8), 1.0f, 1e-6f);   // disjoint bins
    auto louder = b;
    for (auto& v : louder)
        v *= 10.0f;
    EXPECT_NEAR (AudioAnalysis::spectralflux (louder.data(), memory.data(), 8), 0.0f, 5e-4f);   // level alone
    EXPECT_EQ (memory[3], 40.0f);
}

TEST (AnalysisFeatures, TransampBurstsOnAStepThenHolds)
{
    constexpr int n = 400, hold = 50;
    std::vector<float> x (n, 0.0f), y (n);
    std::fill (x.begin() + 100, x.end(), 0.5f);
    float state[3] = { 0.0f, 0.0f, 0.0f };
    AudioAnalysis::transamp (x.data(), y.data(), state, n, 2.0f, 200.0f, hold, 0.01f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (y[static_cast<std::size_t> (i)], 0.0f) << i;
    EXPECT_GT (y[100], 1.0f);   // the jump
    // After a value above 1 the reference holds the envelope: the output drops to 0 while holding.
    int firstHeld = -1;
    for (int i = 100; i < n && firstHeld < 0; ++i)
        if (y[static_cast<std::size_t> (i)] == 0.0f)
            firstHeld = i;
    ASSERT_GT (firstHeld, 100);
    for (int i = firstHeld; i < firstHeld + hold - 2; ++i)
        EXPECT_EQ (y[static_cast<std::size_t> (i)], 0.0f) << i;
    EXPECT_EQ (state[2], 0.0f);
}

TEST (AnalysisFeatures, TransspecSettlesOnAStationarySpectrumAndReportsAChange)
{
    std::vector<float> memory (4, 0.0f), s { 0.0f, 1.0f, 2.0f, 3.0f };
    float result = 1.0f;
    for (int frame = 0; frame < 200; ++frame)
        result = AudioAnalysis::transspec (s.data(), memory.data(), 4);
    EXPECT_EQ (result, 0.0f);

    // A change four times the smoothed one: the smoothed value first becomes 1.75 times its old value.
    memory = { 1.0f, 1.0f, 1.0f, 1.0f };
    std::vector<float> changed { 0.0f, 2.0f, 3.0f, 1.0f };   // |1| + |2| + |0| = 3 ... plus 1e-15
    const float d = 3.0f + 1e-15f;
    memory[0] = d / 4.0f;
    EXPECT_NEAR (AudioAnalysis::transspec (changed.data(), memory.data(), 4), 1.44f * std::log (4.0f / 1.75f), 1e-5f);
}

TEST (AnalysisFeatures, FrameLengthsBelowOneWriteNothing)
{
    std::vector<float> s { 1.0f, 2.0f }, memory { 3.0f, 4.0f };
    for (const int n : { 0, -5 })
    {
        EXPECT_EQ (AudioAnalysis::spectralflux (s.data(), memory.data(), n), 0.0f);
        EXPECT_EQ (AudioAnalysis::transspec (s.data(), memory.data(), n), 0.0f);
        EXPECT_EQ (memory, (std::vector<float> { 3.0f, 4.0f }));
    }
}

} // namespace
