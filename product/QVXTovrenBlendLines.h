#pragma once

#include "framework/ui/toolkit/QVXBlendLines.h"

/** The three short lines of the phaser panel that show where Mod Balance sends the LFO: to Bend (left),
    to Center (middle) or to Spread (right). Each fades from grey to violet by its share of the balance.
    Covers the whole panel; coordinates are the panel's. Message thread. */
class QVXTovrenBlendLines : public QVXBlendLines
{
public:
    /** Gradient end points of the three lines, in panel coordinates. */
    static inline const juce::Point<float> LEFT_PATH_BEGIN { 284.16f, 351.91f };
    static inline const juce::Point<float> LEFT_PATH_END { 264.0f, 323.0f };
    static inline const juce::Point<float> CENTER_PATH_BEGIN { 401.0f, 335.0f };
    static inline const juce::Point<float> CENTER_PATH_END { 401.0f, 328.0f };
    static inline const juce::Point<float> RIGHT_PATH_BEGIN { 517.84f, 351.91f };
    static inline const juce::Point<float> RIGHT_PATH_END { 538.0f, 323.0f };

    /** How much each line is lit (0..1) for a normalised balance (0 all Bend, 0.5 all Center, 1 all Spread);
        values outside 0..1 (no parameter yet) light the nearer side line only. */
    struct Amounts
    {
        float left = 0.0f, centre = 0.0f, right = 0.0f;
    };
    static Amounts getAmounts (float balance) noexcept;

    using QVXBlendLines::QVXBlendLines;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Path& getPath (int index) const noexcept { return index == 0 ? leftPath : (index == 1 ? centrePath : rightPath); }

private:
    juce::Path leftPath, centrePath, rightPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTovrenBlendLines)
};
