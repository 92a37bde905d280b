/*
 * Starts the preset record with the running product's version, taken from the compiled-in text
 * TOVREN_VERSION_STRING.
 */
#include "framework/graph/QVXCurrentPresetInfo.h"

QVXCurrentPresetInfo::QVXCurrentPresetInfo (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      version (getProductVersion())
{
}

juce::String QVXCurrentPresetInfo::getProductVersion()
{
    return TOVREN_VERSION_STRING;
}
