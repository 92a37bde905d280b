// libFuzzer target: arbitrary bytes as a host state (first byte even) or as a preset file (odd).
// Nothing may crash, hang or leak, and a refused input must leave the running state alone.

#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/online/QVXWebApi.h"
#include "product/TovrenAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace juce
{
// JUCE's Linux message queue; declared here because the library keeps it out of its headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct FuzzHarness
{
    FuzzHarness()
    {
        // Never the user's own support folder: the one the caller names, else a fresh temporary one.
        const auto given = juce::SystemStats::getEnvironmentVariable ("QUORVEL_SUPPORT_DIR", {});
        supportRoot = given.isNotEmpty() ? juce::File (given) : juce::File::createTempFile ("tovren-fuzz");
        supportRoot.createDirectory();
        setenv ("QUORVEL_SUPPORT_DIR", supportRoot.getFullPathName().toRawUTF8(), 1);
        // The web API on 127.0.0.1 whatever bases the build has; nothing answers on port 9.
        const juce::String nowhere ("http://127.0.0.1:9");
        if (! QVXWebApi::overrideBaseAddresses (QVXWebApi::BaseAddresses { nowhere, nowhere, nowhere, nowhere }))
            std::abort();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        processor = std::make_unique<TovrenAudioProcessor>();
        presetFile = supportRoot.getChildFile ("fuzz.xml");
    }

    void deliverMessages()
    {
        // Bus posts and notices queued by a load; delivered so they do not pile up between inputs.
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    juce::File supportRoot, presetFile;
    std::unique_ptr<TovrenAudioProcessor> processor;
};

FuzzHarness& harness()
{
    static FuzzHarness instance;
    return instance;
}
} // namespace

// The entry point libFuzzer calls, once per input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& fuzz = harness();

    if (size == 0 || size > (1 << 20))
        return 0;

    if ((data[0] & 1) == 0)
    {
        fuzz.processor->setStateInformation (data + 1, (int) (size - 1));
    }
    else if (auto* presets = fuzz.processor->getPresetManagerInterface())
    {
        fuzz.presetFile.replaceWithData (data + 1, size - 1);
        presets->getPresetActions()->loadDiskBasedPresetFile (fuzz.presetFile, "User");
    }

    fuzz.deliverMessages();
    return 0;
}
