/*
 * Picks the name of a modulation property, bringing the type into range first so that it can index
 * both name arrays.
 */
#include "framework/parameters/QVXParamInfo.h"

juce::Identifier QVXParamInfo::getModIdentifier (ModulatorPropertyType type, int modulatorIndex) const
{
    const auto typeIndex = (type >= Amount && type < NumModulatorPropertyTypes) ? static_cast<std::size_t> (type)
                                                                                : static_cast<std::size_t> (Amount);

    if (modulatorIndex >= 0 && static_cast<std::size_t> (modulatorIndex) < modulatorPropertyNames.size())
    {
        const auto& given = modulatorPropertyNames[static_cast<std::size_t> (modulatorIndex)][typeIndex];
        if (given.isNotEmpty())
            return given;
    }

    // A modulator index that is negative or past the given names is accepted: index 3 gives the
    // prefix followed by "3".
    return modulationPropertyPrefixes[typeIndex] + juce::String (modulatorIndex);
}
