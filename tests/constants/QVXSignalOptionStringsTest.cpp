/*
 * Pins the option lists and the mod matrix's no-connection text entry by entry, so a renamed,
 * moved or added choice fails, and then checks that the ratio and percentage lists agree index by
 * index.
 */
#include "framework/constants/QVXSignalOptionStrings.h"

#include "framework/constants/QVXModMatrixHelpers.h"

#include <gtest/gtest.h>

// The spellings here are stored as they stand, odd ones included ("BlackmanNutall", "75%").
TEST (QVXSignalOptionStringsTest, ListsHoldEveryEntryInOrder)
{
    EXPECT_EQ (QVXWindowFunctionStrings, juce::StringArray ({ "Tukey", "Hann", "Cosine", "Triangle", "BlackmanHarris",
                                                              "BlackmanNutall", "Gaussian" }));
    EXPECT_EQ (QVXJUCELadderFilterModeStrings, juce::StringArray ({ "LPF12", "LPF24", "HPF12", "HPF24" }));
    EXPECT_EQ (QVXJUCEIIRFilterModeString, juce::StringArray ({ "Lowpass", "Bandpass", "Highpass", "Notch", "Peak",
                                                                "Low Shelf", "High Shelf" }));
    EXPECT_EQ (QVXRatioStrings, juce::StringArray ({ "0:0", "1:8", "1:4", "1:2", "1:1.5", "1:1", "1.5:1", "2:1", "3:1",
                                                     "4:1", "6:1", "8:1" }));
    EXPECT_EQ (QVXRatioPercentStrings, juce::StringArray ({ "0%", "12.5%", "25%", "50%", "75%", "100%", "150%", "200%",
                                                            "300%", "400%", "600%", "800%" }));
    EXPECT_EQ (QVXMatchingHelpers::MatchingModeNames, juce::StringArray ({ "MFCC L1", "Mel dB L1", "Spectral KL", "Mel KL",
                                                                           "Mel Wasserstein-1" }));
    EXPECT_EQ (QVXModMatrixHelpers::NO_CONNECTION_STRING, juce::String ("---"));
}

// The two ratio lists share their indexes: the percentage is the ratio times 100 everywhere but at
// index 4, where "1:1.5" stands beside "75%".
TEST (QVXSignalOptionStringsTest, RatioListsShareTheirIndexes)
{
    // Fatal on a mismatch, since the loop reads both lists with an index bounded only by the first
    // one's size.
    ASSERT_EQ (QVXRatioStrings.size(), QVXRatioPercentStrings.size());
    // Starts at 1 because entry 0 is "0:0", and 0 / 0 gives NaN, which no tolerance accepts.
    for (int i = 1; i < QVXRatioStrings.size(); ++i)
    {
        SCOPED_TRACE (QVXRatioStrings[i]);
        // Splits at the colon and divides: "1:8" gives 1 / 8 = 0.125, which must stand beside
        // 12.5.
        const auto ratio = QVXRatioStrings[i].upToFirstOccurrenceOf (":", false, false).getDoubleValue()
                           / QVXRatioStrings[i].fromFirstOccurrenceOf (":", false, false).getDoubleValue();
        // Drops the percent sign, so "12.5%" is read as 12.5.
        const auto percent = QVXRatioPercentStrings[i].dropLastCharacters (1).getDoubleValue();
        if (i == 4)
            EXPECT_EQ (percent, 75.0);
        else
            EXPECT_NEAR (percent, ratio * 100.0, 1.0e-9);
    }
}
