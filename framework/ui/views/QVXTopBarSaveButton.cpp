#include "framework/ui/views/QVXTopBarSaveButton.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXPresetNames.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace
{
const juce::String extension { ".xml" };

/** The longest file name, in bytes, that Linux file systems take (NAME_MAX). */
constexpr int maxFileNameBytes = 255;

/** The path with every symbolic link resolved, also for a file or folders that do not exist yet (the
    part that exists is resolved, the rest appended). The path itself when resolving fails. */
juce::File withLinksResolved (const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    return error ? file : juce::File (juce::String (resolved.string()));
}

/** Linux save dialogs do not always add the pattern's extension; a file without ".xml" would never
    be listed. A differently cased ".XML" is replaced, since listing matches the case. */
juce::File withXmlExtension (const juce::File& file)
{
    const auto name = file.getFileName();
    if (name.endsWith (extension))
        return file;
    if (name.endsWithIgnoreCase (extension))
        return file.getSiblingFile (name.dropLastCharacters (extension.length()) + extension);
    return file.getSiblingFile (name + extension);
}

/** The system's own words at the end of a write's failure ("could not write ...: Permission denied"),
    or the whole reason when the system gave none (a folder that does not exist). */
juce::String systemReasonOf (const juce::String& reason)
{
    const auto colon = reason.lastIndexOf (": ");
    return colon >= 0 ? reason.substring (colon + 2) : reason;
}

/** Whether a write failed for want of room: a full disk, a used-up quota, a file size limit. */
bool isAboutDiskSpace (const juce::String& reason)
{
    for (const auto error : { ENOSPC, EDQUOT, EFBIG })
        if (systemReasonOf (reason) == juce::String (std::generic_category().message (error)))
            return true;

    return false;
}
} // namespace

QVXTopBarSaveButton::QVXTopBarSaveButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXButton (processorInterfaceToUse)
{
}

QVXTopBarSaveButton::~QVXTopBarSaveButton() = default;

void QVXTopBarSaveButton::mouseDown (const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD

    QVXButton::mouseDown (e);

    if (! subPresetMode)
    {
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        {
            bus->postMessage (QVXMessageIDs::CLOSE_MOD_MATRIX);
            bus->postMessage (QVXMessageIDs::SHOW_SAVE_PRESET_VIEW);
        }
        return;
    }

    const auto folder = QVXFolderManager::getUserSubPresetsFolder (groupName);

    if (chooseFileForTesting != nullptr)
        saveToChosenFile (chooseFileForTesting (folder));
    else
        _showSaveDialog (folder);
}

void QVXTopBarSaveButton::_showSaveDialog (const juce::File& startFolder)
{
    chooser = std::make_unique<juce::FileChooser> ("Save preset", startFolder, "*" + extension);

    constexpr auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (dialogFlags, [safeThis = juce::Component::SafePointer<QVXTopBarSaveButton> (this)] (const juce::FileChooser& dialog)
    {
        if (safeThis != nullptr)
            safeThis->saveToChosenFile (dialog.getResult());
    });
}

void QVXTopBarSaveButton::saveToChosenFile (juce::File chosenFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (chosenFile == juce::File())
        return;

    const auto file = withXmlExtension (chosenFile);

    // The dialog asked before replacing the file it handed back, not the one with ".xml" added.
    if (file != chosenFile && file.exists())
    {
        auto question = std::make_shared<QVXIssues::YesNo> (
            mProcessorInterface, "Replace preset?", "\"" + file.getFileNameWithoutExtension() + "\" already exists.",
            "Do you want to replace it?",
            [safeThis = juce::Component::SafePointer<QVXTopBarSaveButton> (this), file]
            {
                if (safeThis != nullptr)
                    safeThis->_checkAndSave (file);
            },
            nullptr, "Replace", "Cancel", QVXIssues::getUrgentIconData());
        QVXPresetActions::queueNotice (mProcessorInterface, question);
        return;
    }

    _checkAndSave (file);
}

void QVXTopBarSaveButton::_checkAndSave (const juce::File& file)
{
    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getSubPresetActions() : nullptr;
    if (actions == nullptr)
        return;

    const auto name = file.getFileName().trim();
    auto forbidden = QVXFolderManager::findForbiddenCharacters (name);

    if (! _isOneFolderBelowAGroupFolder (file))
    {
        _queueNotice ("Invalid preset location", "Please select a valid location such as the \"User\" folder.");
        return;
    }

    if (! QVXIssues::DiskPermissionsFailed::checkAccess (mProcessorInterface, file))
        return;

    if (name == extension)
    {
        _queueNotice ("Empty preset name", "Enter a name for your preset, and try again.");
        return;
    }

    // A name that steps out of its folder is refused like a forbidden character.
    if (forbidden.isEmpty() && ! QVXPresetNames::isSafeName (name))
        forbidden = "..";

    if (forbidden.isNotEmpty())
    {
        _queueNotice ("Incompatible preset name", "Preset names cannot contain \"" + forbidden + "\"");
        return;
    }

    // The system refuses a longer file name, which the write would report as a failure like any other.
    if (file.getFileName().getNumBytesAsUTF8() > maxFileNameBytes)
    {
        _queueNotice ("Preset name too long", "Preset names can be at most " + juce::String (maxFileNameBytes - extension.length())
                                                   + " characters long, fewer with accents, symbols or emoji. Shorten the name and try again.");
        return;
    }

    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr;

    if (node == nullptr)
    {
        mProcessorInterface->getLogStream() << QVXLogLevel::ERROR << "Cannot save sub-preset: no node " << nodeId;
        return;
    }

    // Building the sub-preset records the name as the node's own; it stays only once the file holds it,
    // or the project would name a preset that does not exist.
    auto nodeTree = node->getPropertyTree();
    const auto& nameProperty = QVXNodeBasePropertyIdentifiers[1];
    const auto hadName = nodeTree.hasProperty (nameProperty);
    const auto nameBefore = nodeTree.getProperty (nameProperty);

    const auto restoreName = [&]
    {
        if (hadName)
            nodeTree.setProperty (nameProperty, nameBefore, nullptr);
        else
            nodeTree.removeProperty (nameProperty, nullptr);
    };

    // Invalid only for a node without a type name, which it refuses before recording the name.
    const auto tree = actions->getStandardSubPreset (nodeId, file.getFileNameWithoutExtension());

    if (! tree.isValid())
    {
        mProcessorInterface->getLogStream() << QVXLogLevel::ERROR << "Cannot save sub-preset: node " << nodeId << " has no state to save";
        return;
    }

    const auto xmlText = QVXPresetFileWriter::makeSubPresetText (tree);
    bool written = false;
    juce::String reason;   // empty when none is known: the writer of the tests gives none

    if (xmlText.isNotEmpty())
    {
        if (writeFileForTesting != nullptr)
        {
            written = writeFileForTesting (file, xmlText);
        }
        else
        {
            const auto result = QVXPlatform::replaceFileWithText (file, xmlText);
            written = result.wasOk();
            reason = result.getErrorMessage();
        }
    }

    if (! written)
    {
        restoreName();
        mProcessorInterface->getLogStream() << QVXLogLevel::ERROR << "Could not write sub-preset: " << file.getFullPathName()
                                            << (reason.isNotEmpty() ? ": " + reason : juce::String());

        const auto quotedName = "\"" + file.getFileNameWithoutExtension() + "\"";

        if (reason.isEmpty() || isAboutDiskSpace (reason))
            _queueNotice ("Unable to save preset", quotedName + " could not be written. Please check the free disk space and try again.");
        else
            _queueNotice ("Unable to save preset", quotedName + " could not be written: " + systemReasonOf (reason) + ".");

        return;
    }

    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXMessageIDs::SUB_PRESET_SAVED, groupName, file.getFullPathName(), nodeId);

    if (auto* analytics = mProcessorInterface->getAnalyticsManagerInterface())
        analytics->pushSessionEvent (QVXEventTypes::SaveButtonPressed);
}

bool QVXTopBarSaveButton::_isOneFolderBelowAGroupFolder (const juce::File& file) const
{
    // Links followed on both sides or on neither. As written: a group's folder may be a link to a
    // folder elsewhere (another disk), which the group lists and loads from, so a save through it is
    // listed too. Resolved: a path from outside that leads into a group's folder is that folder. A
    // path that is inside neither way (up out of the root, a folder below a group's folder) is
    // refused, and the comparison is the system's, which tells names apart by case.
    const auto isOneFolderBelowAGroup = [] (const juce::File& folder, const juce::File& root)
    {
        return folder.getParentDirectory().getParentDirectory() == root;
    };

    const auto folder = file.getParentDirectory();
    const auto root = QVXFolderManager::getSubPresetsRootFolder();

    return isOneFolderBelowAGroup (folder, root) || isOneFolderBelowAGroup (withLinksResolved (folder), withLinksResolved (root));
}

void QVXTopBarSaveButton::_queueNotice (const juce::String& message, const juce::String& subMessage)
{
    QVXPresetActions::queueNotice (mProcessorInterface, std::make_shared<QVXIssues::Notification> (mProcessorInterface, message, subMessage,
                                                                                                   juce::String(), QVXIssues::getUrgentIconData()));
}
