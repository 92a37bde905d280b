/*
 * Builds the version text; starting from a juce::String makes + concatenate.
 */
#include "framework/core/QVXVersion.h"

juce::String QVXVersion::getVersionWithRevision()
{
    return juce::String (TOVREN_VERSION_STRING) + "r" + REVISION_NUMBER;
}
