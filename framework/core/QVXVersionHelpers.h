#pragma once

#include <juce_core/juce_core.h>

class QVXProcessorInterface;

/** Comparison of major.minor.patch version texts, and the update bookkeeping kept in the
    per-machine settings. Stateless. The check and the comparison may run on any thread; the getters
    and setters follow the thread rules of the per-machine settings.

    The bookkeeping holds versions only: a setter given anything else logs it and writes nothing, and
    a getter reads a stored text that is no version (the file is the user's to edit) as missing,
    "0.0.0", and logs it. Without per-machine settings the setters do nothing and the getters answer
    "0.0.0". */
class QVXVersionHelpers
{
public:
    /** Settings keys, each spelled as its own text. */
    static inline const juce::Identifier LAST_IGNORED_VERSION { "LAST_IGNORED_VERSION" };
    static inline const juce::Identifier LAST_KNOWN_VERSION { "LAST_KNOWN_VERSION" };
    static inline const juce::Identifier LAST_FORCED_VERSION { "LAST_FORCED_VERSION" };
    /** What every getter returns when nothing is stored (or the settings do not exist). */
    static inline const juce::String NO_VERSION { "0.0.0" };

    /** The most digits a part of a version may have: every part then reads as a signed 32-bit
        number, and no version text is longer than 29 characters. */
    static constexpr int MAX_PART_DIGITS = 9;

    /** Any thread. True when text is a version: split at every "." into exactly three parts ("1..3"
        is 1, an empty part and 3; an empty part reads 0), each of at most MAX_PART_DIGITS of the
        digits 0-9, and nothing else. The one check every version text read from outside passes
        (the web API's answers, the per-machine settings, preset and host states through
        _newVersionGreater); one that fails it is no version at all. */
    static bool isVersionText (const juce::String& text);

    /** True when candidate is newer than reference, comparing the three numbers in turn
        (numerically: 1.10.0 is newer than 1.9.9); with majorOnly only the first counts. Either text
        not a version (isVersionText) gives false. */
    static bool _newVersionGreater (const juce::String& reference, const juce::String& candidate,
                                    bool majorOnly);

    /** Stores the offered version the user chose to skip. */
    static void setLastIgnoredVersion (QVXProcessorInterface* processorInterface, juce::String version);
    static juce::String getLastIgnoredVersion (QVXProcessorInterface* processorInterface);
    /** Stores "0.0.0" as the ignored version. */
    static void resetLastIgnoredVersion (QVXProcessorInterface* processorInterface);
    /** The newest version the update check has seen. */
    static juce::String getLastKnownVersion (QVXProcessorInterface* processorInterface);
    /** Stores the newest version marked as a forced update. */
    static void setLastForcedVersion (QVXProcessorInterface* processorInterface, juce::String version);
    static juce::String getLastForcedVersion (QVXProcessorInterface* processorInterface);

private:
    static juce::String _getVersionSetting (QVXProcessorInterface* processorInterface, const juce::Identifier& key);
    static void _setVersionSetting (QVXProcessorInterface* processorInterface, const juce::Identifier& key,
                                    const juce::String& version);
};
