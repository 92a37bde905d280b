#pragma once

#include <juce_core/juce_core.h>

// Grid scales of the level-over-frequency displays: level lines of three dB ranges, frequency lines
// of a 20 Hz to 20 kHz axis, and the frequencies that carry a label with their labels. All ascending;
// every value is exact in single precision. Built once while the library loads; read-only
// afterwards, any thread may read.

/** dB lines of a +-6 dB display. */
inline const juce::Array<float> mDBToDraw_6dB { -6.0f, -3.0f, -1.5f, 0.0f, 1.5f, 3.0f, 6.0f };

/** dB lines of a +-18 dB display. */
inline const juce::Array<float> mDBToDraw_18dB { -18.0f, -12.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 12.0f, 18.0f };

/** dB lines of a +-36 dB display. */
inline const juce::Array<float> mDBToDraw_36dB { -36.0f, -24.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 24.0f, 36.0f };

/** Hz lines: every whole multiple of each decade from 20 Hz to 9 kHz, then only 10 kHz and 20 kHz. */
inline const juce::Array<float> mHzToDraw {
    20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f,
    100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.0f,
    1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f, 7000.0f, 8000.0f, 9000.0f,
    10000.0f, 20000.0f
};

/** The frequencies that carry a label; mTextHzToDrawString holds the labels at the same indexes. */
inline const juce::Array<float> mTextHzToDrawFloat {
    20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f
};

/** Labels of mTextHzToDrawFloat: whole hertz below 1 kHz, then thousands with a lower-case "k". */
inline const juce::Array<juce::String> mTextHzToDrawString {
    "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"
};
