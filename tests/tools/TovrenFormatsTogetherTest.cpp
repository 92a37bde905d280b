// The LV2 and the VST3 of one Release build in one process, through JUCE's hosting, as a host whose
// session holds both (Ardour) loads them: each binary keeps to its own code and data, whatever the
// other defines. Skipped without the bundles of TOVREN_TOOLS_BUILD_DIR (scripts/test.sh builds them).
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File buildDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TOVREN_TOOLS_BUILD_DIR", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (TOVREN_TOOLS_BUILD_DIR));
}

juce::File artefacts() { return buildDir().getChildFile ("Tovren_artefacts/Release"); }

/** A folder of the test's own, removed at the end, named in the environment variable `name`. */
struct PrivateFolder
{
    explicit PrivateFolder (const char* nameIn) : name (nameIn)
    {
        if (const auto* value = std::getenv (name))
            previous = juce::String (value);

        folder.createDirectory();
        setenv (name, folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateFolder()
    {
        if (previous.has_value())
            setenv (name, previous->toRawUTF8(), 1);
        else
            unsetenv (name);
        folder.deleteRecursively();
    }

    const char* name;
    std::optional<juce::String> previous;
    juce::File folder = juce::File::createTempFile ("tovren-formats");
};

/** Plays blocks of a sine through the instance, as a host's audio thread; false when a sample of the
    output is not finite. */
bool play (juce::AudioPluginInstance& instance, int numBlocks)
{
    const auto numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    bool finite = true;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.25f * std::sin ((float) (block * blockSize + i) * 0.0576f));

        const juce::ScopedLock lock (instance.getCallbackLock());
        instance.processBlock (buffer, midi);
        midi.clear();

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (channel, i));
    }

    return finite;
}

/** The plug-in's Feedback parameter as the host lists it. */
juce::AudioProcessorParameter* feedbackOf (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == "Feedback")
            return parameter;
    return nullptr;
}

TEST (TovrenFormatsTogether, TheLV2AndTheVST3OfOneBuildRestoreTheirStatesInOneProcess)
{
    const auto lv2Bundle = artefacts().getChildFile ("LV2/Tovren.lv2");
    const auto vst3Bundle = artefacts().getChildFile ("VST3/Tovren.vst3");
    if (! lv2Bundle.getChildFile ("dsp.ttl").existsAsFile() || ! vst3Bundle.isDirectory())
        GTEST_SKIP() << "No Release bundles in " << artefacts().getFullPathName() << " (scripts/test.sh builds them)";

    // The plug-in writes its settings and log into the support folder. JUCE's LV2 hosting finds the
    // bundle in ~/.lv2, among the folders it searches as it starts (a second search would make lilv
    // load its world again, which loses what it loaded first).
    const PrivateFolder support ("QUORVEL_SUPPORT_DIR"), home ("HOME");
    ASSERT_TRUE (home.folder.getChildFile (".lv2").createDirectory());
    ASSERT_TRUE (lv2Bundle.createSymbolicLink (home.folder.getChildFile (".lv2/Tovren.lv2"), true));
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, TOVREN_LV2_URI_TEXT);
    formats.getFormat (1)->findAllTypesForFile (found, vst3Bundle.getFullPathName());
    ASSERT_EQ (found.size(), 2) << "the LV2 and the VST3 are not both found";

    // Twice, as a host reloads its session: every instance made anew, each given its state back.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (auto* description : found)
        {
            juce::String error;
            instances.push_back (formats.createPluginInstance (*description, sampleRate, blockSize, error));
            ASSERT_NE (instances.back(), nullptr) << description->pluginFormatName << ": " << error;
            instances.back()->enableAllBuses();
            instances.back()->prepareToPlay (sampleRate, blockSize);
        }

        for (auto& instance : instances)
        {
            SCOPED_TRACE (instance->getPluginDescription().pluginFormatName + " in round " + juce::String (round));
            auto* feedback = feedbackOf (*instance);
            ASSERT_NE (feedback, nullptr);
            EXPECT_TRUE (play (*instance, 4));

            juce::MemoryBlock state;
            instance->getStateInformation (state);
            const auto saved = feedback->getValue();
            feedback->setValueNotifyingHost (saved < 0.5f ? 0.9f : 0.1f);
            EXPECT_TRUE (play (*instance, 2));

            instance->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_TRUE (play (*instance, 4));
            EXPECT_NEAR (feedback->getValue(), saved, 1.0e-4f) << "the state did not restore Feedback";
        }

        for (auto& instance : instances)
            instance->releaseResources();
    }
}
} // namespace
