#include "framework/ui/controls/QVXXYPadHelpers.h"

#include "framework/parameters/QVXFloatComparison.h"
#include "framework/parameters/QVXParameter.h"

namespace QVXXYPadHelpers
{
double snapToRange (const juce::NormalisableRange<double>& range, double value)
{
    // JUCE's rule: the range's own snap function when set, else the interval from the start, then the
    // limits of the range.
    return range.snapToLegalValue (value);
}

void setParameterNormValue (QVXParameter* parameter, float normalised)
{
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getCurrentMapping().range;
    setParameterMappedValue (parameter, static_cast<float> (range.convertFrom0to1 (juce::jlimit (0.0, 1.0, static_cast<double> (normalised)))));
}

void setParameterMappedValue (QVXParameter* parameter, float mapped)
{
    const auto normalised = changedNormalisedValue (parameter, mapped);
    if (! normalised.has_value())
        return;

    parameter->beginChangeGesture();
    writeNormalisedValue (*parameter, *normalised);
    parameter->endChangeGesture();
}

std::optional<float> changedNormalisedValue (const QVXParameter* parameter, float mapped)
{
    if (parameter == nullptr)
        return std::nullopt;

    const auto& range = parameter->getCurrentMapping().range;
    const auto snapped = snapToRange (range, static_cast<double> (mapped));
    // convertTo0to1 applies the custom conversion or the (symmetric) skew and clamps to 0..1.
    const auto normalised = static_cast<float> (range.convertTo0to1 (snapped));

    if (QVXFloatComparison::approximatelyEqual (normalised, parameter->getValue()))
        return std::nullopt;

    return normalised;
}

void writeNormalisedValue (QVXParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}
} // namespace QVXXYPadHelpers
