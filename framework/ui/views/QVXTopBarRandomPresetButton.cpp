/*
 * Gathers what a press may load, picks one entry at random and hands it to the preset services.
 * mouseDown() takes one of two paths by subPresetMode: the sub-presets of one group, or the
 * presets of all packs. Both paths build their candidate list from scratch on each press, so
 * nothing is cached and a newly loaded preset is left out next time. The processor interface must
 * not be null by then, while a missing preset manager or actions object just ends the press.
 */
#include "framework/ui/views/QVXTopBarRandomPresetButton.h"

#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXPresetViewModelHelpers.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeText.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXSubPresetActions.h"

#include <nlohmann/json.hpp>

namespace
{
const juce::String defaultPresetName { "Default" };

int pickIndex (int numCandidates)
{
    // Gives an index from 0 to numCandidates - 1. The count must be above 0, which is why both
    // callers return on an empty list first.
    juce::Random random;
    random.setSeedRandomly();
    return random.nextInt (numCandidates);
}
} // namespace

QVXTopBarRandomPresetButton::QVXTopBarRandomPresetButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXButton (processorInterfaceToUse)
{
}

QVXTopBarRandomPresetButton::~QVXTopBarRandomPresetButton() = default;

void QVXTopBarRandomPresetButton::mouseDown (const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD

    QVXButton::mouseDown (e);

    if (subPresetMode)
        _loadRandomSubPreset();
    else
        _loadRandomPreset();
}

//==============================================================================
juce::Array<juce::File> QVXTopBarRandomPresetButton::getSubPresetCandidates()
{
    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getSubPresetActions() : nullptr;
    if (actions == nullptr)
        return {};

    const auto files = actions->_getMasterFileList (groupName);
    const auto userFolder = QVXFolderManager::getUserSubPresetsFolder (groupName).getFullPathName();

    juce::String loadedName;
    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    // The condition covers both tests, so the graph is asked only with an id of 0 or more.
    // Otherwise loadedName stays empty and no file is left out as the loaded one.
    if (auto* node = nodeId >= 0 && graph != nullptr ? graph->getNodeProcessor (nodeId) : nullptr)
        loadedName = node->getPropertyTree().getProperty (QVXNodeBasePropertyIdentifiers[1]).toString();

    juce::Array<juce::File> candidates;
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        // Both the folder and the name must match: a "Default" in another folder of the group
        // stays a candidate.
        const auto isUserDefault = file.getParentDirectory().getFullPathName().equalsIgnoreCase (userFolder)
                                   && name.equalsIgnoreCase (defaultPresetName);
        // Compares the name alone, so with "Warm" loaded, a "warm" in any other folder of the
        // group is left out too.
        const auto isLoaded = loadedName.isNotEmpty() && name.equalsIgnoreCase (loadedName);

        if (! isUserDefault && ! isLoaded)
            candidates.add (file);
    }

    return candidates;
}

void QVXTopBarRandomPresetButton::_loadRandomSubPreset()
{
    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getSubPresetActions() : nullptr;
    if (actions == nullptr)
        return;

    const auto candidates = getSubPresetCandidates();
    // A group whose single file is already loaded ends here, and the press changes nothing.
    if (candidates.isEmpty())
        return;

    actions->loadSubPreset (candidates[pickIndex (candidates.size())], actions->getStandardSubPresetLoadFunction (nodeId),
                            groupName, true);
}

//==============================================================================
std::vector<QVXPresetPackData> QVXTopBarRandomPresetButton::getPresetPacks()
{
    std::vector<QVXPresetPackData> packs;

    for (const auto& folder : QVXFolderManager::getPresetFolders())
    {
        auto pack = readPresetPack (folder);

        // Inserting at the front moves this folder ahead whatever its place in the listing: A,
        // User, B becomes User, A, B. The test is case-sensitive.
        if (folder.getFileName() == "User")
            packs.insert (packs.begin(), std::move (pack));
        else
            packs.push_back (std::move (pack));
    }

    return packs;
}

QVXPresetPackData QVXTopBarRandomPresetButton::readPresetPack (const juce::File& folder)
{
    QVXPresetPackData pack;
    pack.name = folder.getFileNameWithoutExtension();
    pack.folder = folder.getFullPathName();

    for (const auto& file : QVXFolderManager::getPresetsForFolder (folder))
        pack.presets.add (file.getFullPathName());

    // Reading the type cannot fail the record: a pack with a bad description keeps its name and
    // presets, so its presets can still be picked.
    pack.packType = readPackType (mProcessorInterface, folder);
    return pack;
}

int QVXTopBarRandomPresetButton::readPackType (QVXProcessorInterface* processorInterface, const juce::File& folder)
{
    if (! folder.isDirectory())
    {
        processorInterface->getLogStream() << QVXLogLevel::ERROR << "Pack directory does not exist. path=" << folder.getFullPathName();
        return 0;
    }

    const auto metadataFile = folder.getChildFile ("metadata.json");
    if (! metadataFile.existsAsFile())
    {
        processorInterface->getLogStream() << QVXLogLevel::DEBUG_LEVEL << "Did not get metadata.json from pack directory: " << folder.getFullPathName();
        return 0;
    }

    // The pack's own file, from outside: invalid UTF-8 or JSON is a parse failure, never an exception.
    const auto metadataText = QVXSafeText::loadFile (metadataFile);
    // Text that could not be loaded gets the same discarded value that a failed parse gives, so
    // the one check below handles both.
    const auto json = metadataText.has_value() ? nlohmann::json::parse (metadataText->toStdString(), nullptr, false) : nlohmann::json (nlohmann::json::value_t::discarded);
    if (json.is_discarded())
    {
        processorInterface->getLogStream() << QVXLogLevel::ERROR << "Pack metadata json parse failure";
        return 0;
    }

    // Anything but an object, such as a top-level array, is treated as having no "type". The end
    // test must come before is_string(), since the end iterator must not be dereferenced.
    const auto type = json.is_object() ? json.find ("type") : json.end();
    if (type == json.end() || ! type->is_string())
    {
        processorInterface->getLogStream() << QVXLogLevel::ERROR << "Pack metadata json structure error";
        return 0;
    }

    const auto typeName = juce::String::fromUTF8 (type->get_ref<const std::string&>().c_str());
    const auto index = QVXPresetViewModelHelpers::PresetPackTypeStrings.indexOf (typeName);
    // indexOf() gives -1 for an unknown name. As 0 is also the index of the first listed type,
    // callers cannot tell that type from a failure except by the log.
    if (index < 0)
    {
        processorInterface->getLogStream() << QVXLogLevel::WARN << "Got unexpected pack type name: " << typeName;
        return 0;
    }

    return index;
}

std::vector<QVXTopBarRandomPresetButton::PresetCandidate> QVXTopBarRandomPresetButton::getPresetCandidates()
{
    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* info = presets != nullptr ? presets->getCurrentPresetInfo() : nullptr;
    // Without preset info the name is empty, so only the "Default" test below leaves files out.
    const auto loadedName = info != nullptr ? info->name : juce::String();

    std::vector<PresetCandidate> candidates;
    for (const auto& pack : getPresetPacks())
        for (const auto& path : pack.presets)
        {
            const juce::File file (path);
            const auto name = file.getFileNameWithoutExtension();
            // Unlike the sub-preset list, this drops "Default" from all packs, not just the
            // user's. The loaded name is matched across packs too, so a preset of the same name in
            // another pack is skipped.
            if (! name.equalsIgnoreCase (loadedName) && ! name.equalsIgnoreCase (defaultPresetName))
                candidates.push_back ({ file, pack.name });
        }

    return candidates;
}

void QVXTopBarRandomPresetButton::_loadRandomPreset()
{
    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getPresetActions() : nullptr;
    if (actions == nullptr)
        return;

    const auto candidates = getPresetCandidates();
    if (candidates.empty())
        return;

    // The reference points into the local list, which outlives the load call below.
    const auto& chosen = candidates[static_cast<size_t> (pickIndex (static_cast<int> (candidates.size())))];
    actions->loadDiskBasedPresetFile (chosen.file, chosen.pack);
}
