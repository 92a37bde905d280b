#include "framework/core/QVXVersionHelpers.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"

namespace
{
// Compares two runs of decimal digits as numbers of any length (an empty run reads 0), so parts
// beyond the 32-bit range still compare by value instead of overflowing.
int compareDecimal (const juce::String& a, const juce::String& b)
{
    const auto stripped = [] (const juce::String& digits)
    {
        const auto firstNonZero = digits.indexOfAnyOf ("123456789");
        return firstNonZero < 0 ? juce::String() : digits.substring (firstNonZero);
    };

    const auto x = stripped (a);
    const auto y = stripped (b);

    if (x.length() != y.length())
        return x.length() < y.length() ? -1 : 1;

    return x.compare (y);
}

bool splitVersion (const juce::String& text, juce::StringArray& parts)
{
    if (! text.containsOnly (".1234567890"))
        return false;

    // Every dot splits, so "1..3" gives three parts and "1.3." gives "1", "3" and an empty part.
    parts.clear();
    int start = 0;

    if (text.isNotEmpty())
    {
        for (;;)
        {
            const auto dot = text.indexOfChar (start, '.');
            if (dot < 0)
            {
                parts.add (text.substring (start));
                break;
            }

            parts.add (text.substring (start, dot));
            start = dot + 1;
        }
    }

    return parts.size() == 3;
}
} // namespace

bool QVXVersionHelpers::_newVersionGreater (const juce::String& reference, const juce::String& candidate,
                                            bool majorOnly)
{
    juce::StringArray referenceParts, candidateParts;

    if (! splitVersion (reference, referenceParts) || ! splitVersion (candidate, candidateParts))
        return false;

    for (int i = 0; i < 3; ++i)
    {
        const auto order = compareDecimal (referenceParts[i], candidateParts[i]);

        if (order != 0)
            return order < 0;

        if (majorOnly)
            return false;
    }

    return false;
}

void QVXVersionHelpers::setLastIgnoredVersion (QVXProcessorInterface* processorInterface, juce::String version)
{
    _setVersionSetting (processorInterface, LAST_IGNORED_VERSION, version);
}

juce::String QVXVersionHelpers::getLastIgnoredVersion (QVXProcessorInterface* processorInterface)
{
    return _getVersionSetting (processorInterface, LAST_IGNORED_VERSION);
}

void QVXVersionHelpers::resetLastIgnoredVersion (QVXProcessorInterface* processorInterface)
{
    setLastIgnoredVersion (processorInterface, NO_VERSION);
}

juce::String QVXVersionHelpers::getLastKnownVersion (QVXProcessorInterface* processorInterface)
{
    return _getVersionSetting (processorInterface, LAST_KNOWN_VERSION);
}

void QVXVersionHelpers::setLastForcedVersion (QVXProcessorInterface* processorInterface, juce::String version)
{
    _setVersionSetting (processorInterface, LAST_FORCED_VERSION, version);
}

juce::String QVXVersionHelpers::getLastForcedVersion (QVXProcessorInterface* processorInterface)
{
    return _getVersionSetting (processorInterface, LAST_FORCED_VERSION);
}

juce::String QVXVersionHelpers::_getVersionSetting (QVXProcessorInterface* processorInterface,
                                                    const juce::Identifier& key)
{
    if (processorInterface != nullptr)
        if (auto* globalInfo = processorInterface->getGlobalInfo())
            return globalInfo->getSetting (key, NO_VERSION).toString();

    return NO_VERSION;
}

void QVXVersionHelpers::_setVersionSetting (QVXProcessorInterface* processorInterface,
                                            const juce::Identifier& key, const juce::String& version)
{
    if (processorInterface != nullptr)
        if (auto* globalInfo = processorInterface->getGlobalInfo())
            globalInfo->setSetting (key, version);
}
