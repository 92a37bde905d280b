#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class QVXParameter;

/** Writes of the pad's values, snapped to the parameter's current mapping: each one a complete host
    change gesture, or part of one its caller holds open (a drag's). Message thread. */
namespace QVXXYPadHelpers
{
/** A legal value of the range: its own snap function when it has one; otherwise the nearest multiple
    of the interval counted from the start (when the interval is above 0), limited to the range. */
double snapToRange (const juce::NormalisableRange<double>& range, double value);

/** Clamps normalised to 0..1, converts it to a mapped value and writes it as setParameterMappedValue
    does. Null does nothing. */
void setParameterNormValue (QVXParameter* parameter, float normalised);

/** Snaps mapped to the current mapping and writes it inside one change gesture, telling the host and
    the listeners; when the result is approximately the present normalised value, nothing happens (no
    gesture, no notification). Null does nothing. */
void setParameterMappedValue (QVXParameter* parameter, float mapped);

/** The normalised value that mapped snaps to in the parameter's current mapping, when it is not
    approximately the present one; nothing otherwise, and for null. */
std::optional<float> changedNormalisedValue (const QVXParameter* parameter, float mapped);

/** Writes a normalised value, telling the host and the listeners, inside a gesture the caller holds. */
void writeNormalisedValue (QVXParameter& parameter, float normalised);
} // namespace QVXXYPadHelpers
