#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The per-machine settings ("global.settings" in the application folder), as the rest of the
    framework sees them. Keys are the identifiers of QVXGlobalInfoDefines.

    Every instance keeps its own copy, read when it is created; whenever one of its settings changes
    it writes that change into the file, keeping the other instances' keys: the last writer on the
    machine wins key by key. Calls come from the message thread and,
    for the update bookkeeping, from pool threads; implementations make both safe. The order of the
    operations is part of the contract: do not reorder them. */
class QVXGlobalInfoInterface
{
public:
    virtual ~QVXGlobalInfoInterface() = default;

    /** Reads the file; an unreadable file is logged and kept, and the settings in memory stay as they
        were (empty at first). The settings this instance changed and has not written yet (a failed
        write) stay in use over the file's and are written by the next save. Never saves. */
    virtual void loadFromDisk() = 0;
    /** Writes the settings this instance changed into the file (the whole settings when there is no
        file yet); a failed write is logged and the changes wait for the next one. */
    virtual void saveToDisk() = 0;
    /** A copy of the setting, or of defaultValue when it is not set. */
    virtual juce::var getSetting (const juce::Identifier& key, const juce::var& defaultValue) const = 0;
    /** POINT_TO_STAGING as a bool (false when absent). */
    virtual bool isPointingToStaging() const = 0;
    /** Sets the setting and saves the file when the value changed (or was absent). */
    virtual void setSetting (const juce::Identifier& key, const juce::var& value) = 0;
    /** setSetting, only when the key is not set yet. */
    virtual void setDefaultSetting (const juce::Identifier& key, const juce::var& value) = 0;
    /** The settings tree itself, for controls that listen to it and write it. Message thread only. */
    virtual juce::ValueTree& getGlobalValueTree() = 0;
    /** The interface frame interval in milliseconds (FRAME_RATE_INDEX; 1000 / 60 by default). */
    virtual double getFrameRateIntervalMilliseconds() const = 0;
    /** The interface frame rate in Hz (15, 30 or 60). */
    virtual double getFrameRateIntervalHz() const = 0;
    /** DEV_FEATURES_MODE as read at load. */
    virtual bool isDevFeaturesModeOn() const = 0;
    /** False when developer features are off; else whether the feature is stored at all. */
    virtual bool hasDevFeature (const juce::Identifier& feature) const = 0;
    /** False when developer features are off; else the feature's stored bool (false when absent). */
    virtual bool getDevFeatureValue (const juce::Identifier& feature) const = 0;
    /** Nothing when developer features are off; else stores the bool and saves when it changed. */
    virtual void setDevFeatureValue (const juce::Identifier& feature, bool value) = 0;
    /** application folder / "global.settings"; builds the path without creating any folder. */
    virtual juce::File getGlobalSettingsFile() = 0;
};
