#include "framework/core/QVXGlobalInfo.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/core/QVXSafeText.h"

#include <juce_events/juce_events.h>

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
} // namespace

QVXGlobalInfo::QVXGlobalInfo (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
    settings.addListener (this);
    loadFromDisk();

    setDefaultSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, true);
    setDefaultSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, 2);
    setDefaultSetting (QVXGlobalInfoDefines::CRASH_LOG, false);
    setDefaultSetting (QVXGlobalInfoDefines::ENABLE_OPEN_GL, false);
}

QVXGlobalInfo::~QVXGlobalInfo()
{
    lifetime.revoke();
    settings.removeListener (this);
}

void QVXGlobalInfo::loadFromDisk()
{
    const auto file = getGlobalSettingsFile();
    const auto path = file.getFullPathName();

    if (::access (path.toRawUTF8(), F_OK) == 0)
    {
        if (auto xml = QVXSafeText::parseXmlFile (file))
            settings = _readStoredSettings (juce::ValueTree::fromXml (*xml));
        else
            QVXLogger::writeToLogStatic ("Failed to parse global.settings file. path=" + path, QVXLogLevel::ERROR);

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

juce::ValueTree QVXGlobalInfo::_readStoredSettings (juce::ValueTree stored)
{
    // The file is the user's to edit, or damaged: a setting that is not what it should be reads as
    // missing, so the default takes its place (and is written back with the next save).
    const auto path = getGlobalSettingsFile().getFullPathName();
    const auto replaceDamaged = [&path] (const juce::Identifier& name, const juce::var& value) -> std::optional<juce::var>
    {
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
    _runOnTreeThread ([] (QVXGlobalInfo& self)
    {
        const auto file = self.getGlobalSettingsFile();

        // Settings changed before anything made the application folder are still kept.
        (void) QVXFolderManager::val (file.getParentDirectory(), true);
        (void) QVXFolderManager::verifyReadWriteAccess (file);

        juce::String text;

        if (self.settings.isValid())
            if (auto xml = self.settings.createXml())
                text = xml->toString();

        (void) file.replaceWithText (text, false, false, "\r\n");
    });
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

    if (oldValue.isVoid() || oldValue != value)
        saveToDisk();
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
            _setSettingOnTreeThread (key, value);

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
            self._setSettingOnTreeThread (key, value);
        else
            self._syncCopyOfKey (key);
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
    if (tree == settings)
    {
        _syncCopyOfKey (key);

        if (key == QVXGlobalInfoDefines::FRAME_RATE_INDEX)
            _updateFrameRate (tree.getProperty (key));
    }
    else if (tree.getParent() == settings && tree.hasType (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE))
    {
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
