// What an instance's start pays for removing the temporary files of ended writers, against a plain
// listing of the same sub-preset folder (what the preset browser pays to show it), in one run.

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/platform/QVXPlatform.h"
#include "product/TovrenProductIdentity.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{
/** A throw-away support folder whose "User" sub-preset folder holds numPresets files and, beside the
    application folder's settings, temporary files of this process (which runs: none is removed, so
    every pass does the same work). */
struct SupportFolder
{
    explicit SupportFolder (int numPresets)
    {
        QVXProductIdentity::registerProduct (tovrenProductIdentity);
        root = juce::File::createTempFile ("tovren-bench");
        QVXPlatform::setSupportRootOverride (root);

        user = QVXFolderManager::getUserSubPresetsFolder ("Tovren");
        (void) QVXFolderManager::getUpdatesFolder().getChildFile ("1.4.0").createDirectory();
        (void) QVXFolderManager::getAppFolder().getChildFile ("Logs").createDirectory();

        for (int i = 0; i < numPresets; ++i)
            (void) user.getChildFile ("Preset " + juce::String (i) + ".xml").create();

        for (int i = 1; i <= 4; ++i)
            (void) user.getChildFile (".saving-" + juce::String (::getpid()) + "-" + juce::String (i) + ".tmp").create();
    }

    ~SupportFolder()
    {
        QVXPlatform::setSupportRootOverride ({});
        root.deleteRecursively();
    }

    juce::File root, user;
};

void BM_RemoveTemporaryFilesOfEndedWriters (benchmark::State& state)
{
    const SupportFolder support (static_cast<int> (state.range (0)));

    for (auto _ : state)
        benchmark::DoNotOptimize (QVXFolderManager::removeTemporaryFilesOfEndedWriters());

    state.counters["presets"] = static_cast<double> (state.range (0));
}

void BM_ListSubPresetFolder (benchmark::State& state)
{
    const SupportFolder support (static_cast<int> (state.range (0)));

    for (auto _ : state)
        benchmark::DoNotOptimize (QVXFolderManager::getPresetsForFolder (support.user).size());

    state.counters["presets"] = static_cast<double> (state.range (0));
}
} // namespace

BENCHMARK (BM_RemoveTemporaryFilesOfEndedWriters)->Arg (0)->Arg (1000)->Arg (10000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ListSubPresetFolder)->Arg (0)->Arg (1000)->Arg (10000)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
