// libFuzzer target: arbitrary bytes as a host state (first byte even) or as a preset file (odd).
// Nothing may crash, hang or leak, a refused input must leave the running state alone, and what an
// input leaves, the host state saved afterwards restores.

#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"

namespace
{
constexpr std::uint8_t hostState = 0;
constexpr std::uint8_t presetFile = 1;
} // namespace

/** Nothing to pay ahead: states and presets are read without the editor. */
void TovrenFuzzHarness::prepareReaders (TovrenAudioProcessor&)
{
}

/** The instance's own host state, and the same state as a preset file. */
void TovrenFuzzHarness::writeSeeds (TovrenAudioProcessor& instance, const juce::File& folder)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    writeSeed (folder, "state-current", hostState, state);

    writeSeed (folder, "preset-current", presetFile, instance.createStateText());
}

void TovrenFuzzHarness::testOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > TovrenFuzzHarness::maxInputBytes)
        return;

    auto& fuzz = TovrenFuzzHarness::get();
    auto& instance = fuzz.getProcessor();

    if ((data[0] & 1) == hostState)
    {
        fuzz.noteHostState (data + 1, size - 1);
        instance.setStateInformation (data + 1, (int) (size - 1));
    }
    else if (auto* presets = instance.getPresetManagerInterface())
    {
        const auto file = fuzz.getSupportRoot().getChildFile ("fuzz.xml");
        file.replaceWithData (data + 1, size - 1);
        presets->getPresetActions()->loadDiskBasedPresetFile (file, "User");
    }

    fuzz.finishInput();
    fuzz.checkSavedStateRestores();
}
