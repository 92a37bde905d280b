#pragma once

#include <functional>

/** The logarithmic curve of the frequency mappings over a number of decades, as the custom
    conversion functions of a juce::NormalisableRange<double>. A range that starts at or above 0 is
    logarithmic over its whole length; a range around zero puts 0 in the middle with a logarithmic
    half on each side. Computed in single precision; neither direction clamps its input. Stateless
    after construction: any thread. */
class QVXParameterCustomCurve_Hz
{
public:
    using Function = std::function<double (double rangeStart, double rangeEnd, double value)>;

    explicit QVXParameterCustomCurve_Hz (float numDecadesToUse) noexcept : numDecades (numDecadesToUse) {}

    /** Value in the range to a position 0..1. */
    Function to0to1() const;
    /** Position 0..1 to a value in the range. */
    Function from0to1() const;

    float numDecades = 3.0f;
};
