#include "framework/dsp/QVXSmoothedValue.h"

#include <cmath>
#include <limits>

bool QVXSmoothedValue::approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

void QVXSmoothedValue::setTargetValue (float target) noexcept
{
    // JUCE's own setTargetValue gives the rest of the rule (jump while the length is 0, otherwise a
    // full-length ramp from the present value); only the equality test has to be ours.
    if (multiplicative)
    {
        if (! approximatelyEqual (target, multiplicativeRamp.getTargetValue()))
            multiplicativeRamp.setTargetValue (target);
    }
    else
    {
        if (! approximatelyEqual (target, linearRamp.getTargetValue()))
            linearRamp.setTargetValue (target);
    }
}
