#pragma once

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLifetimeToken.h"
#include "framework/core/QVXProcessorAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <map>
#include <memory>

namespace QVXIssues
{
class IssueBase;
}

/** The per-machine settings of one instance: a "GLOBAL_INFO" tree kept in "global.settings" in the
    application folder, read at construction and written whenever a setting changes. A write that fails
    is told through the instance's notices, once per cause (a refused permission, a full disk, another
    reason) while its notice is queued; the changed settings stay in use and go with the next write.

    Every instance on the machine, in this program or another, shares the file, so a write writes a
    change, not the instance's whole tree: under a lock on the application folder that every instance
    takes, it reads the file, sets the keys this instance changed since its last write, and replaces
    the file whole. The last writer wins key by key; after a write the instance also takes the other
    keys' stored values. A file that exists but cannot be read is never replaced by defaults: they stay
    in memory until a setting changes, and then the unreadable file is moved aside first.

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
        FRAME_RATE_INDEX 2, CRASH_LOG false, ENABLE_OPEN_GL false) in one write, each only where the file
        still lacks it then; to an unreadable file, none. */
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

    /** Any thread. The notice a failed write of settingsFile raises, chosen by the system's error
        number of the step that failed: a refused permission (EACCES, EPERM) raises the notice a failed
        save raises, naming the folder; a read-only disk (EROFS) the same notice saying the folder's
        disk is read-only; a full disk or a size limit (ENOSPC, EDQUOT, EFBIG) "Unable to save
        settings" asking for free disk space; any other error the same headline with the system's
        reason. */
    static std::shared_ptr<QVXIssues::IssueBase> makeWriteFailureNotice (QVXProcessorInterface* processorInterface,
                                                                         const juce::File& settingsFile, int systemError);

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
        one is left out (and logged when logDamaged), so that it reads as missing. */
    juce::ValueTree _readStoredSettings (juce::ValueTree stored, bool logDamaged);

    enum class StoredState { missing, readable, unreadable };
    struct StoredSettings
    {
        StoredState state = StoredState::missing;
        juce::ValueTree tree;
    };
    /** The file as it is now. A file that exists but does not parse is read again a few times first:
        an older version's writer replaced it in place, and it may be caught mid-write. */
    StoredSettings _readSettingsFile (bool logDamaged);
    /** Tree thread. Writes this instance's changed keys into the file under the folder's lock (see the
        class comment); a failed write keeps them for the next one, logs why and tells the user. */
    void _writeChanges();
    /** The write itself, under the lock: 0, or the system's error number of the step that failed. */
    int _writeChangesUnderLock();
    /** Tree thread. Queues a notice of the failed write (systemError: the system's error number), once
        per cause: nothing while the notice of an earlier failure of the same cause is still queued. */
    void _tellWriteFailure (int systemError);
    enum class WriteFailure { none, permission, readOnlyDisk, diskSpace, other };
    /** The cause a system error number stands for. */
    static WriteFailure _failureOf (int systemError);
    /** The file's tree with this instance's changed keys (and developer features) set or removed. */
    void _applyChanges (juce::ValueTree& stored) const;
    /** Takes the stored values of the keys this instance did not change, without counting them as changes. */
    void _adoptStoredValues (const juce::ValueTree& stored);
    bool _hasChangeOfTheUser() const;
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

    // Tree thread. The keys this instance changed since its last write, and how: a default is stored
    // only where the file still lacks the key, so it never replaces what another instance stored.
    enum class Change { set, setWhereMissing };
    std::map<juce::String, Change> changedSettings;
    std::map<juce::String, Change> changedDevFeatures;
    bool settingDefault = false;     // a default is being set: its change is setWhereMissing
    bool adoptingStored = false;     // stored values are being taken: no change of this instance
    bool deferWrites = false;        // the constructor's defaults go out in one write
    // The last load found the file there but unreadable.
    bool storedFileUnreadable = false;

    // Tree thread. The cause of the last failed write the user was told of, and its notice.
    WriteFailure toldFailure = WriteFailure::none;
    std::shared_ptr<QVXIssues::IssueBase> toldNotice;

    // Revoked by the destructor on the message thread, so posted writes arriving later are dropped.
    QVXLifetimeToken<QVXGlobalInfo> lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXGlobalInfo)
};
