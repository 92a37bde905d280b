// What a click on the preset bar's name costs before its menu can open: the group's browsing list
// and the browser menu over 2,000 sub-presets in 40 folders, against a plain recursive listing of
// the same tree as the reference line.

#include "framework/core/QVXFolderManager.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/ui/views/QVXEffectPanelPresetBar.h"
#include "tests/support/QVXTemporarySupportFolder.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int numFolders = 40;
constexpr int presetsPerFolder = 50;
const juce::String groupName ("Tovren");

/** A throw-away support folder holding the group's tree. */
struct PresetTree
{
    PresetTree()
    {
        const auto group = QVXFolderManager::getSubPresetsFolder (groupName);
        for (int f = 0; f < numFolders; ++f)
        {
            // The last folder is the user's: the menu then ends with "Show user folder".
            const auto folder = group.getChildFile (f == numFolders - 1 ? juce::String ("User") : "Folder " + juce::String (f + 1));
            folder.createDirectory();
            for (int p = 0; p < presetsPerFolder; ++p)
            {
                const auto name = "Preset " + juce::String (f * presetsPerFolder + p + 1);
                folder.getChildFile (name + ".xml").replaceWithText ("<QVXTovrenNode_Main><Node_Properties SubPresetName=\"" + name
                                                                     + "\"/></QVXTovrenNode_Main>\n");
            }
        }
    }

    QVXTemporarySupportFolder support;
};

void reportPresets (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * numFolders * presetsPerFolder);
}
} // namespace

static void BM_PresetBarRecursiveListing (benchmark::State& state)
{
    PresetTree tree;
    const auto group = QVXFolderManager::getSubPresetsFolder (groupName);
    for (auto _ : state)
    {
        auto files = group.findChildFiles (juce::File::findFiles, true, "*.xml");
        benchmark::DoNotOptimize (files.size());
    }
    reportPresets (state);
}
BENCHMARK (BM_PresetBarRecursiveListing)->Unit (benchmark::kMillisecond);

static void BM_PresetBarMasterList (benchmark::State& state)
{
    PresetTree tree;
    QVXSubPresetActions actions (nullptr);   // listing and menu items need no instance
    for (auto _ : state)
    {
        auto files = actions._getMasterFileList (groupName);
        benchmark::DoNotOptimize (files.size());
    }
    reportPresets (state);
}
BENCHMARK (BM_PresetBarMasterList)->Unit (benchmark::kMillisecond);

static void BM_PresetBarBrowserMenu (benchmark::State& state)
{
    PresetTree tree;
    QVXSubPresetActions actions (nullptr);
    for (auto _ : state)
    {
        auto menu = QVXEffectPanelPresetBar::buildBrowserMenu (actions, groupName, "Preset 1017");
        benchmark::DoNotOptimize (menu.filesById.size());
    }
    reportPresets (state);
}
BENCHMARK (BM_PresetBarBrowserMenu)->Unit (benchmark::kMillisecond);
