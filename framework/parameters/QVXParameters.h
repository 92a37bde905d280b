#pragma once

#include "framework/constants/QVXParameterIDs.h"
#include "framework/parameters/QVXParamInfo.h"

#include <cstdint>

namespace QVXParameters
{
    /** The number of automatable parameters; indices run from 0 to NumParameters - 1 in host order. */
    constexpr int NumParameters = 14;

    /** Any thread. A freshly built description of parameter index (0 to 13) with its mappings and
        converters; nothing is cached, so call it when parameters are made or on user actions, never per
        audio block. Any other index gives an empty description with no mappings. */
    QVXParamInfo getParameterInfo (int index);

    /** Any thread. The Audio Unit parameter number hosts derive from a parameter id: the id's
        31-multiplier string hash with the top bit cleared (so that it is never negative). */
    std::uint32_t getAudioUnitParameterNumber (const juce::String& parameterId) noexcept;
} // namespace QVXParameters
