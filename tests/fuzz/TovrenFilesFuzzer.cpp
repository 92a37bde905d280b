// libFuzzer target: arbitrary bytes as one of the files the product reads from its support folder,
// written where the product looks for it and read by the product's own code. The first byte picks the
// file (its value modulo five); the rest is the file. Nothing may crash, hang or leak, and what a
// file leaves in the instance (a sub-preset's node state), the host state saved afterwards restores.

#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXPresetViewModelHelpers.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/graph/QVXDiskPresetFavorites.h"
#include "framework/graph/QVXDiskPresetTags.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/online/QVXWebApi.h"
#include "framework/ui/views/QVXTopBarRandomPresetButton.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace
{
enum File : std::uint8_t
{
    subPreset = 0,       // a sub-preset of the product's node, loaded as the preset bar loads it
    tags = 1,            // a preset file, scanned for its tags
    favorites = 2,       // the favourites file
    packMetadata = 3,    // a preset pack's "metadata.json"
    globalSettings = 4,  // "global.settings"
    numFiles = 5
};

// The product's node and its sub-preset group (the preset bar's).
constexpr int productNodeId = 3;
const juce::String groupName { "Tovren" };

juce::File fileFor (TovrenAudioProcessor& instance, File kind)
{
    switch (kind)
    {
        case subPreset:      return QVXFolderManager::getUserSubPresetsFolder (groupName).getChildFile ("Fuzz.xml");
        case tags:           return QVXFolderManager::getPresetsFolder().getChildFile ("User").getChildFile ("Fuzz.xml");
        case favorites:      return QVXDiskPresetFavorites::getFavoritesFile();
        case packMetadata:   return QVXFolderManager::getPresetsFolder().getChildFile ("Fuzz Pack").getChildFile ("metadata.json");
        case globalSettings: return instance.getGlobalInfo()->getGlobalSettingsFile();
        case numFiles:       break;
    }

    return {};
}

void read (TovrenAudioProcessor& instance, File kind, const juce::File& file)
{
    switch (kind)
    {
        case subPreset:
            if (auto* actions = instance.getPresetManagerInterface()->getSubPresetActions())
                actions->loadSubPreset (file, actions->getStandardSubPresetLoadFunction (productNodeId), groupName, true);
            break;

        case tags:
            (void) QVXDiskPresetTags (&instance).getTagsForFile (file);
            break;

        case favorites:
            (void) QVXDiskPresetFavorites (&instance).getFavoriteFiles();
            break;

        case packMetadata:
            (void) QVXTopBarRandomPresetButton::readPackType (&instance, file.getParentDirectory());
            break;

        case globalSettings:
        {
            // Read as an opening editor reads it into the running instance, and as a new instance
            // reads it (which then writes its defaults back); then what the update check reads.
            auto* settings = instance.getGlobalInfo();
            settings->loadFromDisk();
            (void) QVXGlobalInfo (&instance).getFrameRateIntervalHz();
            (void) QVXWebApi::getApiBase (&instance);
            const juce::String versions[] = { QVXVersionHelpers::getLastForcedVersion (&instance),
                                              QVXVersionHelpers::getLastKnownVersion (&instance),
                                              QVXVersionHelpers::getLastIgnoredVersion (&instance) };
            for (const auto& version : versions)
            {
                // A stored text that is no version reads as missing, whatever the file holds (checked
                // without the product's own check, which is what this guards).
                if (version.length() > 3 * QVXVersionHelpers::MAX_PART_DIGITS + 2 || ! version.containsOnly ("0123456789."))
                    std::abort();

                (void) QVXVersionHelpers::_newVersionGreater (QVXWebApi::getProductVersion(), version, false);
            }
            for (const auto& feature : { QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID,
                                         QVXDeveloperSettingIDs::PLAY_STANDALONE_TEST_SAMPLE_ID })
                (void) settings->getDevFeatureValue (feature);
            break;
        }

        case numFiles:
            break;
    }
}
} // namespace

/** Nothing to pay ahead: the files are read without the editor. */
void TovrenFuzzHarness::prepareReaders (TovrenAudioProcessor&)
{
}

/** Files as the product writes them: the node's sub-preset (the save button's writer), the
    instance's state as a preset file with tags, a favourites file naming them, each pack type's
    description, the settings as the instance saves them (and once with a version edited to more
    digits than a version has). */
void TovrenFuzzHarness::writeSeeds (TovrenAudioProcessor& instance, const juce::File& folder)
{
    auto* actions = instance.getPresetManagerInterface()->getSubPresetActions();
    const auto subPresetText = QVXPresetFileWriter::makeSubPresetText (actions->getStandardSubPreset (productNodeId, "Seed"));
    writeSeed (folder, "sub-preset", subPreset, subPresetText);

    // Preset files of a pack carry their tags in "Meta"; the instance's state is one without them.
    const auto state = juce::parseXML (instance.createStateText());
    if (state == nullptr)
        std::exit (1);

    writeSeed (folder, "preset-without-tags", tags, state->toString());
    if (auto* meta = state->getChildByName ("Meta"))
        meta->setAttribute ("TAGS", "Warm;Favorites;Stereo;Slow Sweep");
    writeSeed (folder, "preset-with-tags", tags, state->toString());

    const auto presets = QVXFolderManager::getPresetsFolder().getChildFile ("User");
    writeSeed (folder, "favorites", favorites,
               presets.getChildFile ("Wide.xml").getFullPathName() + ";"
                   + presets.getChildFile ("Slow Sweep.xml").getFullPathName() + ";\n");

    for (const auto& type : QVXPresetViewModelHelpers::PresetPackTypeStrings)
        writeSeed (folder, "pack-" + type, packMetadata, juce::String (nlohmann::json { { "type", type.toStdString() } }.dump()));

    auto* settings = instance.getGlobalInfo();
    settings->setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 1.25);
    settings->setSetting (QVXGlobalInfoDefines::LOG_LEVEL, 1);
    settings->setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.4.0");
    settings->setSetting (QVXGlobalInfoDefines::DEV_FEATURES_MODE, true);
    settings->getGlobalValueTree().getOrCreateChildWithName (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE, nullptr)
        .setProperty (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, true, nullptr);
    settings->saveToDisk();
    const auto settingsText = settings->getGlobalSettingsFile().loadFileAsString();
    writeSeed (folder, "global-settings", globalSettings, settingsText);
    // The same file edited by hand: a version longer than one can be.
    writeSeed (folder, "global-settings-long-version", globalSettings,
               settingsText.replace ("\"1.4.0\"", "\"1.4." + juce::String::repeatedString ("0", 40) + "\""));
}

void TovrenFuzzHarness::testOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > TovrenFuzzHarness::maxInputBytes)
        return;

    auto& fuzz = TovrenFuzzHarness::get();
    const auto kind = static_cast<File> (data[0] % numFiles);
    const auto file = fileFor (fuzz.getProcessor(), kind);

    if (! file.getParentDirectory().createDirectory().wasOk() || ! file.replaceWithData (data + 1, size - 1))
        std::abort();   // the scratch folder must take the input, or nothing below is tested

    read (fuzz.getProcessor(), kind, file);

    fuzz.finishInput();
    fuzz.checkSavedStateRestores();
}
