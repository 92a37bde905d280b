/*
 * Lists, loads and builds the XML files that hold the state of a single graph node. loadSubPreset
 * checks a file through readSubPresetFile, then hands its tree to a function given by the caller;
 * getStandardSubPresetLoadFunction makes the usual one, which writes properties and parameters
 * into the node while it is suspended. getStandardSubPreset goes the other way and copies a node's
 * state into a new tree of the same layout. Both directions take their child and property names
 * from the helpers below, so what is saved is found again on loading.
 */
#include "framework/graph/QVXSubPresetActions.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXPresetSectionDefines.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeText.h"
#include "framework/core/QVXStringHelpers.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetNames.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

#include <unordered_map>

namespace
{
const juce::Identifier metaType { "Meta" };

const juce::Identifier& nodePropertiesType()
{
    // The index is the section's place in PresetSectionStrings, and the string is the child's name
    // in saved files: reordering that table would make existing files unreadable here. Building it
    // on the first call avoids depending on the initialisation order of globals.
    static const juce::Identifier type { PresetSectionStrings[0] };
    return type;
}

const juce::Identifier& parametersType()
{
    static const juce::Identifier type { PresetSectionStrings[3] };
    return type;
}

// These two are tied to positions in QVXNodeBasePropertyIdentifiers in the same way: index 0 must
// stay the bypass property and index 1 the sub-preset name.
const juce::Identifier& bypassedProperty() { return QVXNodeBasePropertyIdentifiers[0]; }
const juce::Identifier& subPresetNameProperty() { return QVXNodeBasePropertyIdentifiers[1]; }
} // namespace

QVXSubPresetActions::QVXSubPresetActions (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXSubPresetActions::~QVXSubPresetActions() = default;

//==============================================================================
void QVXSubPresetActions::loadSubPreset (juce::File file, LoadFunction load, juce::String name, bool withFade)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // The missing-file check comes first, so that return has no fade to undo. From here on both
    // ways out must fade in again, at the end of this method or in _refuse, or the output would
    // stay faded out.
    if (withFade)
        mProcessorInterface->waitForFadeout();

    auto tree = readSubPresetFile (file, name);
    if (! tree.isValid())
    {
        _refuse (file, withFade);
        return;
    }

    // A null function is allowed: the file is still checked and the finished message still posted,
    // but no node changes.
    if (load != nullptr)
        load (tree);

    if (withFade)
        mProcessorInterface->fadeIn();

    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED, name);

    if (auto* analytics = mProcessorInterface->getAnalyticsManagerInterface())
        analytics->pushSessionEvent (QVXEventTypes::SubPresetLoaded);
}

juce::ValueTree QVXSubPresetActions::readSubPresetFile (const juce::File& file, const juce::String& name)
{
    const auto document = QVXSafeText::parseXmlFile (file);
    if (document == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*document);
    // A root that gives no valid tree has no valid child either, so the one test of properties
    // below covers both cases.
    const auto properties = tree.getChildWithName (nodePropertiesType());

    // Without "Node_Properties" the node would lose every property; a name with a path in it would
    // later let a save write outside the sub-preset folders.
    if (! properties.isValid() || ! QVXPresetNames::isSafeName (name)
        || ! QVXPresetNames::isSafeName (properties.getProperty (subPresetNameProperty()).toString()))
        return {};

    return tree;
}

juce::Array<juce::File> QVXSubPresetActions::_getMasterFileList (juce::String groupName)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (groupName.isEmpty() || ! QVXPresetNames::isSafeName (groupName))
        return {};

    const auto groupFolder = QVXFolderManager::getSubPresetsFolder (groupName);

    // One walk over the tree (each entry is looked at once, a menu opens on it), collecting the
    // folders and each folder's own "*.xml" files, matched as the browser menu's listing matches them
    // (case-sensitively where file names are). A symbolic link back up the tree must not make the walk
    // endless.
    juce::Array<juce::File> folders;
    // Keyed by the full path of the parent folder. With group/A/x.xml and group/y.xml the keys are
    // group/A and group, but the walk yields only entries below the group folder, so folders holds
    // just A and y.xml is never fetched.
    std::unordered_map<juce::String, juce::Array<juce::File>> filesByFolder;

    for (const auto& entry : juce::RangedDirectoryIterator (groupFolder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto& file = entry.getFile();
        if (entry.isDirectory())
            folders.add (file);
        else if (file.getFileName().matchesWildcard ("*.xml", ! juce::File::areFileNamesCaseSensitive()))
            filesByFolder[file.getParentDirectory().getFullPathName()].add (file);
    }

    QVXFileNameComparator::sort (folders);

    juce::Array<juce::File> files;
    for (const auto& folder : folders)
    {
        // A folder without XML files of its own has no key. It is skipped, while its subfolders
        // still have their own entries in folders.
        const auto own = filesByFolder.find (folder.getFullPathName());
        if (own == filesByFolder.end())
            continue;

        QVXFileNameComparator::sort (own->second);
        files.addArray (own->second);
    }

    return files;
}

QVXSubPresetActions::LoadFunction QVXSubPresetActions::getStandardSubPresetLoadFunction (int nodeId)
{
    auto* processorInterface = mProcessorInterface;

    // Captures the interface pointer and the id, not this object or the node. The node is looked
    // up when the function runs, so one removed in the meantime is noticed; the interface must
    // outlive the function.
    return [processorInterface, nodeId] (juce::ValueTree& tree)
    {
        auto* graph = processorInterface->getAudioGraphManagerInterface();
        auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr;
        // A ValueTree is a handle to shared data, so the changes made to properties below also
        // show in the caller's tree.
        auto properties = tree.getChildWithName (nodePropertiesType());

        // Leaves before the node is suspended, so no early return can strand it in that state.
        if (node == nullptr || ! properties.isValid())
            return;

        const auto parameters = tree.getChildWithName (parametersType());

        graph->setNodeSuspended (nodeId, true);   // the block in progress ends before the copy
        node->stateInformationAboutToChange();

        // A sub-preset never changes whether the node is bypassed: the node's own value is kept, and
        // where the node holds none yet (a new instance before any whole state), the file's is dropped,
        // so the tree goes on saying what the node does.
        if (node->getPropertyTree().hasProperty (bypassedProperty()))
            properties.setProperty (bypassedProperty(), node->getPropertyTree().getProperty (bypassedProperty()), nullptr);
        else
            properties.removeProperty (bypassedProperty(), nullptr);

        // The bypass value has to be settled in properties before this copy. The copy sits between
        // the two state calls, and parameters follow once the properties are in place.
        node->copyValueTree (properties, false);
        node->stateInformationUpdated (false);

        if (auto* parameterManager = processorInterface->getParameterManagerInterface())
            parameterManager->setParameterSubPresetValueTree (parameters, nodeId);

        // Reset comes while the node is still suspended, so the next block that runs it starts
        // from the new state without remains of the old sound.
        node->reset();
        graph->setNodeSuspended (nodeId, false);
    };
}

juce::ValueTree QVXSubPresetActions::getStandardSubPreset (int nodeId, juce::String name)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    auto* node = graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr;

    // All refusals come before the first write, which is what leaves the node untouched on
    // failure. The type name must not be empty because it becomes the root's type.
    if (node == nullptr || node->getNodeTypeName().isEmpty() || ! QVXPresetNames::isSafeName (name))
        return {};

    // Set on the node rather than on the copy, so the node and the saved tree carry the same name.
    node->getPropertyTree().setProperty (subPresetNameProperty(), name, nullptr);

    juce::ValueTree root (node->getNodeTypeName());
    auto meta = root.getOrCreateChildWithName (metaType, nullptr);
    auto properties = root.getOrCreateChildWithName (nodePropertiesType(), nullptr);
    auto parameters = root.getOrCreateChildWithName (parametersType(), nullptr);
    juce::ignoreUnused (meta);

    // Runs before the copy, so whatever the node writes to its property tree here is part of the
    // result.
    node->prepareStateInformation();

    // This is a deep copy that keeps the type of the receiving child, so removing the bypass value
    // afterwards does not touch the node.
    properties.copyPropertiesAndChildrenFrom (node->getPropertyTree(), nullptr);
    properties.removeProperty (bypassedProperty(), nullptr);

    if (auto* parameterManager = mProcessorInterface->getParameterManagerInterface())
        parameters.copyPropertiesAndChildrenFrom (parameterManager->getParameterSubPresetValueTree (nodeId), nullptr);

    return root;
}

juce::PopupMenu::Item QVXSubPresetActions::constructItemForPopupMenu (int itemId, juce::File file, juce::String loadedName)
{
    const auto text = QVXStringHelpers::toCapitalizedCase (file.getFileNameWithoutExtension(), true, true);

    juce::PopupMenu::Item item (text);
    // JUCE menus return 0 when nothing is chosen, so itemId must not be 0.
    item.setID (itemId);
    // The comparison is with the capitalised text shown in the menu, not with the raw file name.
    // An empty loadedName ticks nothing.
    item.setTicked (loadedName.isNotEmpty() && loadedName.equalsIgnoreCase (text));
    return item;
}

//==============================================================================
void QVXSubPresetActions::_refuse (const juce::File& file, bool withFade)
{
    QVXPresetActions::queueNotice (mProcessorInterface,
                                   QVXPresetActions::makePresetErrorNotice (mProcessorInterface, file.getFileName(), file));

    if (withFade)
        mProcessorInterface->fadeIn();
}
