#pragma once

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLifetimeToken.h"
#include "framework/core/QVXProcessorAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <map>
#include <memory>

/** The per-machine settings of one instance: a "GLOBAL_INFO" tree kept in "global.settings" in the
    application folder, read at construction and written whenever a setting changes.

    The tree belongs to the message thread. Other threads (the update check on a pool thread) read and
    write through getSetting / setSetting: they read a locked copy of the settings, and their writes
    land in that copy at once and in the tree, and so in the file, on the message thread. When no
    message thread exists, the calling thread is treated as the tree's thread. */
class QVXGlobalInfo : public QVXGlobalInfoInterface,
                      public QVXProcessorAccess,
                      private juce::ValueTree::Listener
{
public:
    /** Message thread. Loads the file and writes the defaults that are missing (TOOLTIP_STATE true,
        FRAME_RATE_INDEX 2, CRASH_LOG false, ENABLE_OPEN_GL false). */
    explicit QVXGlobalInfo (QVXProcessorInterface* processorInterface);
    /** Message thread. Saves nothing: every change was saved when it was made. */
    ~QVXGlobalInfo() override;

    void loadFromDisk() override;
    void saveToDisk() override;
    juce::var getSetting (const juce::Identifier& key, const juce::var& defaultValue) const override;
    bool isPointingToStaging() const override;
    void setSetting (const juce::Identifier& key, const juce::var& value) override;
    void setDefaultSetting (const juce::Identifier& key, const juce::var& value) override;
    juce::ValueTree& getGlobalValueTree() override { return settings; }
    double getFrameRateIntervalMilliseconds() const override { return frameIntervalMs.load(); }
    double getFrameRateIntervalHz() const override { return frameRateHz.load(); }
    bool isDevFeaturesModeOn() const override { return devFeaturesMode.load(); }
    bool hasDevFeature (const juce::Identifier& feature) const override;
    bool getDevFeatureValue (const juce::Identifier& feature) const override;
    void setDevFeatureValue (const juce::Identifier& feature, bool value) override;
    juce::File getGlobalSettingsFile() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Runs fn now when this is the tree's thread, else later on the message thread (dropped when
        this object is gone by then). */
    void _runOnTreeThread (std::function<void (QVXGlobalInfo&)> fn);
    void _setSettingOnTreeThread (const juce::Identifier& key, const juce::var& value);
    void _syncCopyOfKey (const juce::Identifier& key);
    void _setDevFeatureOnTreeThread (const juce::Identifier& key, bool value);
    /** The settings read from the file with every number and flag as a var of its kind; a damaged
        one is left out (and logged), so that it reads as missing. */
    juce::ValueTree _readStoredSettings (juce::ValueTree stored);
    void _updateFrameRate (const juce::var& index);
    void _refreshCopies();
    juce::ValueTree _getDevFeaturesTree() const;

    juce::ValueTree settings { "GLOBAL_INFO" };
    std::atomic<double> frameRateHz { 60.0 };
    std::atomic<double> frameIntervalMs { 1000.0 / 60.0 };
    std::atomic<bool> devFeaturesMode { false };

    // What other threads read: copies of the tree's and the developer child's properties.
    juce::CriticalSection copyLock;
    juce::NamedValueSet settingsCopy, devFeaturesCopy;
    // Per key: writes from other threads posted to the message thread and not applied yet.
    std::map<juce::String, int> pendingWrites;

    // Revoked by the destructor on the message thread, so posted writes arriving later are dropped.
    QVXLifetimeToken<QVXGlobalInfo> lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXGlobalInfo)
};
