#include "tests/support/QVXTemporarySupportFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

// What the headless host could not do, told: a state it cannot load and an editor's picture it
// cannot take end with a status of their own and a message naming what failed, and the plug-in's
// own state bytes load as the state they hold. Runs the Release host on the Release bundles of
// TOVREN_TOOLS_BUILD_DIR, and skips without them.

namespace
{
juce::File buildDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TOVREN_TOOLS_BUILD_DIR", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (TOVREN_TOOLS_BUILD_DIR));
}

juce::File hostExecutable() { return buildDir().getChildFile ("tools/TovrenHeadlessHost_artefacts/Release/TovrenHeadlessHost"); }

// The host's exit statuses (its usage text lists them).
constexpr int exitStateUnreadable = 4;
constexpr int exitPictureUnavailable = 5;

struct HostRun
{
    int exitCode = -1;
    juce::String output;
};

HostRun runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;
    HostRun result;
    if (! process.start (command))
        return result;
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
        result.exitCode = (int) process.getExitCode();
    return result;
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

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), 44100.0, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioBuffer<float> buffer;
    auto stream = file.createInputStream();   // none when a failed run wrote no file
    if (stream == nullptr)
        return buffer;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return buffer;
}

/** The largest difference past the first 4096 samples (the fades of a restore and the latency). */
float maxDifferenceAfterStartup (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() < 2 || b.getNumChannels() < 2)
        return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 4096; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

/** The plug-in's own state bytes inside a state the host saved: base64 after the LV2 state's
    StateString, or in the VST3 host state's IComponent (JUCE's binary XML frame around it). */
juce::MemoryBlock pluginStateInside (const juce::MemoryBlock& hostState)
{
    const auto* bytes = static_cast<const char*> (hostState.getData());
    const auto framed = hostState.getSize() > 9 && std::memcmp (bytes, "VC2!", 4) == 0;
    const auto text = framed ? juce::String::fromUTF8 (bytes + 8, (int) hostState.getSize() - 9)
                             : juce::String::fromUTF8 (bytes, (int) hostState.getSize());
    auto start = text.indexOf ("<IComponent>");
    start = start >= 0 ? start + 12 : text.indexOf ("StateString> \"") + 14;
    juce::MemoryBlock decoded;
    decoded.fromBase64Encoding (text.substring (start).initialSectionNotContaining ("\"<"));
    return decoded;
}
} // namespace

class TovrenHeadlessHostFailuresTest : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (! hostExecutable().existsAsFile() || ! bundle().exists())
            GTEST_SKIP() << "no Release host or bundle in " << buildDir().getFullPathName();

        supportFolder = std::make_unique<QVXTemporarySupportFolder>();
        work = supportFolder->getRoot().getChildFile ("work");
        ASSERT_TRUE (work.createDirectory());

        // LV2 plug-ins are found by URI in LV2_PATH; a link keeps the bundle where it was built.
        const auto lv2Folder = work.getChildFile ("lv2");
        ASSERT_TRUE (lv2Folder.createDirectory());
        ASSERT_TRUE (bundle().createSymbolicLink (lv2Folder.getChildFile ("Tovren.lv2"), true));
        setenv ("LV2_PATH", lv2Folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { supportFolder.reset(); }

    bool isLV2() const { return juce::String (GetParam()) == "LV2"; }

    juce::File bundle() const
    {
        return buildDir().getChildFile (isLV2() ? "Tovren_artefacts/Release/LV2/Tovren.lv2" : "Tovren_artefacts/Release/VST3/Tovren.vst3");
    }

    /** The host's command for this format's bundle, with these options. */
    juce::StringArray hostCommand (const juce::StringArray& arguments) const
    {
        juce::StringArray command { hostExecutable().getFullPathName(), "--format", GetParam(), "--plugin",
                                    isLV2() ? juce::String (TOVREN_LV2_URI_TEXT) : bundle().getFullPathName() };
        command.addArray (arguments);
        return command;
    }

    HostRun runHost (const juce::StringArray& arguments) const { return runCommand (hostCommand (arguments)); }

    /** Renders the same noise through the plug-in with these options (a run that fails renders nothing). */
    std::pair<HostRun, juce::AudioBuffer<float>> render (const juce::String& name, juce::StringArray arguments) const
    {
        const auto inFile = work.getChildFile ("in.wav");
        if (! inFile.existsAsFile())
        {
            EXPECT_TRUE (writeWav (inFile, makeNoise (22050)));
        }
        const auto outFile = work.getChildFile (name + ".wav");
        arguments.addArray ({ "--in", inFile.getFullPathName(), "--out", outFile.getFullPathName() });
        auto run = runHost (arguments);
        return { run, readWav (outFile) };
    }

    /** Runs the host with the editor and --editor-png through a launcher that gives it a display
        whose pixels cannot be read: it must say so, with this in its reason, under a status of its
        own, and leave no picture behind. */
    void expectNoPicture (juce::StringArray launcher, const juce::String& reason) const
    {
        const auto png = work.getChildFile ("editor.png");
        ASSERT_TRUE (png.replaceWithText ("an old picture"));
        launcher.addArray (hostCommand ({ "--no-audio", "--editor", "1", "--editor-png", png.getFullPathName() }));
        const auto run = runCommand (launcher);

        if (run.exitCode == 125)
            GTEST_SKIP() << "no display could be started: " << run.output;
        EXPECT_TRUE (run.output.contains ("editor: ")) << "the editor did not open: " << run.output;
        EXPECT_EQ (run.exitCode, exitPictureUnavailable) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot take the editor's picture for " + png.getFullPathName() + ": ")) << run.output;
        EXPECT_TRUE (run.output.contains (reason)) << run.output;
        EXPECT_FALSE (png.exists()) << "a picture is left where none was taken";
    }

    std::unique_ptr<QVXTemporarySupportFolder> supportFolder;
    juce::File work;
};

TEST_P (TovrenHeadlessHostFailuresTest, LoadsThePluginsOwnStateBytesAsTheStateTheyHold)
{
    // A state saved at Dry Wet 0, as the host saves it and as the bytes a session keeps inside that.
    const auto saved = work.getChildFile ("saved.state");
    const auto save = runHost ({ "--set", "Dry Wet=0", "--save-state", saved.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;
    juce::MemoryBlock hostBytes;
    ASSERT_TRUE (saved.loadFileAsData (hostBytes));
    const auto pluginBytes = pluginStateInside (hostBytes);
    ASSERT_GT (pluginBytes.getSize(), 9u);
    const auto raw = work.getChildFile ("plugin.state");
    ASSERT_TRUE (raw.replaceWithData (pluginBytes.getData(), pluginBytes.getSize()));

    const auto [setRun, withSetting] = render ("set", { "--set", "Dry Wet=0" });
    const auto [defaultsRun, defaults] = render ("defaults", {});
    ASSERT_EQ (setRun.exitCode, 0) << setRun.output;
    ASSERT_EQ (defaultsRun.exitCode, 0) << defaultsRun.output;

    struct Case { const char* name; juce::File file; const char* form; };
    for (const auto& c : { Case { "host state", saved, "host state" }, Case { "plug-in bytes", raw, "plug-in bytes" } })
    {
        SCOPED_TRACE (c.name);
        const auto [run, restored] = render (juce::String ("restored-") + (c.file == raw ? "raw" : "host"),
                                             { "--load-state", c.file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String ("loaded state: ") + c.form)) << run.output;
        // The render's settings are the state's, not the defaults.
        EXPECT_LT (maxDifferenceAfterStartup (restored, withSetting), 1.0e-6f) << run.output;
        EXPECT_GT (maxDifferenceAfterStartup (restored, defaults), 0.01f) << run.output;
    }
}

TEST_P (TovrenHeadlessHostFailuresTest, AStateItCannotLoadEndsWithAStatusOfItsOwnNamingWhy)
{
    const auto saved = work.getChildFile ("saved.state");
    const auto save = runHost ({ "--save-state", saved.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;
    juce::MemoryBlock hostBytes;
    ASSERT_TRUE (saved.loadFileAsData (hostBytes));
    const auto hostText = hostBytes.toString();

    // Host states of this format that its host cannot restore: each would leave the defaults playing.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> states;
    const auto add = [&] (const juce::String& name, const juce::String& text)
    {
        states.push_back ({ name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
    };
    if (isLV2())
    {
        ASSERT_TRUE (hostText.contains ("lv2:appliesTo")) << hostText;
        ASSERT_TRUE (hostText.contains (TOVREN_LV2_URI_TEXT));
        add ("cut short", hostText.substring (0, hostText.length() / 2));
        add ("no plug-in named", hostText.replace ("lv2:appliesTo", "lv2:name"));
        add ("another plug-in's", hostText.replace (TOVREN_LV2_URI_TEXT, "urn:example:another-plugin"));
        add ("no state", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:example:thing> lv2:name \"thing\" .\n");
    }
    else
    {
        juce::MemoryBlock framed;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("VST3PluginState"), framed);
        states.push_back ({ "no IComponent", framed });
        juce::XmlElement unreadable ("VST3PluginState");
        unreadable.createNewChildElement ("IComponent")->addTextElement ("not base64 at all");
        juce::AudioProcessor::copyXmlToBinary (unreadable, framed);
        states.push_back ({ "an IComponent that is not base64", framed });
    }

    for (const auto& [name, bytes] : states)
    {
        SCOPED_TRACE (name);
        const auto file = work.getChildFile ("damaged.state");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto [run, rendered] = render ("damaged", { "--load-state", file.getFullPathName() });
        EXPECT_EQ (run.exitCode, exitStateUnreadable) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot load the state in " + file.getFullPathName() + ": ")) << run.output;
        EXPECT_FALSE (run.output.contains ("loaded state")) << run.output;
        EXPECT_EQ (rendered.getNumSamples(), 0) << "rendered anyway";
        work.getChildFile ("damaged.wav").deleteFile();
    }
}

TEST_P (TovrenHeadlessHostFailuresTest, AnEditorPictureOffTheScreenEndsWithAStatusOfItsOwnNamingWhy)
{
    // An X server reads a window's pixels from its root window only where the window lies wholly on
    // the screen, else it answers BadMatch: on a display of its own smaller than the editor at its
    // smallest scale (373 x 216), the picture cannot be taken. openbox gives the embedding its atoms.
    for (const auto* tool : { "/usr/bin/openbox", "/usr/bin/Xvfb", "/usr/bin/xauth" })
        if (! juce::File (tool).existsAsFile())
            GTEST_SKIP() << tool << " is not installed";

    expectNoPicture ({ "/usr/bin/env", "TOVREN_VIRTUAL_SCREEN=200x150", "bash", TOVREN_VIRTUAL_DISPLAY_SCRIPT,
                       "sh", "-c", "/usr/bin/openbox > /dev/null 2>&1 & sleep 1; exec \"$0\" \"$@\"" },
                     "BadMatch");
}

TEST_P (TovrenHeadlessHostFailuresTest, AnEditorPictureOnARootlessXWaylandEndsWithAStatusOfItsOwnNamingWhy)
{
    // A Wayland desktop runs X programs on a rootless XWayland, which keeps no pixels for its root
    // window: here one of a headless weston of the test's own, whose X window manager places the
    // window.
    for (const auto* tool : { "/usr/bin/weston", "/usr/bin/Xwayland" })
        if (! juce::File (tool).existsAsFile())
            GTEST_SKIP() << tool << " is not installed (Debian packages weston and xwayland)";

    // weston wants a runtime folder only its user may enter; it names its X display in its log.
    const auto runtime = work.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    ASSERT_EQ (chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    const char* script = R"(
        log="$XDG_RUNTIME_DIR/weston.log"
        weston --backend=headless-backend.so --xwayland --socket=wayland-tovren-test --idle-time=0 --log="$log" &
        compositor=$!
        trap 'kill $compositor 2> /dev/null; wait $compositor 2> /dev/null' EXIT
        display=
        for _ in $(seq 200); do
            display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2> /dev/null | head -n 1)
            [ -n "$display" ] && break
            sleep 0.1
        done
        if [ -z "$display" ]; then
            echo "weston named no X display"
            cat "$log"
            exit 125
        fi
        DISPLAY=$display "$@"
    )";
    expectNoPicture ({ "/usr/bin/env", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime.getFullPathName(),
                       "sh", "-c", script, "weston-run" },
                     "the X server did not read the window's pixels");
}

INSTANTIATE_TEST_SUITE_P (Formats, TovrenHeadlessHostFailuresTest, testing::Values ("LV2", "VST3"),
                          [] (const auto& testInfo) { return std::string (testInfo.param); });
