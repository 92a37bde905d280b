#include "product/TovrenAudioProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXProjectAssertions.h"
#include "tests/support/QVXTestMessageThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace
{
struct Bundle
{
    const char* format;
    bool operator== (const Bundle& other) const { return juce::String (format) == other.format; }
};

std::ostream& operator<< (std::ostream& out, const Bundle& bundle) { return out << bundle.format; }

juce::File buildDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TOVREN_TOOLS_BUILD_DIR", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (TOVREN_TOOLS_BUILD_DIR));
}

/** A Debug build of the plug-in (no sanitizer), whose bundles the Release host loads to show that
    none of the project's own assertions fires in a host; without it that test is skipped. */
juce::File debugBuildDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TOVREN_TOOLS_DEBUG_BUILD_DIR", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (TOVREN_TOOLS_DEBUG_BUILD_DIR));
}

juce::File hostExecutable() { return buildDir().getChildFile ("tools/TovrenHeadlessHost_artefacts/Release/TovrenHeadlessHost"); }
juce::File artefacts() { return buildDir().getChildFile ("Tovren_artefacts/Release"); }

struct HostRun
{
    int exitCode = -1;
    juce::String output;

    /** name -> printed value of every "parameter <index>: <name> = <value>" line. */
    std::map<juce::String, juce::String> parameters() const
    {
        std::map<juce::String, juce::String> result;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith ("parameter ") && line.contains (": "))
            {
                const auto entry = line.fromFirstOccurrenceOf (": ", false, false);
                result[entry.upToFirstOccurrenceOf (" = ", false, false)] = entry.fromFirstOccurrenceOf (" = ", false, false);
            }
        return result;
    }

    /** The value of a "key: value" line of the output. */
    juce::String value (const juce::String& key) const
    {
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (key + ": "))
                return line.fromFirstOccurrenceOf (": ", false, false);
        return {};
    }
};

/** The plug-in's own state bytes inside what the host saved: JUCE's hosts wrap them (base64 in the
    LV2 state's "StateString", base64 in the VST3 state's "IComponent"). */
bool isBinaryXmlFrame (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 && std::memcmp (block.getData(), "VC2!", 4) == 0;
}

/** The text of a host state: JUCE's VST3 host frames its XML like the plug-in does. */
juce::String hostStateText (const juce::MemoryBlock& hostState)
{
    const auto* bytes = static_cast<const char*> (hostState.getData());
    return isBinaryXmlFrame (hostState) ? juce::String::fromUTF8 (bytes + 8, (int) hostState.getSize() - 9)
                                        : juce::String::fromUTF8 (bytes, (int) hostState.getSize());
}

juce::MemoryBlock pluginStateInside (const juce::MemoryBlock& hostState)
{
    const auto text = hostStateText (hostState);
    auto start = text.indexOf ("<IComponent>");
    start = start >= 0 ? start + 12 : text.indexOf ("StateString> \"") + 14;
    const auto encoded = text.substring (start).initialSectionNotContaining ("\"<");
    juce::MemoryBlock decoded;
    decoded.fromBase64Encoding (encoded);
    return decoded;
}

/** JUCE's LV2 host restores the plug-in's default state when it creates it, and a restore fades
    out and back in: the first 4096 samples (fade and latency) are left out. */
float maxDifferenceAfterStartup (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 4096; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::Random random (4321);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return buffer;
}
} // namespace

class TovrenBundleEndToEndTest : public testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        if (! hostExecutable().existsAsFile() || ! bundleIn (artefacts()).exists())
            GTEST_SKIP() << "no Release host or bundle in " << buildDir().getFullPathName();

        supportFolder = std::make_unique<QVXTemporarySupportFolder>();
        work = supportFolder->getRoot().getChildFile ("work");
        work.createDirectory();
        useBundle (bundleIn (artefacts()));
    }

    juce::File bundleIn (const juce::File& artefactsFolder) const
    {
        return artefactsFolder.getChildFile (juce::String (GetParam().format) == "LV2" ? "LV2/Tovren.lv2" : "VST3/Tovren.vst3");
    }

    /** The bundle the host loads from now on. */
    void useBundle (const juce::File& newBundle)
    {
        bundle = newBundle;

        // LV2 plug-ins are found by URI in LV2_PATH; a link keeps the bundle where it was built.
        const auto lv2Folder = work.getChildFile ("lv2-" + bundle.getParentDirectory().getParentDirectory().getFileName());
        lv2Folder.createDirectory();
        bundle.createSymbolicLink (lv2Folder.getChildFile ("Tovren.lv2"), true);
        setenv ("LV2_PATH", lv2Folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            QVXTestMessageThread::get().run ([this] { processor.reset(); });
        supportFolder.reset();
    }

    HostRun runHost (juce::StringArray arguments)
    {
        const juce::String format (GetParam().format);
        juce::StringArray command { hostExecutable().getFullPathName(), "--format", format, "--plugin",
                                    format == "LV2" ? juce::String (TOVREN_LV2_URI_TEXT) : bundle.getFullPathName() };
        command.addArray (arguments);
        juce::ChildProcess process;
        HostRun result;
        if (! process.start (command))
            return result;
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    /** Every parameter the host printed holds the value the processor here holds. LV2 hosts see
        control-port values (normalised here), VST3 hosts the parameter's own text. */
    void expectHostSees (const HostRun& run, juce::AudioProcessor& direct) const
    {
        const auto isLV2 = juce::String (GetParam().format) == "LV2";
        const auto hosted = run.parameters();
        ASSERT_EQ (hosted.size(), 14u) << run.output;

        for (auto* parameter : direct.getParameters())
        {
            const auto name = parameter->getName (256);
            SCOPED_TRACE (name);
            const auto found = hosted.find (name);
            ASSERT_NE (found, hosted.end());

            if (isLV2)
                EXPECT_NEAR (found->second.getFloatValue(), parameter->getValue(), 1.0e-4f);
            else
                EXPECT_EQ (found->second, parameter->getCurrentValueAsText());
        }
    }

    /** The same code in this process, for comparison. */
    TovrenAudioProcessor& directProcessor()
    {
        if (processor == nullptr)
            QVXTestMessageThread::get().run ([this] { processor = std::make_unique<TovrenAudioProcessor>(); });
        return *processor;
    }

    std::unique_ptr<QVXTemporarySupportFolder> supportFolder;
    std::unique_ptr<TovrenAudioProcessor> processor;
    juce::File bundle, work;
};

TEST_P (TovrenBundleEndToEndTest, ReportsWhatAHostNeeds)
{
    const auto run = runHost ({ "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (run.value ("name"), "Tovren");
    EXPECT_EQ (run.value ("inputs"), "2");
    EXPECT_EQ (run.value ("outputs"), "2");
    EXPECT_EQ (run.value ("tail"), "0");
    ASSERT_EQ (run.value ("parameters"), "14");

    auto& direct = directProcessor();
    direct.prepareToPlay (44100.0, 512);
    EXPECT_EQ (run.value ("latency"), juce::String (direct.getLatencySamples()));

    const auto isLV2 = juce::String (GetParam().format) == "LV2";
    expectHostSees (run, direct);

    // LV2 lists the single program as a preset; JUCE's VST3 wrapper lists programs only when there
    // are several.
    if (isLV2)
    {
        EXPECT_EQ (run.value ("programs"), "1");
        EXPECT_EQ (run.value ("program 0"), "None");
    }
}

TEST_P (TovrenBundleEndToEndTest, AcceptsMonoInputWhereTheFormatNegotiatesBuses)
{
    const auto run = runHost ({ "--mono", "--info" });

    // An LV2 bundle's ports are fixed when it is built (stereo in, stereo out): nothing to negotiate.
    if (juce::String (GetParam().format) == "LV2")
    {
        EXPECT_EQ (run.exitCode, 2) << run.output;
        return;
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.value ("inputs"), "1");
    EXPECT_EQ (run.value ("outputs"), "2");
}

TEST_P (TovrenBundleEndToEndTest, LeavesTheHostsQuitSignalsAlone)
{
    // Only the Standalone application turns SIGTERM into a quit that saves; a plug-in, a guest in its
    // host's process, leaves the host's handlers of the signals that end a program as they were,
    // through loading, playing (its start-up requests included), a state saved and the instance's end.
    const auto run = runHost ({ "--info", "--generate", "1", "--out", work.getChildFile ("out.wav").getFullPathName(),
                                "--save-state", work.getChildFile ("state.bin").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto handlers = run.value ("signal handlers");
    ASSERT_TRUE (handlers.isNotEmpty()) << run.output;

    for (const auto* name : { "SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", "SIGPIPE" })
        EXPECT_FALSE (juce::StringArray::fromTokens (handlers.fromFirstOccurrenceOf ("changed ", false, false), ", ", {})
                          .contains (name))
            << name << ": " << handlers;
}

TEST_P (TovrenBundleEndToEndTest, ProcessesAudioLikeTheProcessorItself)
{
    const auto input = makeNoise (44100);
    const auto inFile = work.getChildFile ("in.wav");
    const auto outFile = work.getChildFile ("out.wav");
    ASSERT_TRUE (writeWav (inFile, input, 44100.0));

    const auto run = runHost ({ "--block", "512", "--in", inFile.getFullPathName(),
                                "--out", outFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("render: ") && run.output.contains ("x real time")) << run.output;
    const auto hosted = readWav (outFile);
    ASSERT_EQ (hosted.getNumSamples(), input.getNumSamples());

    auto& direct = directProcessor();
    direct.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, juce::jmin (512, expected.getNumSamples() - start));
        direct.processBlock (block, midi);
    }

    // Release against this Debug build: the same arithmetic up to compiler reordering.
    EXPECT_LT (maxDifferenceAfterStartup (hosted, expected), 1.0e-3f);
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
}

TEST_P (TovrenBundleEndToEndTest, StateRoundTripsAndDamagedStatesChangeNothing)
{
    const auto inFile = work.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (inFile, makeNoise (22050), 44100.0));
    auto render = [&] (const juce::String& name, juce::StringArray arguments)
    {
        const auto outFile = work.getChildFile (name + ".wav");
        arguments.addArray ({ "--in", inFile.getFullPathName(), "--out", outFile.getFullPathName() });
        const auto run = runHost (arguments);
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
        return readWav (outFile);
    };

    const auto saved = work.getChildFile ("saved.state");
    auto run = runHost ({ "--set", "Dry Wet=0", "--save-state", saved.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock hostBytes;
    ASSERT_TRUE (saved.loadFileAsData (hostBytes));
    const auto bytes = pluginStateInside (hostBytes);
    ASSERT_GT (bytes.getSize(), 9u);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 9);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "VC2!");
    for (const auto* element : { "<Meta ", "<App_State>", "<SessionInfo ", "<session_preset_meta " })
        EXPECT_TRUE (text.contains (element)) << element;

    // The restored state sounds like the settings it was saved with, not like the defaults.
    const auto withSetting = render ("set", { "--set", "Dry Wet=0" });
    const auto restored = render ("restored", { "--load-state", saved.getFullPathName() });
    const auto defaults = render ("defaults", {});
    EXPECT_LT (maxDifferenceAfterStartup (restored, withSetting), 1.0e-6f);
    EXPECT_GT (maxDifferenceAfterStartup (restored, defaults), 0.01f);

    if (juce::String (GetParam().format) == "VST3")
    {
        // JUCE's VST3 host reads the restored values back; its LV2 host keeps its own port values.
        run = runHost ({ "--load-state", saved.getFullPathName(), "--info" });
        auto& direct = directProcessor();
        QVXTestMessageThread::get().run ([&direct] { direct.getParameters()[2]->setValueNotifyingHost (0.0f); });
        EXPECT_EQ (run.parameters()["Dry Wet"], direct.getParameters()[2]->getCurrentValueAsText());
    }

    // A damaged plug-in state, wrapped back the way the host saved the good one.
    const auto hostText = hostStateText (hostBytes);
    const auto goodEncoded = bytes.toBase64Encoding();
    ASSERT_TRUE (hostText.contains (goodEncoded));
    auto write = [&] (const juce::String& name, const void* data, size_t size)
    {
        const auto wrapped = hostText.replace (goodEncoded, juce::MemoryBlock (data, size).toBase64Encoding());
        juce::MemoryOutputStream out;
        if (isBinaryXmlFrame (hostBytes))
        {
            // JUCE's binary XML frame around the VST3 host state, with the new length.
            out.writeInt (0x21324356);
            out.writeInt ((int) wrapped.getNumBytesAsUTF8());
        }
        out.write (wrapped.toRawUTF8(), wrapped.getNumBytesAsUTF8());
        if (isBinaryXmlFrame (hostBytes))
            out.writeByte (0);
        const auto file = work.getChildFile (name);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file.getFullPathName();
    };

    auto frame = [] (const juce::String& xml)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    auto wrongMagic = bytes;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    const auto wrongRoot = frame (text.replace ("<Tovren>", "<Other>").replace ("</Tovren>", "</Other>"));
    const auto newer = frame (text.replace ("VERSION=\"1.3.0\"", "VERSION=\"2.0.0\""));

    const std::pair<juce::String, juce::String> damaged[] = {
        { "truncated", write ("truncated.state", bytes.getData(), bytes.getSize() / 2) },
        { "wrong magic", write ("magic.state", wrongMagic.getData(), wrongMagic.getSize()) },
        { "wrong root", write ("root.state", wrongRoot.getData(), wrongRoot.getSize()) },
        { "newer major version", write ("newer.state", newer.getData(), newer.getSize()) },
    };

    for (const auto& [name, path] : damaged)
    {
        SCOPED_TRACE (name);
        // Dry Wet 0 is running; a damaged restore must leave it so.
        const auto afterDamage = render (name, { "--set", "Dry Wet=0", "--load-state", path });
        EXPECT_LT (maxDifferenceAfterStartup (afterDamage, withSetting), 1.0e-6f);
    }
}

TEST_P (TovrenBundleEndToEndTest, RestoredValuesReachTheHostAtOnce)
{
    // A state with all 14 values away from their defaults, saved by the host.
    auto& direct = directProcessor();
    juce::StringArray saveArguments;
    for (auto* parameter : direct.getParameters())
        saveArguments.addArray ({ "--set", parameter->getName (256) + "=" + (parameter->getDefaultValue() > 0.5f ? "0.1" : "0.9") });

    const auto saved = work.getChildFile ("all.state");
    saveArguments.addArray ({ "--save-state", saved.getFullPathName() });
    auto run = runHost (saveArguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Restored into a fresh instance, the host reads them back without any audio processed (LV2
    // carries messages only inside a run: it gets one of zero samples).
    run = runHost ({ "--load-state", saved.getFullPathName(), "--no-audio", "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock hostBytes;
    ASSERT_TRUE (saved.loadFileAsData (hostBytes));
    const auto bytes = pluginStateInside (hostBytes);
    QVXTestMessageThread::get().run ([&] { direct.setStateInformation (bytes.getData(), (int) bytes.getSize()); });

    for (auto* parameter : direct.getParameters())
        ASSERT_NE (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (256);

    expectHostSees (run, direct);
}

TEST_P (TovrenBundleEndToEndTest, HostAutomationMakesTheAudioCallNeitherAllocateNorWaitNorPost)
{
    // JUCE's VST3 host allocates and frees a block of its own in every audio call, automated or not.
    if (juce::String (GetParam().format) != "LV2")
        GTEST_SKIP() << "measured through LV2, whose host side allocates nothing";

    // Every parameter moved before each block, as a host plays automation; JUCE's wrapper sets the
    // plug-in's parameters inside its audio call. The same number of blocks with the parameters still
    // is the measure of what the host's and the wrapper's own code does there.
    const auto run = runHost ({ "--automate", "400", "--block", "256" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto figures = [&run] (const juce::String& pass)
    {
        std::map<juce::String, long> result;
        for (const auto& item : juce::StringArray::fromTokens (run.value (pass), ",", {}))
            result[item.trim().upToLastOccurrenceOf (" ", false, false)] = item.fromLastOccurrenceOf (" ", false, false).getLargeIntValue();
        return result;
    };
    auto still = figures ("still");
    auto automated = figures ("automated");
    ASSERT_EQ (automated["blocks"], 400) << run.output;
    ASSERT_EQ (automated["parameter changes"], 400 * 14) << run.output;

    for (const auto* kind : { "allocations", "frees", "waits", "writes" })
    {
        EXPECT_EQ (still[kind], 0) << kind << "\n" << run.output;
        EXPECT_EQ (automated[kind], 0) << kind << "\n" << run.output;
    }

    // Each value the wrapper hands over takes one lock in JUCE itself: the parameter's listener lock
    // in setValueNotifyingHost, a function plug-ins cannot replace. Nothing more may lock.
    EXPECT_LE (automated["locks"], still["locks"] + automated["parameter changes"]) << run.output;
    EXPECT_TRUE (run.value ("output").startsWith ("finite,")) << run.output;
    EXPECT_GT (run.value ("output").fromFirstOccurrenceOf ("peak ", false, false).getFloatValue(), 0.01f) << run.output;
}

TEST_P (TovrenBundleEndToEndTest, RestoresWhileTheHostPlaysWithoutHoldingItsAudioThread)
{
    // A host restores the plug-in's state ten times while it plays blocks of 10.7 ms, as when the
    // user loads presets. JUCE's VST3 host locks nothing around the restore; its LV2 host holds the
    // instance's callback lock across it unless the description declares the restore thread-safe,
    // and the restore waits for its fade-out (40 ms and more) while it holds it: the audio call due
    // meanwhile waits that long for the lock, in every restore. A restore with no audio call of
    // 25 ms near it proves the lock was not held for it; on a busy machine a call may be kept off the
    // CPU that long now and then, not near all ten.
    const auto run = runHost ({ "--rate", "48000", "--block", "512", "--restore-while-playing", "10" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    int restores = 0, withoutLongCalls = 0;
    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        if (! line.startsWith ("restore ") || ! line.contains (", longest audio call "))
            continue;
        ++restores;
        withoutLongCalls += line.fromLastOccurrenceOf ("longest audio call ", false, false).getDoubleValue() < 25.0 ? 1 : 0;
    }

    EXPECT_EQ (restores, 10) << run.output;
    EXPECT_GT (withoutLongCalls, 0) << "every restore held the host's audio thread\n" << run.output;
}

TEST_P (TovrenBundleEndToEndTest, DebugBuildInAHostRaisesNoAssertionOfItsOwn)
{
    // A bundle folder appears before its library is linked.
    const auto debugBundle = bundleIn (debugBuildDir().getChildFile ("Tovren_artefacts/Debug"));
    if (debugBundle.findChildFiles (juce::File::findFiles, true, "*.so").isEmpty())
        GTEST_SKIP() << "no Debug bundle in " << debugBuildDir().getFullPathName();
    useBundle (debugBundle);

    const auto inFile = work.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (inFile, makeNoise (22050), 44100.0));
    const auto saved = work.getChildFile ("debug.state");

    // Load, set, process, save and close; then load, restore, process and close. The host calls
    // from its own thread, the plug-in's JUCE runs its own message thread.
    const juce::StringArray runs[] = {
        { "--set", "Dry Wet=0.3", "--in", inFile.getFullPathName(), "--out", work.getChildFile ("a.wav").getFullPathName(),
          "--save-state", saved.getFullPathName() },
        { "--load-state", saved.getFullPathName(), "--in", inFile.getFullPathName(), "--out",
          work.getChildFile ("b.wav").getFullPathName(), "--info" },
    };

    for (const auto& arguments : runs)
    {
        const auto run = runHost (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (qvxProjectAssertions (run.output).isEmpty()) << run.output;
    }

    // The editor opened and closed: JUCE's VST3 wrapper builds and deletes it on the host's thread
    // under the message-manager lock. The embedded windows of both formats need a window manager on
    // Xvfb (without one X refuses the embedding's atoms).
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display for the editor: run under xvfb-run";

    juce::ChildProcess windowManager;
    if (! juce::File ("/usr/bin/openbox").existsAsFile() || ! windowManager.start (juce::StringArray { "/usr/bin/openbox" }, 0))
        GTEST_SKIP() << "openbox is not installed: the editor is not opened";
    juce::Thread::sleep (1000);   // openbox offers no readiness signal to wait on

    const auto run = runHost ({ "--no-audio", "--editor", "1" });
    windowManager.kill();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("editor: 746x431")) << run.output;
    EXPECT_TRUE (qvxProjectAssertions (run.output).isEmpty()) << run.output;
}

INSTANTIATE_TEST_SUITE_P (Formats, TovrenBundleEndToEndTest, testing::Values (Bundle { "LV2" }, Bundle { "VST3" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.format); });
