#pragma once

#include <juce_core/juce_core.h>

// Display names of signal-processing choices: analysis windows, the modes of JUCE's ladder and IIR
// filters, ratios written two ways, and the distance measures of the spectral matching helpers.
// Read by position, so no entry may move. Built once while the library loads; read-only afterwards,
// any thread may read.

/** The 7 analysis windows ("BlackmanNutall" is the stored spelling, with one t). */
inline const juce::StringArray QVXWindowFunctionStrings {
    "Tukey", "Hann", "Cosine", "Triangle", "BlackmanHarris", "BlackmanNutall", "Gaussian"
};

/** The 4 ladder-filter modes: the two low-pass slopes, then the two high-pass slopes. */
inline const juce::StringArray QVXJUCELadderFilterModeStrings { "LPF12", "LPF24", "HPF12", "HPF24" };

/** The 7 biquad filter modes (the list's name is singular). */
inline const juce::StringArray QVXJUCEIIRFilterModeString {
    "Lowpass", "Bandpass", "Highpass", "Notch", "Peak", "Low Shelf", "High Shelf"
};

/** 12 ratios, rising from the zero ratio "0:0"; index 5 is the unit ratio. Shares its indexes with
    QVXRatioPercentStrings. */
inline const juce::StringArray QVXRatioStrings {
    "0:0", "1:8", "1:4", "1:2", "1:1.5", "1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1"
};

/** The ratios of QVXRatioStrings as percentages. Index 4 reads "75%" beside "1:1.5": that is the
    stored text, not a rounding of 66.7 %. */
inline const juce::StringArray QVXRatioPercentStrings {
    "0%", "12.5%", "25%", "50%", "75%", "100%", "150%", "200%", "300%", "400%", "600%", "800%"
};

namespace QVXMatchingHelpers
{
    /** The 5 distance measures of spectral matching. */
    inline const juce::StringArray MatchingModeNames {
        "MFCC L1", "Mel dB L1", "Spectral KL", "Mel KL", "Mel Wasserstein-1"
    };
}
