#include "tests/support/QVXTemporarySupportFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// The plug-in's window in real top-level windows on a virtual display: the VST3 through the headless
// host and the Standalone application. Needs the Release build of TOVREN_TOOLS_BUILD_DIR, a display
// (xvfb-run), and for the VST3 Debian's openbox (its embedding needs a window manager's atoms).

namespace
{
constexpr juce::uint32 EDITOR_BACKGROUND = 0xFF1C1F24;   // the editor's fill where nothing covers it

juce::File buildDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TOVREN_TOOLS_BUILD_DIR", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (TOVREN_TOOLS_BUILD_DIR));
}

juce::File hostExecutable() { return buildDir().getChildFile ("tools/TovrenHeadlessHost_artefacts/Release/TovrenHeadlessHost"); }
juce::File vst3Bundle() { return buildDir().getChildFile ("Tovren_artefacts/Release/VST3/Tovren.vst3"); }
juce::File standalone() { return buildDir().getChildFile ("Tovren_artefacts/Release/Standalone/Tovren"); }

/** The bounds of the pixels (x, y) of a width × height area for which matches (x, y) holds. */
template <typename Matches>
juce::Rectangle<int> boundsWhere (int width, int height, Matches&& matches)
{
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (matches (x, y))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

/** The bounds of the pixels of exactly this colour. */
juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::uint32 argb)
{
    return boundsWhere (image.getWidth(), image.getHeight(), [&] (int x, int y) { return image.getPixelAt (x, y).getARGB() == argb; });
}

/** The bounds of the pixels that differ between two images of one size by more than anti-aliasing
    does: two windows drawn alike can differ by a few levels along the notch display's curves. */
juce::Rectangle<int> boundsOfDifference (const juce::Image& a, const juce::Image& b)
{
    const auto differs = [] (juce::Colour p, juce::Colour q)
    {
        constexpr int tolerance = 16;
        return std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
            || std::abs (p.getBlue() - q.getBlue()) > tolerance;
    };
    return boundsWhere (a.getWidth(), a.getHeight(), [&] (int x, int y) { return differs (a.getPixelAt (x, y), b.getPixelAt (x, y)); });
}

/** The stored per-machine scale factor; NaN when the settings file or the key is missing. */
double storedScaleFactor (const juce::File& supportRoot)
{
    const auto xml = juce::XmlDocument::parse (supportRoot.getChildFile ("Tovren/global.settings"));
    if (xml == nullptr || ! xml->hasAttribute ("EDITOR_SCALE_FACTOR"))
        return std::numeric_limits<double>::quiet_NaN();
    return xml->getDoubleAttribute ("EDITOR_SCALE_FACTOR");
}

/** Where the screenshots of a run are kept for people to look at (TOVREN_SCREENSHOT_DIR), if anywhere. */
void keepScreenshot (const juce::File& png, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TOVREN_SCREENSHOT_DIR", {});
    if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
        png.copyFileTo (juce::File (folder).getChildFile (name));
}
} // namespace

class TovrenEditorEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display: run under xvfb-run";
        if (! hostExecutable().existsAsFile() || ! vst3Bundle().exists() || ! standalone().existsAsFile())
            GTEST_SKIP() << "no Release host, VST3 bundle or Standalone in " << buildDir().getFullPathName();

        supportFolder = std::make_unique<QVXTemporarySupportFolder>();
        work = supportFolder->getRoot().getChildFile ("work");
        ASSERT_TRUE (work.createDirectory());
    }

    void TearDown() override
    {
        if (windowManager != nullptr)
            windowManager->kill();
        supportFolder.reset();
    }

    /** A window manager for the VST3's embedded window; false when openbox is not installed. */
    bool startWindowManager()
    {
        if (! juce::File ("/usr/bin/openbox").existsAsFile())
            return false;
        windowManager = std::make_unique<juce::ChildProcess>();
        if (! windowManager->start (juce::StringArray { "/usr/bin/openbox" }, 0))
            return false;
        juce::Thread::sleep (1000);   // openbox offers no readiness signal to wait on
        return true;
    }

    /** Opens the VST3's editor through the host for a moment; its output and the window's PNG. */
    std::pair<juce::String, juce::Image> openVst3Editor (const juce::String& pngName, const juce::StringArray& moreOptions = {})
    {
        const auto png = work.getChildFile (pngName);
        juce::ChildProcess host;
        juce::StringArray command { hostExecutable().getFullPathName(), "--format", "VST3", "--plugin",
                                    vst3Bundle().getFullPathName(), "--no-audio", "--editor", "2",
                                    "--editor-png", png.getFullPathName() };
        command.addArray (moreOptions);
        EXPECT_TRUE (host.start (command));
        const auto output = host.readAllProcessOutput();
        host.waitForProcessToFinish (60000);
        EXPECT_EQ (host.getExitCode(), 0u) << output;
        keepScreenshot (png, pngName);
        return { output, juce::ImageFileFormat::loadFrom (png) };
    }

    std::unique_ptr<QVXTemporarySupportFolder> supportFolder;
    std::unique_ptr<juce::ChildProcess> windowManager;
    juce::File work;
};

TEST_F (TovrenEditorEndToEndTest, Vst3EditorOpensAtTheBaseSizeAndStoresNoFactorTheUserDidNotChoose)
{
    if (! startWindowManager())
        GTEST_SKIP() << "openbox is not installed";

    const auto [output, image] = openVst3Editor ("vst3-editor.png");
    EXPECT_TRUE (output.contains ("editor: 746x431")) << output;
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (746, 431));
    EXPECT_TRUE (std::isnan (storedScaleFactor (supportFolder->getRoot()))) << "stored " << storedScaleFactor (supportFolder->getRoot());
}

TEST_F (TovrenEditorEndToEndTest, Vst3EditorShowsAParameterTheHostSetsWhileItIsOpen)
{
    if (! startWindowManager())
        GTEST_SKIP() << "openbox is not installed";

    // The same window twice without audio, the second time with the LFO rate set by the host halfway
    // through: only the rate knob may change. It sits in the LFO column's left half, between the
    // Sync button's row and the Randomize knob.
    const auto [plainOutput, plain] = openVst3Editor ("vst3-editor-plain.png");
    const auto [setOutput, set] = openVst3Editor ("vst3-editor-rate-set.png", { "--set-param", "Rate=0.9" });
    ASSERT_TRUE (plain.isValid()) << plainOutput;
    ASSERT_TRUE (set.isValid()) << setOutput;
    ASSERT_EQ (plain.getBounds(), set.getBounds());

    const auto changed = boundsOfDifference (plain, set);
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (10, 234, 88, 80).contains (changed)) << changed.toString();
}

TEST_F (TovrenEditorEndToEndTest, Vst3EditorShowsTheAudioTheHostPlays)
{
    if (! startWindowManager())
        GTEST_SKIP() << "openbox is not installed";

    // Silence against a chord played in real time while the window shows: both meters fill, the
    // spectra join the notch curves and the LFO traces leave their resting line.
    const auto [quietOutput, quiet] = openVst3Editor ("vst3-editor-quiet.png");
    const auto [playingOutput, playing] = openVst3Editor ("vst3-editor-playing.png", { "--editor-audio" });
    ASSERT_TRUE (quiet.isValid()) << quietOutput;
    ASSERT_TRUE (playing.isValid()) << playingOutput;
    ASSERT_EQ (quiet.getBounds(), playing.getBounds());

    using R = juce::Rectangle<int>;
    const std::pair<R, const char*> areas[] {
        { R (174, 406, 29, 20), "input meter" }, { R (543, 406, 29, 20), "output meter" },
        { R (196, 36, 458, 158), "notch display" }, { R (19, 67, 159, 57), "LFO display" },
    };
    for (const auto& [area, name] : areas)
        EXPECT_FALSE (boundsOfDifference (quiet.getClippedImage (area), playing.getClippedImage (area)).isEmpty()) << name;
}

TEST_F (TovrenEditorEndToEndTest, Vst3EditorShowsAQueuedNoticeAtOnce)
{
    if (! startWindowManager())
        GTEST_SKIP() << "openbox is not installed";

    // A support folder that cannot be made (its parent is a file) queues the no-disk-access notice.
    const auto blocker = work.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    setenv ("QUORVEL_SUPPORT_DIR", blocker.getChildFile ("support").getFullPathName().toRawUTF8(), 1);

    const auto [output, image] = openVst3Editor ("vst3-editor-notice.png");
    EXPECT_TRUE (output.contains ("editor: 746x431")) << output;
    ASSERT_TRUE (image.isValid());
    EXPECT_NE (image.getPixelAt (373, 215).getARGB(), EDITOR_BACKGROUND);   // the card covers the centre
    EXPECT_NE (image.getPixelAt (1, 1).getARGB(), EDITOR_BACKGROUND);       // the scrim darkens the rest
}

TEST_F (TovrenEditorEndToEndTest, Vst3EditorAtAHostsContentScaleFitsTheDisplayAndKeepsTheStoredFactor)
{
    // A HiDPI host's content scale makes the editor that much larger on the screen: on a 2560 x 1440
    // display of its own, 200 % stored at a content scale of 2 opens at the 150 % that fits and keeps
    // 200 % stored; 100 % at a content scale of 1.5 fits as it is and opens at 1.5 times the base size.
    for (const auto* tool : { "/usr/bin/openbox", "/usr/bin/Xvfb", "/usr/bin/xauth" })
        if (! juce::File (tool).existsAsFile())
            GTEST_SKIP() << tool << " is not installed";

    struct Case { double stored; const char* contentScale; int width, height; };
    const Case cases[] {
        { 2.0, "2", 2 * 1119, 2 * 647 },           // 150 %: 2 x 1492 = 2984 would pass the right edge
        { 1.0, "1.5", 1119, 647 },                 // 1.5 x 746 x 431
    };
    const auto display = juce::File (TOVREN_VIRTUAL_DISPLAY_SCRIPT);
    const auto settings = supportFolder->getRoot().getChildFile ("Tovren/global.settings");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.stored << " stored at a content scale of " << c.contentScale);
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithText ("<GLOBAL EDITOR_SCALE_FACTOR=\"" + juce::String (c.stored, 1) + "\"/>"));

        // openbox for the embedding's atoms, then the host in its place on the same display.
        const auto png = work.getChildFile (juce::String ("vst3-editor-content-scale-") + c.contentScale + ".png");
        juce::ChildProcess host;
        ASSERT_TRUE (host.start (juce::StringArray {
            "/usr/bin/env", "TOVREN_VIRTUAL_SCREEN=2560x1440", "bash", display.getFullPathName(),
            "sh", "-c", "/usr/bin/openbox > /dev/null 2>&1 & sleep 1; exec \"$0\" \"$@\"",
            hostExecutable().getFullPathName(), "--format", "VST3", "--plugin", vst3Bundle().getFullPathName(),
            "--no-audio", "--editor", "2", "--content-scale", c.contentScale, "--editor-png", png.getFullPathName() }));
        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE (host.waitForProcessToFinish (120000));
        ASSERT_EQ (host.getExitCode(), 0u) << output;
        keepScreenshot (png, png.getFileName());

        // The printed size is the host's window in physical pixels; one row either way is the host's
        // rounding of the half pixel in 431 x 1.5.
        const auto size = output.fromFirstOccurrenceOf ("editor: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
        const auto height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        EXPECT_EQ (width, c.width) << output;
        EXPECT_NEAR (height, c.height, 1) << output;
        EXPECT_LE (width, 0.99 * 2560) << output;
        EXPECT_LE (height, 0.95 * 1440) << output;

        // Whole on the screen: the window's pixels are the editor's from corner to corner.
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << output;
        EXPECT_EQ (boundsOfColour (image, EDITOR_BACKGROUND), image.getBounds());

        EXPECT_EQ (storedScaleFactor (supportFolder->getRoot()), c.stored);
    }
}

TEST_F (TovrenEditorEndToEndTest, StandaloneOpensTheEditorAtTheBaseSizeAndStoresNoFactor)
{
    if (! juce::File ("/usr/bin/import").existsAsFile())
        GTEST_SKIP() << "ImageMagick's import is not installed";

    // The application keeps its own settings under ~/.config: a home of the test's own keeps the
    // user's file out of reach. Its audio device is opened only after the run: a machine without one
    // would have the window's notice say so over the editor.
    const auto home = work.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                                "TOVREN_STANDALONE_AUDIO_OPEN_DELAY_MS=600000",
                                                standalone().getFullPathName() }, 0));

    // Wait until the window shows the editor's background, then grab the screen.
    const auto shot = work.getChildFile ("standalone.png");
    juce::Rectangle<int> editorArea;
    for (int attempt = 0; attempt < 40 && editorArea.getWidth() < 746; ++attempt)
    {
        juce::Thread::sleep (250);
        juce::ChildProcess grab;
        if (grab.start (juce::StringArray { "import", "-window", "root", shot.getFullPathName() }))
            grab.waitForProcessToFinish (20000);
        editorArea = boundsOfColour (juce::ImageFileFormat::loadFrom (shot), EDITOR_BACKGROUND);
    }
    app.kill();
    keepScreenshot (shot, "standalone.png");

    EXPECT_EQ (editorArea.getWidth(), 746);
    EXPECT_EQ (editorArea.getHeight(), 431);
    EXPECT_TRUE (std::isnan (storedScaleFactor (supportFolder->getRoot()))) << "stored " << storedScaleFactor (supportFolder->getRoot());
}
