/*
 * Parses and compares three-part version texts and keeps a few of them in the per-machine
 * settings. readVersion() is the one parser: isVersionText() and _newVersionGreater() both rest on
 * it, so they agree on what counts as a version. The public getters and setters differ only in the
 * key they pass to _getVersionSetting() and _setVersionSetting(), which check the text on the way
 * out and on the way in.
 */
#include "framework/core/QVXVersionHelpers.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"

#include <array>
#include <optional>

namespace
{
using VersionNumbers = std::array<int, 3>;

// The three numbers of a version text; none for a text that is no version. Stops at the first
// character past the limits, so a part never overflows and a long text is not read to its end.
std::optional<VersionNumbers> readVersion (const juce::String& text)
{
    // Parts start at zero, so an empty one reads 0: in "1..3" the second dot moves on with
    // numbers[1] untouched.
    VersionNumbers numbers {};
    std::size_t part = 0;
    int digits = 0;

    for (const auto character : text)
    {
        if (character == '.')
        {
            // The third dot takes part to 3 and ends the read here, before numbers could be
            // indexed past its end.
            if (++part == numbers.size())
                return std::nullopt;

            digits = 0;
        }
        else if (character >= '0' && character <= '9' && ++digits <= QVXVersionHelpers::MAX_PART_DIGITS)
        {
            // The digit limit, which counts leading zeros too, keeps this within int: the largest
            // part is 999,999,999.
            numbers[part] = numbers[part] * 10 + static_cast<int> (character - '0');
        }
        else
        {
            return std::nullopt;
        }
    }

    // Too few dots, as in "1.2" (part is 1) or an empty text (part is 0).
    if (part != numbers.size() - 1)
        return std::nullopt;

    return numbers;
}
} // namespace

bool QVXVersionHelpers::isVersionText (const juce::String& text)
{
    return readVersion (text).has_value();
}

bool QVXVersionHelpers::_newVersionGreater (const juce::String& reference, const juce::String& candidate,
                                            bool majorOnly)
{
    const auto referenceNumbers = readVersion (reference);
    const auto candidateNumbers = readVersion (candidate);

    if (! referenceNumbers.has_value() || ! candidateNumbers.has_value())
        return false;

    const auto partsCompared = majorOnly ? std::size_t (1) : referenceNumbers->size();

    // The first differing part decides: for 1.9.9 against 1.10.0 the majors match and 9 < 10 gives
    // true. Equal versions fall through to false.
    for (std::size_t i = 0; i < partsCompared; ++i)
        if ((*referenceNumbers)[i] != (*candidateNumbers)[i])
            return (*referenceNumbers)[i] < (*candidateNumbers)[i];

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
    // "0.0.0" passes the version check in the setter, so the reset is stored like any other
    // version.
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
    auto* globalInfo = processorInterface != nullptr ? processorInterface->getGlobalInfo() : nullptr;
    if (globalInfo == nullptr)
        return NO_VERSION;

    // The stored text is returned as it was written, not normalised, so "01.2.3" stays "01.2.3".
    const auto stored = globalInfo->getSetting (key, NO_VERSION).toString();
    if (isVersionText (stored))
        return stored;

    // processorInterface can't be null here, since globalInfo was obtained through it.
    processorInterface->getLogStream() << QVXLogLevel::WARN << "Ignored a stored " << key.toString()
                                       << " that is not a version: " << QVXSafeNumber::quoteForLog (stored);
    return NO_VERSION;
}

void QVXVersionHelpers::_setVersionSetting (QVXProcessorInterface* processorInterface,
                                            const juce::Identifier& key, const juce::String& version)
{
    auto* globalInfo = processorInterface != nullptr ? processorInterface->getGlobalInfo() : nullptr;
    if (globalInfo == nullptr)
        return;

    // Checked before writing, so a rejected text leaves the earlier stored version in place.
    if (! isVersionText (version))
    {
        processorInterface->getLogStream() << QVXLogLevel::WARN << "Did not store " << key.toString()
                                           << ": not a version: " << QVXSafeNumber::quoteForLog (version);
        return;
    }

    globalInfo->setSetting (key, version);
}
