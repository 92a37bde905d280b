#include "framework/core/QVXGlobalInfo.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/core/QVXSafeText.h"
#include "framework/platform/QVXFileLock.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include <unistd.h>

namespace
{
bool isTreeThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

/** What each stored setting must be; none for the settings that are text (versions, paths). */
std::optional<QVXSafeNumber::Expected> expectedSetting (const juce::Identifier& name)
{
    namespace Keys = QVXGlobalInfoDefines;
    using Kind = QVXSafeNumber::Expected::Kind;

    if (name == Keys::TOOLTIP_STATE || name == Keys::CRASH_LOG || name == Keys::ENABLE_OPEN_GL
        || name == Keys::ONBOARDING_FLOW_COMPLETED || name == Keys::POINT_TO_STAGING || name == Keys::DEV_FEATURES_MODE)
        return QVXSafeNumber::Expected { Kind::boolean };

    // Any whole number: an index outside the table falls back to the default rate where it is used,
    // and a log level outside the enumeration is kept as it is.
    if (name == Keys::FRAME_RATE_INDEX || name == Keys::LOG_LEVEL)
        return QVXSafeNumber::Expected { Kind::whole };

    if (name == Keys::EDITOR_SCALE_FACTOR)
        return QVXSafeNumber::Expected { Kind::real, Keys::MIN_EDITOR_SCALE_FACTOR, Keys::MAX_EDITOR_SCALE_FACTOR };

    return std::nullopt;
}

/** Every developer feature is a bool. */
std::optional<QVXSafeNumber::Expected> expectedDevFeature (const juce::Identifier&)
{
    return QVXSafeNumber::Expected { QVXSafeNumber::Expected::Kind::boolean };
}

// A writer holds the lock for one read and one write of a small file; one that never lets go (stopped
// in a debugger, a damaged file system) holds an instance's write up this long at most, then it writes
// without the lock.
constexpr int LOCK_TIMEOUT_MS = 2000;

// An older version replaced the file in place: a read may catch it empty or half written. Read again
// this often, this far apart, before taking the file as damaged (its write of a few hundred bytes takes
// far less; a longer wait would hold every instance opening beside a damaged file).
constexpr int READ_ATTEMPTS = 4;
constexpr int READ_RETRY_MS = 10;

/** Where an unreadable settings file goes before a new one takes its place. */
juce::File damagedCopyOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".damaged");
}

void takeProperty (juce::ValueTree& target, const juce::ValueTree& source, const juce::Identifier& key)
{
    if (source.hasProperty (key))
        target.setProperty (key, source.getProperty (key), nullptr);
    else
        target.removeProperty (key, nullptr);
}
} // namespace

QVXGlobalInfo::QVXGlobalInfo (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
    settings.addListener (this);
    loadFromDisk();

    {
        // The tree thread's flag: off it, each default goes to the tree thread with a write of its own,
        // and the flag stays untouched here while the tree thread reads it.
        std::optional<juce::ScopedValueSetter<bool>> oneWrite;
        if (isTreeThread())
            oneWrite.emplace (deferWrites, true);

        setDefaultSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, true);
        setDefaultSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, 2);
        setDefaultSetting (QVXGlobalInfoDefines::CRASH_LOG, false);
        setDefaultSetting (QVXGlobalInfoDefines::ENABLE_OPEN_GL, false);
    }

    // Built off the message thread the defaults are on their way to it, each with its own write. An
    // unreadable file was just read again and again: the defaults stay in memory without a write.
    if (isTreeThread() && ! changedSettings.empty() && ! storedFileUnreadable)
        saveToDisk();
}

QVXGlobalInfo::~QVXGlobalInfo()
{
    lifetime.revoke();
    settings.removeListener (this);
}

void QVXGlobalInfo::loadFromDisk()
{
    const auto stored = _readSettingsFile (true);
    storedFileUnreadable = stored.state == StoredState::unreadable;

    if (stored.state != StoredState::missing)
    {
        if (stored.state == StoredState::readable)
        {
            // The file as the other instances left it, with this instance's changes that no write has
            // stored yet (a full disk, a read-only folder) on top, as its next write will set them: they
            // stay in use and stay to be written. Reading is no reason to lose a choice.
            auto loaded = stored.tree;
            _applyChanges (loaded);
            settings = loaded;
        }
        else
        {
            QVXLogger::writeToLogStatic ("Failed to parse global.settings file. path=" + getGlobalSettingsFile().getFullPathName()
                                             + " (kept as it is; the settings in use stay in memory until one is changed)",
                                         QVXLogLevel::ERROR);
        }

        if (settings.hasProperty (QVXGlobalInfoDefines::FRAME_RATE_INDEX))
            _updateFrameRate (settings.getProperty (QVXGlobalInfoDefines::FRAME_RATE_INDEX));
    }

    const bool devMode = settings.hasProperty (QVXGlobalInfoDefines::DEV_FEATURES_MODE)
                         && static_cast<bool> (settings.getProperty (QVXGlobalInfoDefines::DEV_FEATURES_MODE));
    devFeaturesMode.store (devMode);

    if (devMode)
        (void) settings.getOrCreateChildWithName (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE, nullptr);

    _refreshCopies();
}

QVXGlobalInfo::StoredSettings QVXGlobalInfo::_readSettingsFile (bool logDamaged)
{
    const auto file = getGlobalSettingsFile();
    const auto path = file.getFullPathName();

    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (READ_RETRY_MS);

        if (::access (path.toRawUTF8(), F_OK) != 0)
            return { StoredState::missing, {} };

        if (auto xml = QVXSafeText::parseXmlFile (file))
            return { StoredState::readable, _readStoredSettings (juce::ValueTree::fromXml (*xml), logDamaged) };
    }

    return { StoredState::unreadable, {} };
}

juce::ValueTree QVXGlobalInfo::_readStoredSettings (juce::ValueTree stored, bool logDamaged)
{
    // The file is the user's to edit, or damaged: a setting that is not what it should be reads as
    // missing, so the default takes its place (and is written back with the next save).
    const auto path = getGlobalSettingsFile().getFullPathName();
    const auto replaceDamaged = [&path, logDamaged] (const juce::Identifier& name, const juce::var& value) -> std::optional<juce::var>
    {
        if (logDamaged)
            QVXLogger::writeToLogStatic ("Ignored damaged setting in global.settings: " + name.toString() + "="
                                             + QVXSafeNumber::quoteForLog (value) + " path=" + path,
                                         QVXLogLevel::WARN);
        return std::nullopt;
    };

    QVXSafeNumber::readStoredProperties (stored, expectedSetting, replaceDamaged);

    auto devFeatures = stored.getChildWithName (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE);
    QVXSafeNumber::readStoredProperties (devFeatures, expectedDevFeature, replaceDamaged);
    return stored;
}

void QVXGlobalInfo::saveToDisk()
{
    _runOnTreeThread ([] (QVXGlobalInfo& self) { self._writeChanges(); });
}

void QVXGlobalInfo::_writeChanges()
{
    // Told once the folder's lock is let go: a listener of the notice may change a setting in turn.
    if (const auto error = _writeChangesUnderLock(); error != 0)
        _tellWriteFailure (error);
}

int QVXGlobalInfo::_writeChangesUnderLock()
{
    const auto file = getGlobalSettingsFile();
    const auto path = file.getFullPathName();
    const auto folder = file.getParentDirectory();

    // Settings changed before anything made the application folder are still kept.
    (void) QVXFolderManager::val (folder, true);
    (void) QVXFolderManager::verifyReadWriteAccess (file);

    // Every instance, in this program or another, takes this lock for its read and write: no change
    // of another lands between them and is lost.
    const QVXFileLock lock (folder, LOCK_TIMEOUT_MS);

    if (! lock.isLocked())
        QVXLogger::writeToLogStatic ("Writing global.settings without its lock: " + lock.getError(), QVXLogLevel::WARN);

    const auto stored = _readSettingsFile (false);
    juce::ValueTree toWrite;

    if (stored.state == StoredState::readable)
    {
        toWrite = stored.tree.createCopy();
        _applyChanges (toWrite);

        // The file already holds every change: nothing is written.
        if (toWrite.isEquivalentTo (stored.tree))
        {
            changedSettings.clear();
            changedDevFeatures.clear();
            _adoptStoredValues (toWrite);
            return 0;
        }
    }
    else if (stored.state == StoredState::missing)
    {
        toWrite = settings.createCopy();
    }
    else
    {
        // Damaged, or an older version's writer never finished it. Defaults alone never replace it:
        // they stay in memory, and the file stays for the user, or for a writer that mends it.
        if (! _hasChangeOfTheUser())
            return 0;

        // The user changed a setting: it is stored, and the unreadable file goes aside, never lost.
        const auto damaged = damagedCopyOf (file);

        if (::rename (path.toRawUTF8(), damaged.getFullPathName().toRawUTF8()) != 0)
        {
            const auto error = errno;
            QVXLogger::writeToLogStatic ("Did not write global.settings: it cannot be read, and could not be moved to "
                                             + damaged.getFullPathName() + ": " + juce::String (std::generic_category().message (error)),
                                         QVXLogLevel::ERROR);
            return error;
        }

        QVXLogger::writeToLogStatic ("global.settings could not be read; moved it to " + damaged.getFullPathName()
                                         + " and wrote the settings in use. path=" + path,
                                     QVXLogLevel::ERROR);
        toWrite = settings.createCopy();
    }

    juce::String text;

    if (toWrite.isValid())
        if (auto xml = toWrite.createXml())
            text = xml->toString().replace ("\r\n", "\n").replace ("\n", "\r\n");

    int error = 0;
    const auto written = QVXPlatform::replaceFileWithText (file, text, &error);

    if (written.failed())
    {
        QVXLogger::writeToLogStatic ("Failed to write global.settings: " + written.getErrorMessage(), QVXLogLevel::ERROR);
        return error != 0 ? error : EIO;   // a failure is told even without a reason
    }

    changedSettings.clear();
    changedDevFeatures.clear();
    _adoptStoredValues (toWrite);
    return 0;
}

QVXGlobalInfo::WriteFailure QVXGlobalInfo::_failureOf (int systemError)
{
    switch (systemError)
    {
        case EACCES: case EPERM:
            return WriteFailure::permission;
        case EROFS:
            return WriteFailure::readOnlyDisk;
        case ENOSPC: case EDQUOT: case EFBIG:   // EFBIG: a file size limit, a full disk as far as this process goes
            return WriteFailure::diskSpace;
        default:
            return WriteFailure::other;
    }
}

std::shared_ptr<QVXIssues::IssueBase> QVXGlobalInfo::makeWriteFailureNotice (QVXProcessorInterface* processorInterface,
                                                                              const juce::File& settingsFile, int systemError)
{
    const auto failure = _failureOf (systemError);

    // As a save that fails tells it: the folder to open up, its disk that is read-only, the disk to
    // free, or the system's reason.
    if (failure == WriteFailure::permission || failure == WriteFailure::readOnlyDisk)
        return std::make_shared<QVXIssues::DiskPermissionsFailed> (processorInterface, settingsFile.getParentDirectory(), systemError);

    const auto where = "The settings could not be written to " + settingsFile.getFullPathName();

    return std::make_shared<QVXIssues::Notification> (
        processorInterface, "Unable to save settings",
        failure == WriteFailure::diskSpace ? where + ". Please check the free disk space and try again."
                                           : where + ": " + juce::String (std::generic_category().message (systemError)) + ".",
        juce::String(), QVXIssues::getUrgentIconData());
}

void QVXGlobalInfo::_tellWriteFailure (int systemError)
{
    auto* issues = mProcessorInterface != nullptr ? mProcessorInterface->getActionableIssueManager() : nullptr;

    if (issues == nullptr)
        return;

    // Without its support folder the instance says so in a notice of its own; this one would add nothing.
    if (! QVXFolderManager::isUsableFolder (QVXFolderManager::getAppFolderPath().getParentDirectory()))
        return;

    const auto failure = _failureOf (systemError);

    if (failure == toldFailure && toldNotice != nullptr && issues->containsIssue (toldNotice))
        return;

    toldNotice = makeWriteFailureNotice (mProcessorInterface, getGlobalSettingsFile(), systemError);
    toldFailure = failure;
    issues->addActionableIssue (toldNotice, true, true);
}

void QVXGlobalInfo::_applyChanges (juce::ValueTree& stored) const
{
    for (const auto& [name, change] : changedSettings)
    {
        const juce::Identifier key (name);

        if (change == Change::set || ! stored.hasProperty (key))
            takeProperty (stored, settings, key);
    }

    if (changedDevFeatures.empty())
        return;

    const auto devTree = _getDevFeaturesTree();
    auto storedDevTree = stored.getOrCreateChildWithName (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE, nullptr);

    for (const auto& [name, change] : changedDevFeatures)
    {
        const juce::Identifier key (name);

        if (change == Change::set || ! storedDevTree.hasProperty (key))
            takeProperty (storedDevTree, devTree, key);
    }
}

void QVXGlobalInfo::_adoptStoredValues (const juce::ValueTree& stored)
{
    // Only what the file has: a key this instance has and the file lacks stays, as loading would
    // leave no trace of it either way.
    const juce::ScopedValueSetter<bool> adopting (adoptingStored, true);

    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        const auto name = stored.getPropertyName (i);

        if (! settings.getProperty (name).equalsWithSameType (stored.getProperty (name)))
            settings.setProperty (name, stored.getProperty (name), nullptr);
    }

    auto devTree = _getDevFeaturesTree();
    const auto storedDevTree = stored.getChildWithName (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE);

    if (devTree.isValid() && storedDevTree.isValid())
        for (int i = 0; i < storedDevTree.getNumProperties(); ++i)
        {
            const auto name = storedDevTree.getPropertyName (i);

            if (! devTree.getProperty (name).equalsWithSameType (storedDevTree.getProperty (name)))
                devTree.setProperty (name, storedDevTree.getProperty (name), nullptr);
        }
}

bool QVXGlobalInfo::_hasChangeOfTheUser() const
{
    const auto isSet = [] (const auto& entry) { return entry.second == Change::set; };
    return std::any_of (changedSettings.begin(), changedSettings.end(), isSet)
        || std::any_of (changedDevFeatures.begin(), changedDevFeatures.end(), isSet);
}

juce::var QVXGlobalInfo::getSetting (const juce::Identifier& key, const juce::var& defaultValue) const
{
    const juce::ScopedLock lock (copyLock);

    if (const auto* value = settingsCopy.getVarPointer (key))
        return *value;

    return defaultValue;
}

bool QVXGlobalInfo::isPointingToStaging() const
{
    return static_cast<bool> (getSetting (QVXGlobalInfoDefines::POINT_TO_STAGING, false));
}

void QVXGlobalInfo::setSetting (const juce::Identifier& key, const juce::var& value)
{
    if (isTreeThread())
    {
        _setSettingOnTreeThread (key, value);
        return;
    }

    {
        // Seen by this thread's next getSetting at once; the tree and the file follow on the message
        // thread. Until then the copy keeps the newest such value (see _syncCopyOfKey).
        const juce::ScopedLock lock (copyLock);
        settingsCopy.set (key, value);
        ++pendingWrites[key.toString()];
    }

    _runOnTreeThread ([key, value] (QVXGlobalInfo& self)
    {
        {
            const juce::ScopedLock lock (self.copyLock);
            --self.pendingWrites[key.toString()];
        }

        self._setSettingOnTreeThread (key, value);
    });
}

void QVXGlobalInfo::_setSettingOnTreeThread (const juce::Identifier& key, const juce::var& value)
{
    const auto oldValue = settings.getProperty (key);
    settings.setProperty (key, value, nullptr);
    _syncCopyOfKey (key);   // also when JUCE found the value unchanged and told no listener

    if (deferWrites)
        return;

    if (oldValue.isVoid() || oldValue != value)
    {
        saveToDisk();
    }
    else if (! settingDefault)
    {
        // The value this instance holds may have been replaced in the file by another window's choice
        // since: the user's choice is stored again (the write finds the file holding it and writes nothing).
        changedSettings[key.toString()] = Change::set;
        saveToDisk();
    }
}

void QVXGlobalInfo::_syncCopyOfKey (const juce::Identifier& key)
{
    const juce::ScopedLock lock (copyLock);

    // A newer write from another thread is still on its way to the tree: the copy already holds it.
    if (pendingWrites[key.toString()] > 0)
        return;

    if (settings.hasProperty (key))
        settingsCopy.set (key, settings.getProperty (key));
    else
        settingsCopy.remove (key);
}

void QVXGlobalInfo::setDefaultSetting (const juce::Identifier& key, const juce::var& value)
{
    if (isTreeThread())
    {
        if (! settings.hasProperty (key))
        {
            const juce::ScopedValueSetter<bool> asDefault (settingDefault, true);
            _setSettingOnTreeThread (key, value);
        }

        return;
    }

    {
        const juce::ScopedLock lock (copyLock);

        if (settingsCopy.contains (key))
            return;

        settingsCopy.set (key, value);
        ++pendingWrites[key.toString()];
    }

    _runOnTreeThread ([key, value] (QVXGlobalInfo& self)
    {
        {
            const juce::ScopedLock lock (self.copyLock);
            --self.pendingWrites[key.toString()];
        }

        if (! self.settings.hasProperty (key))
        {
            const juce::ScopedValueSetter<bool> asDefault (self.settingDefault, true);
            self._setSettingOnTreeThread (key, value);
        }
        else
        {
            self._syncCopyOfKey (key);
        }
    });
}

bool QVXGlobalInfo::hasDevFeature (const juce::Identifier& feature) const
{
    if (! isDevFeaturesModeOn())
        return false;

    const juce::ScopedLock lock (copyLock);
    return devFeaturesCopy.contains (feature);
}

bool QVXGlobalInfo::getDevFeatureValue (const juce::Identifier& feature) const
{
    if (! isDevFeaturesModeOn())
        return false;

    const juce::ScopedLock lock (copyLock);

    if (const auto* value = devFeaturesCopy.getVarPointer (feature))
        return static_cast<bool> (*value);

    return false;
}

void QVXGlobalInfo::setDevFeatureValue (const juce::Identifier& feature, bool value)
{
    if (! isDevFeaturesModeOn())
        return;

    _runOnTreeThread ([feature, value] (QVXGlobalInfo& self) { self._setDevFeatureOnTreeThread (feature, value); });
}

void QVXGlobalInfo::_setDevFeatureOnTreeThread (const juce::Identifier& feature, bool value)
{
    auto devTree = _getDevFeaturesTree();

    if (! devTree.isValid())
        return;

    const auto oldValue = devTree.getProperty (feature);
    devTree.setProperty (feature, value, nullptr);

    if (oldValue.isVoid() || static_cast<bool> (oldValue) != value)
        saveToDisk();
}

juce::File QVXGlobalInfo::getGlobalSettingsFile()
{
    // Built without creating anything: a missing folder shows up as a failed save, not a new folder.
    return QVXFolderManager::getAppFolderPath().getChildFile ("global.settings");
}

//==================================================================================================
void QVXGlobalInfo::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // Every change of this instance, through setSetting or a control writing the tree, is one of its
    // own to write; a default only where the file lacks the key.
    const auto noteChange = [this, &key] (std::map<juce::String, Change>& changes)
    {
        if (adoptingStored)
            return;

        auto& change = changes.try_emplace (key.toString(), Change::setWhereMissing).first->second;

        if (! settingDefault)
            change = Change::set;
    };

    if (tree == settings)
    {
        noteChange (changedSettings);
        _syncCopyOfKey (key);

        if (key == QVXGlobalInfoDefines::FRAME_RATE_INDEX)
            _updateFrameRate (tree.getProperty (key));
    }
    else if (tree.getParent() == settings && tree.hasType (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE))
    {
        noteChange (changedDevFeatures);
        const juce::ScopedLock lock (copyLock);

        if (tree.hasProperty (key))
            devFeaturesCopy.set (key, tree.getProperty (key));
        else
            devFeaturesCopy.remove (key);
    }
}

void QVXGlobalInfo::valueTreeRedirected (juce::ValueTree&)
{
    _refreshCopies();
}

void QVXGlobalInfo::_runOnTreeThread (std::function<void (QVXGlobalInfo&)> fn)
{
    if (isTreeThread())
    {
        fn (*this);
        return;
    }

    juce::MessageManager::callAsync ([watcher = lifetime.watch(), fn = std::move (fn)]
    {
        if (auto* self = watcher.get())
            fn (*self);
    });
}

void QVXGlobalInfo::_updateFrameRate (const juce::var& indexValue)
{
    // A hand-edited index out of range falls back to the default rate rather than reading past the table.
    const auto index = QVXSafeNumber::readInt (indexValue, 0, static_cast<int> (QVXGlobalInfoDefines::FRAME_RATES.size()) - 1)
                           .value_or (2);

    const auto rate = QVXGlobalInfoDefines::FRAME_RATES[static_cast<size_t> (index)];
    frameRateHz.store (rate);
    frameIntervalMs.store (1000.0 / rate);
}

void QVXGlobalInfo::_refreshCopies()
{
    const auto devTree = _getDevFeaturesTree();
    const juce::ScopedLock lock (copyLock);
    juce::NamedValueSet pendingValues;

    for (const auto& [name, count] : pendingWrites)
        if (count > 0)
            if (const auto* value = settingsCopy.getVarPointer (juce::Identifier (name)))
                pendingValues.set (juce::Identifier (name), *value);

    settingsCopy.clear();
    devFeaturesCopy.clear();

    for (int i = 0; i < settings.getNumProperties(); ++i)
    {
        const auto name = settings.getPropertyName (i);
        settingsCopy.set (name, settings.getProperty (name));
    }

    for (const auto& pending : pendingValues)
        settingsCopy.set (pending.name, pending.value);

    for (int i = 0; i < devTree.getNumProperties(); ++i)
    {
        const auto name = devTree.getPropertyName (i);
        devFeaturesCopy.set (name, devTree.getProperty (name));
    }
}

juce::ValueTree QVXGlobalInfo::_getDevFeaturesTree() const
{
    return settings.getChildWithName (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE);
}
