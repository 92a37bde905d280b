#pragma once

#include <juce_core/juce_core.h>

class QVXProcessorInterface;

/** Comparison of major.minor.patch version texts, and the update bookkeeping kept in the
    per-machine settings. Stateless. The comparison may run on any thread; the getters and setters
    follow the thread rules of the per-machine settings. */
class QVXVersionHelpers
{
public:
    /** Settings keys, each spelled as its own text. */
    static inline const juce::Identifier LAST_IGNORED_VERSION { "LAST_IGNORED_VERSION" };
    static inline const juce::Identifier LAST_KNOWN_VERSION { "LAST_KNOWN_VERSION" };
    static inline const juce::Identifier LAST_FORCED_VERSION { "LAST_FORCED_VERSION" };
    /** What every getter returns when nothing is stored (or the settings do not exist). */
    static inline const juce::String NO_VERSION { "0.0.0" };

    /** True when candidate is newer than reference, comparing the three dot-separated numbers in
        turn (numerically: 1.10.0 is newer than 1.9.9); with majorOnly only the first counts. Either
        text malformed (not exactly three parts of the characters ".0123456789") gives false. */
    static bool _newVersionGreater (const juce::String& reference, const juce::String& candidate,
                                    bool majorOnly);

    /** Stores the offered version the user chose to skip. Does nothing without per-machine settings. */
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
