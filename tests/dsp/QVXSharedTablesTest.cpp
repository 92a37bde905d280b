/*
 * Pins the shared sine table and the sample file extension lists to exact contents, so a change in
 * how they are built shows up here.
 */
#include "framework/constants/QVXLFODefines.h"
#include "framework/constants/QVXSampleFormatDefines.h"
#include "framework/dsp/QVXMorphingLFO.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (QVXSharedTables, SineTableHoldsOneRaisedPeriodInSinglePrecision)
{
    const auto& table = QVXMorphingLFO::mSineTable;
    // Compares addresses: both names must refer to one object, not to equal copies.
    ASSERT_EQ (&table, &QVXLFODefines::SINE_TABLE);
    ASSERT_EQ (table.size(), 2048u);

    EXPECT_EQ (table[0], 0.5f);
    EXPECT_EQ (table[512], 1.0f);
    EXPECT_EQ (table[1536], 0.0f);
    // The sine there is about -8.7e-8; half of that, -4.4e-8, rounds to one float step below 0.5,
    // which is 2^-25.
    EXPECT_EQ (table[1024], 0.5f - std::ldexp (1.0f, -25));   // float 2 pi lies above 2 pi
    EXPECT_EQ (std::abs (table[1] - table[1023]), std::ldexp (1.0f, -24));   // equal in exact arithmetic

    for (size_t i = 0; i < table.size(); ++i)
    {
        ASSERT_GE (table[i], 0.0f);
        ASSERT_LE (table[i], 1.0f);
        ASSERT_NEAR (table[i], 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 2048.0), 4.0e-7) << i;
    }
}

TEST (QVXSharedTables, SampleFormatExtensionsCarryTheirDots)
{
    ASSERT_EQ (kQuorvelWavFileExtensions.size(), 2);
    EXPECT_EQ (kQuorvelWavFileExtensions[0], ".qv_wav");
    EXPECT_EQ (kQuorvelWavFileExtensions[1], ".qv_table");
    ASSERT_EQ (kQuorvelMp3FileExtensions.size(), 1);
    EXPECT_EQ (kQuorvelMp3FileExtensions[0], ".qv_mp3");
}
