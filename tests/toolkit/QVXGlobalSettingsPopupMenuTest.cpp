/*
 * Tests the global settings menu by building it on the message thread, flattening it to lines of
 * text, and choosing entries by their text through handleMenuResult. The fixture installs real
 * session, issue and preset objects in the shared services, next to a bus that only records posts
 * and an opener that only records commands. An entry's effect is then read from the settings, the
 * session tree, the recorded posts and launches, the issue queue or files on disk. Item ids are
 * given out in building order, so options, version and developer mode must be set before the menu
 * is built. Ticks are worked out separately, by a refresh before the menu is read.
 */
#include "framework/constants/QVXDelayFlangerDefines.h"
#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/constants/QVXUrlDefines.h"
#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "product/TovrenAudioProcessor.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXSubPresetsOnlyPresetManager.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXToolkitFixture.h"

#include <csignal>
#include <mutex>

namespace Settings = QVXGlobalInfoDefines;

namespace
{
    /** Records every post; delivers nothing. */
    struct RecordingBus : public QVXMessageManagerInterface
    {
        // Adds one element to each list, so posts[i] and values[i] belong to the same message.
        // Tests that look at values clear both lists together to keep them in step.
        void postMessage (juce::String id, juce::var v1, juce::var v2, juce::var v3, juce::var v4) override
        {
            posts.add (id);
            values.push_back ({ v1, v2, v3, v4 });
        }
        void postMessageIgnoringListener (QVXMessageListener*, juce::String id, juce::var v1, juce::var v2, juce::var v3, juce::var v4) override
        {
            // The listener to leave out does not matter, since nothing is delivered; the post is
            // recorded like any other.
            postMessage (id, v1, v2, v3, v4);
        }
        void addMessageListener (juce::String, QVXMessageListener*) override {}
        void removeMessageListener (juce::String, QVXMessageListener*) override {}

        juce::StringArray posts;
        std::vector<std::array<juce::var, 4>> values;
    };

    /** Each entry as "id text" (ticked entries end in " *"), submenus as "text >" with their entries
        indented below, separators as "-". */
    void describe (const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
    {
        // This iterator stays on one level. Submenus are entered by the recursive call below,
        // which is how each level gets its own indent.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                out.add (indent + "-");
            else if (item.subMenu != nullptr)
            {
                out.add (indent + item.text + " >");
                describe (*item.subMenu, out, indent + "  ");
            }
            else
                out.add (indent + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
        }
    }

    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        describe (menu, out);
        return out;
    }

    juce::StringArray tickedEntries (QVXGlobalSettingsPopupMenuBase& menu)
    {
        // Ticks are not kept up to date while settings change, so reading the menu without this
        // call would show the state of an earlier refresh.
        menu.refreshTicks();
        juce::StringArray ticked;
        // Strips the indent, the id and the tick mark: "  25 125% *" is trimmed to "25 125% *",
        // cut after the first space to "125% *", and ends as "125%".
        for (const auto& line : describe (menu.getMenu()))
            if (line.endsWith (" *"))
                ticked.add (line.trim().fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" *", false, false));
        return ticked;
    }

    int idOf (QVXGlobalSettingsPopupMenuBase& menu, const juce::String& text)
    {
        // Searches submenus too and takes the first entry with exactly this text. A submenu
        // heading has no id of its own and is passed over.
        for (juce::PopupMenu::MenuItemIterator it (menu.getMenu(), true); it.next();)
            if (it.getItem().text == text && it.getItem().itemID != 0)
                return it.getItem().itemID;
        // 0 is never an entry's id, and handleMenuResult answers false for it. A misspelt or
        // absent text therefore fails the tests that expect true.
        return 0;
    }

    const juce::String group ("Tovren");
    // The option bits the tests treat as the usual layout; playbackBehaviourOption is added where
    // the playback entries are needed.
    constexpr int productOptions = QVXGlobalSettingsPopupMenu::globalBPMScalarOption;

    std::atomic<int> foreignHandlerCalls { 0 };
    void foreignHandler (int) { ++foreignHandlerCalls; }
} // namespace

class QVXGlobalSettingsPopupMenuTest : public QVXToolkitFixture
{
protected:
    void SetUp() override
    {
        QVXToolkitFixture::SetUp();
        // Installed before the objects made below, so whatever they post from their constructors
        // on is recorded too.
        services.messageManager = &bus;
        // Replaces the process-wide opener. Returning true reports a successful launch, so the
        // menu carries on as if a page or folder had opened, while nothing starts.
        QVXPlatform::setExternalOpener ([this] (const juce::StringArray& command)
        {
            // The list is filled by menu actions on the message thread and read by the test body,
            // so both sides take the lock.
            const std::lock_guard<std::mutex> lock (launchMutex);
            launches.add (command.joinIntoString (" "));
            return true;
        });

        onMessageThread ([this]
        {
            session = std::make_unique<QVXSessionInfo> (&services);
            issues = std::make_unique<QVXActionableIssueManager> (&services);
            presets = std::make_unique<QVXSubPresetsOnlyPresetManager> (&services);
            services.sessionInfo = session.get();
            services.actionableIssueManager = issues.get();
            services.presetManager = presets.get();
        });
    }

    void TearDown() override
    {
        // The opener captures this fixture, so it must be gone before the fixture is destroyed.
        QVXPlatform::setExternalOpener ({});
        onMessageThread ([this]
        {
            // The shared pointers are cleared before their objects are destroyed, so nothing can
            // reach a half-destroyed object through the services. The menu goes first among the
            // objects, because it works with the others.
            services.logger = nullptr;
            services.sessionInfo = nullptr;
            services.actionableIssueManager = nullptr;
            services.presetManager = nullptr;
            menu.reset();
            logger.reset();
            presets.reset();
            issues.reset();
            session.reset();
        });
        // Comes last, so the objects destroyed above still find a bus if they use it on the way
        // out.
        services.messageManager = nullptr;
    }

    /** Builds the menu on the message thread with the given layout inputs. */
    void build (int optionBits = productOptions, const juce::String& version = "1.3.0")
    {
        onMessageThread ([this, optionBits, version]
        {
            menu = std::make_unique<QVXGlobalSettingsPopupMenu> (&services);
            // Fixes the layout: the options, the version and the developer mode of this moment
            // decide which entries exist and which ids they get. Later changes to them need a new
            // menu.
            menu->addStandardEntries (optionBits, group, 3, version);
        });
    }

    // Kept apart from build() and called after it, so the menu has to look the logger up when it
    // is used and cannot rely on one from its own construction. Tests without this call cover the
    // case of no logger.
    void withLogger()
    {
        onMessageThread ([this]
        {
            logger = std::make_unique<QVXLogger> (&services);
            services.logger = logger.get();
        });
    }

    juce::StringArray getLaunches()
    {
        const std::lock_guard<std::mutex> lock (launchMutex);
        // Returns a copy made under the lock, so the caller can compare it without holding
        // anything.
        return launches;
    }

    // Declared first among the members, so the folder exists before the objects below are made and
    // is removed after them.
    QVXTemporarySupportFolder supportFolder;
    RecordingBus bus;
    std::unique_ptr<QVXSessionInfo> session;
    std::unique_ptr<QVXActionableIssueManager> issues;
    std::unique_ptr<QVXSubPresetsOnlyPresetManager> presets;
    std::unique_ptr<QVXLogger> logger;
    std::unique_ptr<QVXGlobalSettingsPopupMenu> menu;
    std::mutex launchMutex;
    juce::StringArray launches;
};

TEST_F (QVXGlobalSettingsPopupMenuTest, ProductLayoutHasItsIdsTextsSubmenusAndSeparators)
{
    build();
    onMessageThread ([this]
    {
        // Ids count entries only: headings and separators take none. That is why the numbering
        // runs on through the submenus from 1 to 32, the number of registered items checked at the
        // end.
        const juce::StringArray expected {
            "1 Initialize preset", "2 Show user presets", "-", "3 View manual",
            "Support >", "  4 Get help", "  -", "  5 View logs", "  Log settings >",
            "    6 Log crash reports", "    -", "    7 Trace", "    8 Debug", "    9 Info", "    10 Warning", "    11 Error", "    12 Focus",
            "-",
            "Internal BPM >", "  13 0.25x", "  14 0.5x", "  15 Off", "  16 2x", "  17 4x",
            "-",
            "Window size >", "  18 50%", "  19 60%", "  20 70%", "  21 80%", "  22 90%", "  23 100%", "  24 110%",
            "  25 125%", "  26 150%", "  27 175%", "  28 200%",
            "Frame rate >", "  29 Low", "  30 Medium", "  31 High",
            "32 Enable OpenGL", "-" };

        auto actual = describe (menu->getMenu());
        EXPECT_EQ (actual, expected) << actual.joinIntoString ("\n");
        EXPECT_EQ (menu->getNumRegisteredItems(), 32);
    });
}

TEST_F (QVXGlobalSettingsPopupMenuTest, OptionBitsVersionDeveloperModeAndWrapperDecideWhichEntriesExist)
{
    struct Case
    {
        int options;
        const char* version;
        bool developerMode, standalone;
        // Shows how many entries come before the window sizes. The usual layout has 4 up to "Get
        // help", 8 more in "Support" and 5 tempo entries, so "50%" gets 18. Without the tempo
        // entries it is 13, with two playback entries added 20, and without the manual 17.
        int firstWindowSizeId;
        // In menu order, without the ids, since those shift with the rest of the layout.
        juce::StringArray devEntries;
    };
    const Case cases[] = {
        { 0, "1.3.0", false, false, 13, {} },
        { 0x101, "1.3.0", false, false, 20, {} },
        { productOptions, "0.9.0", false, false, 17, {} },
        { productOptions, "1.3.0", true, false, 18, { "Dev | Processor profiling", "Dev | Take screenshot", "Dev | Resave all subpresets" } },
        { productOptions, "1.3.0", true, true, 18, { "Dev | Play standalone test sample", "Dev | Choose standalone test sample",
                                                     "Dev | Processor profiling", "Dev | Take screenshot", "Dev | Resave all subpresets" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "options " << c.options << " version " << c.version << " dev " << c.developerMode
                                         << " standalone " << c.standalone);
        globalInfo.devFeaturesMode = c.developerMode;
        // JUCE reads this value in the AudioProcessor constructor, so it has to be set just before
        // the processor is made. It is put back straight after, or a processor made later would
        // take on the same wrapper type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                   : juce::AudioProcessor::wrapperType_VST3);
        QVXPlainTestProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // The processor lives for one round of the loop. The menu is destroyed and this pointer
        // cleared before the round ends.
        services.processor = &processor;
        build (c.options, c.version);

        onMessageThread ([this, &c]
        {
            const auto lines = describe (menu->getMenu());
            EXPECT_EQ (idOf (*menu, "50%"), c.firstWindowSizeId);
            EXPECT_EQ (lines.contains ("3 View manual"), juce::String (c.version) != "0.9.0");
            EXPECT_EQ (lines.contains ("Internal BPM >"), (c.options & 0x100) != 0);
            EXPECT_EQ (lines.contains ("Playback behavior >"), (c.options & 0x1) != 0);
            if ((c.options & 0x1) != 0)
            {
                // Follows the five tempo entries, 13 to 17, which are on as well in the case that
                // has this bit.
                EXPECT_EQ (idOf (*menu, "Reset on start"), 18);
            }

            // Between "Support" and "Window size": one separator, with or without the option submenus.
            const auto support = lines.indexOf ("Support >");
            const auto windowSize = lines.indexOf ("Window size >");
            // Only lines that are exactly "-" count. The separators inside "Support" carry an
            // indent and so do not match.
            int separators = 0;
            for (int i = support + 1; i < windowSize; ++i)
                separators += lines[i] == "-" ? 1 : 0;
            // One separator follows "Support". The option submenus share a single further one,
            // whether one or both are there; with neither, it must not appear, or two would stand
            // side by side.
            EXPECT_EQ (separators, c.options == 0 ? 1 : 2);

            juce::StringArray dev;
            for (const auto& line : lines)
                if (line.contains ("Dev | "))
                    dev.add (line.fromFirstOccurrenceOf (" ", false, false));
            EXPECT_EQ (dev, c.devEntries) << dev.joinIntoString (", ");
            int openGL = 0;
            // If the entry were missing, the loop would stop at the end, and the index below,
            // being out of range, would give an empty string in a JUCE StringArray. The check then
            // fails instead of crashing.
            while (openGL < lines.size() && ! lines[openGL].endsWith (" Enable OpenGL"))
                ++openGL;
            EXPECT_EQ (lines[openGL + 1], "-");
        });

        // The menu must go while the processor it was built with still exists.
        onMessageThread ([this] { menu.reset(); });
        services.processor = nullptr;
    }

    globalInfo.devFeaturesMode = false;
}

TEST_F (QVXGlobalSettingsPopupMenuTest, TicksAreEvaluatedAtEveryOpening)
{
    build (productOptions | QVXGlobalSettingsPopupMenu::playbackBehaviourOption);
    withLogger();

    onMessageThread ([this]
    {
        // A fresh machine: level Info, "Off", "Reset on stop", the window at its default "100%" and "Low"
        // (a missing frame rate reads 0).
        EXPECT_EQ (tickedEntries (*menu), (juce::StringArray { "Info", "Off", "Reset on stop", "100%", "Low" }));

        // Stored scales need not hit an entry exactly: 1.255 is 0.005 from 1.25 and still ticks
        // "125%". Further down, 1.3 is 0.05 away and ticks no size at all.
        globalInfo.setSetting (Settings::EDITOR_SCALE_FACTOR, 1.255);
        globalInfo.setSetting (Settings::FRAME_RATE_INDEX, 2);
        globalInfo.setSetting (Settings::ENABLE_OPEN_GL, true);
        globalInfo.setSetting (Settings::CRASH_LOG, true);
        // The tempo factor belongs to the session and not to the machine's settings, so it is set
        // on the session's tree. Removing the property later brings the tick back to "Off".
        session->tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 0.5, nullptr);
        EXPECT_EQ (tickedEntries (*menu), (juce::StringArray { "Log crash reports", "Info", "0.5x", "Reset on stop", "125%", "High", "Enable OpenGL" }));

        globalInfo.setSetting (Settings::EDITOR_SCALE_FACTOR, 1.3);
        session->tree.removeProperty (QVXSessionInfoDefines::GlobalBPMScalar, nullptr);
        globalInfo.setSetting (QVXProcessorNodePlaybackResetHelper::NODE_STOP_RESET_IDENTIFIER, false);
        globalInfo.setSetting (Settings::ENABLE_OPEN_GL, false);
        globalInfo.setSetting (Settings::CRASH_LOG, false);
        // The frame rate was not touched in this second round, so "High" stays ticked, while the
        // window size shows no tick.
        EXPECT_EQ (tickedEntries (*menu), (juce::StringArray { "Info", "Off", "High" }));
    });
}

TEST_F (QVXGlobalSettingsPopupMenuTest, PlaybackResetFlagsFromTheSettingsFileReadAsFlags)
{
    build (productOptions | QVXGlobalSettingsPopupMenu::playbackBehaviourOption);

    // The settings file's text, as it stands there: a number a double holds is a flag; a word other than
    // a flag's, or a number beyond a double, reads as the entry's default (off on start, on on stop);
    // none overflows on the way.
    struct Case { const char* stored; bool onStart, onStop; };
    // The first number, about 1e20, is larger than a 64-bit integer can hold (about 9.2e18) but
    // fits a double, so it counts as a non-zero flag. The second has an exponent no double reaches
    // and falls back to the defaults.
    const Case cases[] = {
        { "99999999999999999999", true, true },
        { "1e99999999999", false, true },
        { "0.0", false, false },
        { "No", false, false },
        { "damaged", false, true },
    };

    onMessageThread ([this, &cases]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.stored);
            // Both settings get the same text, so where the two expected columns differ, only the
            // entries' own defaults can be the cause.
            globalInfo.setSetting (QVXProcessorNodePlaybackResetHelper::NODE_START_RESET_IDENTIFIER, c.stored);
            globalInfo.setSetting (QVXProcessorNodePlaybackResetHelper::NODE_STOP_RESET_IDENTIFIER, c.stored);
            const auto ticked = tickedEntries (*menu);
            EXPECT_EQ (ticked.contains ("Reset on start"), c.onStart);
            EXPECT_EQ (ticked.contains ("Reset on stop"), c.onStop);

            EXPECT_TRUE (menu->handleMenuResult (idOf (*menu, "Reset on start")));
            // Choosing the entry stores the opposite of what was read, as a proper flag in place
            // of the text: "damaged" reads as off on start, so true is stored.
            EXPECT_EQ (globalInfo.tree[QVXProcessorNodePlaybackResetHelper::NODE_START_RESET_IDENTIFIER], juce::var (! c.onStart));
        }
    });
}

TEST_F (QVXGlobalSettingsPopupMenuTest, EachEntryStoresItsSettingPostsItsMessageOrLaunchesItsPage)
{
    build (productOptions | QVXGlobalSettingsPopupMenu::playbackBehaviourOption);
    withLogger();

    onMessageThread ([this]
    {
        const auto choose = [this] (const juce::String& text)
        {
            // Cleared before each choice, so the posts checked afterwards come from that entry
            // alone.
            bus.posts.clear();
            bus.values.clear();
            const auto id = idOf (*menu, text);
            EXPECT_TRUE (menu->handleMenuResult (id)) << text;
        };

        // A running count of stored settings, taken here to prove below that none of the five
        // choices wrote to the tree directly.
        const auto writes = globalInfo.numWrites;
        choose ("125%");
        EXPECT_EQ (globalInfo.tree[Settings::EDITOR_SCALE_FACTOR], juce::var (1.25));
        EXPECT_EQ (bus.posts, juce::StringArray { QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED });
        // The message is a bare notice: all four values are empty, and a receiver has to read the
        // new scale from the settings.
        for (const auto& value : bus.values[0])
            EXPECT_TRUE (value.isVoid());

        choose ("High");
        EXPECT_EQ (globalInfo.tree[Settings::FRAME_RATE_INDEX], juce::var (2));
        // The frame rate is stored without any message, unlike the two settings around it.
        EXPECT_TRUE (bus.posts.isEmpty());

        choose ("Enable OpenGL");
        EXPECT_EQ (globalInfo.tree[Settings::ENABLE_OPEN_GL], juce::var (true));
        EXPECT_EQ (bus.posts, juce::StringArray { QVXMessageIDs::ENABLE_OPEN_GL_CHANGED });

        choose ("Reset on stop");   // never stored: reads true, so it stores false
        EXPECT_EQ (globalInfo.tree[QVXProcessorNodePlaybackResetHelper::NODE_STOP_RESET_IDENTIFIER], juce::var (false));
        choose ("Reset on start");
        EXPECT_EQ (globalInfo.tree[QVXProcessorNodePlaybackResetHelper::NODE_START_RESET_IDENTIFIER], juce::var (true));
        // Checked before the tempo and log level choices, as the tempo goes to the session tree
        // and the level is set through the logger.
        EXPECT_EQ (globalInfo.numWrites, writes + 5);   // every write went through setSetting

        choose ("2x");
        EXPECT_EQ (session->tree[QVXSessionInfoDefines::GlobalBPMScalar], juce::var (2.0));
        EXPECT_DOUBLE_EQ (session->getGlobalBPMScalar(), 2.0);
        choose ("Off");
        // "Off" means a factor of 1.0, which leaves the tempo as it is.
        EXPECT_DOUBLE_EQ (session->getGlobalBPMScalar(), 1.0);

        choose ("Warning");
        // One choice has to change both the running logger and the stored level; checking just one
        // would miss a level lost at the next start.
        EXPECT_EQ (logger->getLogLevel(), QVXLogLevel::WARN);
        EXPECT_EQ (static_cast<int> (globalInfo.tree[Settings::LOG_LEVEL]), static_cast<int> (QVXLogLevel::WARN));

        EXPECT_EQ (idOf (*menu, "Dev | Take screenshot"), 0);   // not there outside developer mode
        choose ("Get help");
        choose ("View manual");
        choose ("View logs");
        choose ("Show user presets");
        EXPECT_FALSE (menu->handleMenuResult (0));
        // An id that was never given out is turned down like 0, the id JUCE gives for a menu
        // closed without a choice.
        EXPECT_FALSE (menu->handleMenuResult (99));
    });

    const auto userFolder = QVXFolderManager::getUserSubPresetsFolder (group).getFullPathName();
    // The launches must appear in the order of the four choices above. For the logs it is the
    // folder holding the log file that opens, not the file.
    EXPECT_EQ (getLaunches(), (juce::StringArray { "xdg-open " + QVXUrlDefines::SUPPORT_URL.toString (true),
                                                   "xdg-open https://quorvel.example/tovren-manual",
                                                   "xdg-open " + QVXLogger::getLogFile().getParentDirectory().getFullPathName(),
                                                   "xdg-open " + userFolder }));
}

TEST_F (QVXGlobalSettingsPopupMenuTest, WithoutALoggerTheLevelsAndTheCrashSwitchDoNothingAndShowNoTick)
{
    build();
    onMessageThread ([this]
    {
        globalInfo.setSetting (Settings::CRASH_LOG, true);
        EXPECT_TRUE (tickedEntries (*menu).isEmpty() || ! tickedEntries (*menu).contains ("Log crash reports"));
        EXPECT_FALSE (tickedEntries (*menu).contains ("Info"));

        // Taken after the test's own write above, so that write does not count.
        const auto writes = globalInfo.numWrites;
        // True says only that the id belongs to an entry. Without a logger the choice is still
        // accepted, but the unchanged count shows that nothing is stored.
        EXPECT_TRUE (menu->handleMenuResult (idOf (*menu, "Log crash reports")));
        EXPECT_TRUE (menu->handleMenuResult (idOf (*menu, "Error")));
        EXPECT_EQ (globalInfo.numWrites, writes);
    });
}

TEST_F (QVXGlobalSettingsPopupMenuTest, CrashSwitchPutsBackTheHandlerInstalledBeforeIt)
{
    struct sigaction foreign {}, previous {};
    foreign.sa_handler = foreignHandler;
    sigemptyset (&foreign.sa_mask);
    // Signal handlers belong to the whole process, so the earlier one is kept in previous and put
    // back at the end. The test's handler has to be in place before crash logging is switched on,
    // since that is when it gets replaced.
    ASSERT_EQ (sigaction (SIGSYS, &foreign, &previous), 0);

    build();
    withLogger();

    onMessageThread ([this]
    {
        const auto crashId = idOf (*menu, "Log crash reports");
        menu->handleMenuResult (crashId);
        EXPECT_TRUE (logger->isLoggingCrashReports());
        EXPECT_EQ (globalInfo.tree[Settings::CRASH_LOG], juce::var (true));

        struct sigaction during {};
        // A null second argument only asks for the current handler and changes nothing.
        sigaction (SIGSYS, nullptr, &during);
        EXPECT_NE (during.sa_handler, foreignHandler);

        // The same entry switches off again. That must give back the handler found at switching
        // on, not the system default.
        menu->handleMenuResult (crashId);
        EXPECT_FALSE (logger->isLoggingCrashReports());
        EXPECT_EQ (globalInfo.tree[Settings::CRASH_LOG], juce::var (false));
    });

    struct sigaction after {};
    sigaction (SIGSYS, nullptr, &after);
    // Compared by address; the signal itself is never raised.
    EXPECT_EQ (after.sa_handler, foreignHandler);
    sigaction (SIGSYS, &previous, nullptr);
}

TEST_F (QVXGlobalSettingsPopupMenuTest, InitializePresetHandlesMissingFolderMalformedAndValidDefaults)
{
    // Collects the fades in the order they happen, so a fade-in before the fade-out, or a missing
    // one, shows up in the comparison.
    juce::StringArray order;
    services.onWaitForFadeout = [&order] { order.add ("out"); };
    services.onFadeIn = [&order] { order.add ("in"); };
    build();

    const auto defaultFile = QVXFolderManager::getUserSubPresetsFolder (group).getChildFile ("DEFAULT.xml");

    // A null notice means that no issue may be queued.
    struct Case { const char* name; std::function<void()> prepare; juce::StringArray fades; const char* notice; bool posted; };
    // A missing file, or a folder in its place, is noticed before the sound is touched, so there
    // is no fade. Once there is a file to read, the sound fades out first and must fade in again
    // even if loading fails, or the plugin would stay silent after a bad file. Only a valid file
    // ends with the finished message.
    const Case cases[] = {
        { "missing", [&] { defaultFile.deleteRecursively(); }, {}, "Default Preset Not Found", false },
        { "folder", [&] { defaultFile.deleteRecursively(); defaultFile.createDirectory(); }, {}, "Default Preset Not Found", false },
        { "malformed", [&] { defaultFile.deleteRecursively(); defaultFile.replaceWithText ("<Tovren><Node_Properties"); },
          { "out", "in" }, "Error loading preset", false },
        { "without node properties", [&] { defaultFile.deleteRecursively(); defaultFile.replaceWithText ("<Tovren><Meta/></Tovren>"); },
          { "out", "in" }, "Error loading preset", false },
        { "stored name with a path", [&] { defaultFile.deleteRecursively(); defaultFile.replaceWithText ("<Tovren><Node_Properties SubPresetName=\"../../x\"/></Tovren>"); },
          { "out", "in" }, "Error loading preset", false },
        { "instruction inside text", [&] { defaultFile.deleteRecursively(); defaultFile.replaceWithText ("<a><?x?> b</a>"); },
          { "out", "in" }, "Error loading preset", false },
        { "valid", [&] { defaultFile.deleteRecursively(); defaultFile.replaceWithText ("<Tovren><Node_Properties Mode=\"2\"/></Tovren>"); },
          { "out", "in" }, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case first deletes what the one before left, which may be a folder with the file's
        // name, so the cases do not depend on their order.
        c.prepare();
        order.clear();

        onMessageThread ([this, &c, &order]
        {
            bus.posts.clear();
            bus.values.clear();
            // Notices from earlier cases would otherwise still be queued and break the count of
            // one below.
            while (issues->hasIssuesInQueue())
                issues->popActionableIssue (issues->getActiveIssue());

            EXPECT_TRUE (menu->handleMenuResult (idOf (*menu, "Initialize preset")));
            EXPECT_EQ (order, c.fades);

            const auto queued = issues->getAllIssues();
            if (c.notice == nullptr)
                EXPECT_TRUE (queued.empty());
            else
            {
                ASSERT_EQ (queued.size(), 1u);
                EXPECT_EQ (queued.front()->getMessageToUser(), c.notice);
            }

            EXPECT_EQ (bus.posts.contains (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED), c.posted);
            if (c.posted)
            {
                // The position in posts is also the position in values. The first value names the
                // group whose preset was loaded, so receivers can tell which one changed.
                EXPECT_EQ (bus.values[(size_t) bus.posts.indexOf (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED)][0], juce::var (group));
            }
        });
    }

    // Both hooks hold a reference to the local order list and must not outlive it.
    services.onWaitForFadeout = nullptr;
    services.onFadeIn = nullptr;
}

TEST_F (QVXGlobalSettingsPopupMenuTest, DeveloperSwitchNeedsDeveloperModeAnUpperCaseIdAndFlipsAndPosts)
{
    globalInfo.devFeaturesMode = true;
    onMessageThread ([this]
    {
        QVXGlobalSettingsPopupMenuBase base (&services);
        // Ids with lower-case letters, or with a space in place of the underscore, are turned
        // down. They get no entry and use up no item id, so the valid one below is still number 1.
        base.addDevFeatureItem ("Processor_Profiling", "X");
        base.addDevFeatureItem ("PROCESSOR PROFILING", "X");
        EXPECT_EQ (base.getNumRegisteredItems(), 0);

        base.addDevFeatureItem (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, QVXMessageIDs::PROCESSOR_PROFILING_CHANGED);
        EXPECT_TRUE (globalInfo.hasDevFeature (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID));   // created, false
        // Only the setting's id and a message were passed in; the menu makes the readable label
        // itself.
        EXPECT_EQ (describe (base.getMenu()), juce::StringArray { "1 Dev | Processor profiling" });
        EXPECT_TRUE (tickedEntries (base).isEmpty());

        // The setting starts as false, so the first choice turns it on and the second off. Each
        // must post exactly once and carry the new value, and the tick must follow.
        for (const auto expected : { true, false })
        {
            bus.posts.clear();
            bus.values.clear();
            base.handleMenuResult (1);
            EXPECT_EQ (globalInfo.getDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID), expected);
            ASSERT_EQ (bus.posts, juce::StringArray { QVXMessageIDs::PROCESSOR_PROFILING_CHANGED });
            EXPECT_EQ (bus.values[0][0], juce::var (expected));
            EXPECT_EQ (tickedEntries (base).size(), expected ? 1 : 0);
        }

        QVXGlobalSettingsPopupMenuBase silent (&services);
        // With an empty message id, choosing the entry posts nothing at all, not a message with an
        // empty name.
        silent.addDevFeatureItem ("PLAY_STANDALONE_TEST_SAMPLE", {});
        bus.posts.clear();
        silent.handleMenuResult (1);
        EXPECT_TRUE (bus.posts.isEmpty());
    });

    globalInfo.devFeaturesMode = false;
    onMessageThread ([this]
    {
        // Here the setting already exists from the first half and its id is valid, so developer
        // mode alone accounts for the missing entry.
        QVXGlobalSettingsPopupMenuBase base (&services);
        base.addDevFeatureItem (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, {});
        EXPECT_EQ (base.getNumRegisteredItems(), 0);
    });
}

TEST_F (QVXGlobalSettingsPopupMenuTest, ResaveAsksFirstAndWritesNothingOutsideItsOutputFolder)
{
    // Must be on before build(), or the resave entry would not be in the menu.
    globalInfo.devFeaturesMode = true;
    build();
    const juce::File desk = supportFolder.getRoot().getChildFile ("Desk");
    ASSERT_TRUE (desk.createDirectory());

    onMessageThread ([this, desk]
    {
        // Choosing the entry only queues a question with two buttons. The resave itself is called
        // directly below, with a folder of the test's own as its output place.
        menu->handleMenuResult (idOf (*menu, "Dev | Resave all subpresets"));
        const auto queued = issues->getAllIssues();
        ASSERT_EQ (queued.size(), 1u);
        EXPECT_EQ (queued.front()->getMessageToUser(), "Resave all subpresets");
        const auto buttons = queued.front()->getButtonDescriptions();
        ASSERT_EQ (buttons.size(), 2u);
        EXPECT_EQ (buttons[0].label, "Yes");
        EXPECT_EQ (buttons[1].label, "No");

        // A group name with a path in it would place the output elsewhere: nothing is made.
        for (const auto* name : { "x/../../Escape", "../Escape" })
            menu->resaveAllSubPresets (name, 3, desk);
        // The output folder is named "Resaved SubPresets - " plus the group. With "x/../../Escape"
        // the path would climb out of Desk and end beside it, which this line looks for.
        EXPECT_FALSE (desk.getSiblingFile ("Escape").exists());
        // Catches anything made inside Desk, including a folder created on the way before the name
        // was turned down.
        EXPECT_EQ (desk.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    });
    globalInfo.devFeaturesMode = false;
}

TEST_F (QVXGlobalSettingsPopupMenuTest, ResaveReplacesAnEarlierFileOnlyWithACompleteNewOne)
{
    // A real instance: its node and sub-preset actions load and build the files.
    std::unique_ptr<TovrenAudioProcessor> instance;
    // Declared after the instance, so that on an early exit the menu, which uses the instance, is
    // destroyed first.
    std::unique_ptr<QVXGlobalSettingsPopupMenu> instanceMenu;
    const auto shipped = QVXFolderManager::getSubPresetsFolder (group).getChildFile ("Factory").getChildFile ("Wide.xml");
    ASSERT_TRUE (shipped.getParentDirectory().createDirectory());
    onMessageThread ([&]
    {
        instance = std::make_unique<TovrenAudioProcessor>();
        instanceMenu = std::make_unique<QVXGlobalSettingsPopupMenu> (instance.get());
        auto* actions = instance->getPresetManagerInterface()->getSubPresetActions();
        // The source file is written from the instance's own state, so it is a complete sub-preset
        // that the resave can load again.
        ASSERT_TRUE (QVXPresetFileWriter::writeSubPreset (actions->getStandardSubPreset (3, "Wide"), shipped));
    });

    const auto desk = supportFolder.getRoot().getChildFile ("Desk");
    // The output repeats the subfolder and file name of the source, so this is exactly the file
    // that the resave will want to replace.
    const auto target = desk.getChildFile ("Resaved SubPresets - " + group).getChildFile ("Factory").getChildFile ("Wide.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("<earlier resave/>"));

    {
        // The disk fills up: nothing grows beyond 16 bytes meanwhile.
        const QVXFileSizeLimit fullDisk (16);
        // "<Node_Properties" alone is 16 bytes long, so no complete sub-preset fits under the
        // limit and the write has to fail partway. The limit ends with this block, before the
        // results are read.
        onMessageThread ([&] { instanceMenu->resaveAllSubPresets (group, 3, desk); });
    }
    // The earlier text survives only if the new file is written elsewhere first and takes over the
    // name once it is complete. Writing straight into the target would have cut it short.
    EXPECT_EQ (target.loadFileAsString(), "<earlier resave/>");
    // A single entry in the folder shows that the failed attempt left no partial file behind.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // With room on the disk: the node's state after loading the shipped file, as the save button writes it.
    juce::String expected;
    onMessageThread ([&]
    {
        instanceMenu->resaveAllSubPresets (group, 3, desk);
        auto* actions = instance->getPresetManagerInterface()->getSubPresetActions();
        // Built after the resave, when the node holds what was loaded from the shipped file. The
        // same text maker is used as for saving, so the two can be compared character by
        // character.
        expected = QVXPresetFileWriter::makeSubPresetText (actions->getStandardSubPreset (3, "Wide"));
    });
    // Guards the next check: two empty texts would be equal as well.
    EXPECT_TRUE (expected.contains ("<Node_Properties"));
    EXPECT_EQ (target.loadFileAsString(), expected);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    onMessageThread ([&]
    {
        // The menu uses the instance as its services, so it goes first, and both are destroyed on
        // the message thread where they were made.
        instanceMenu.reset();
        instance.reset();
    });
}

TEST_F (QVXGlobalSettingsPopupMenuTest, TestSampleChooserStartsInTheAudioFolderAndIgnoresAnEmptyChoice)
{
    const auto root = supportFolder.getRoot();
    const auto audio = root.getChildFile ("quorvel_core/audio");
    ASSERT_TRUE (audio.createDirectory());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // The search climbs from the program's path: from app through bin and build up to the folder
    // that has an audio folder in it. The audio folder must exist for this to work, so it is
    // created first.
    EXPECT_EQ (QVXGlobalSettingsPopupMenu::getTestSampleStartFolder (root.getChildFile ("quorvel_core/build/bin/app")), audio);
    EXPECT_EQ (QVXGlobalSettingsPopupMenu::getTestSampleStartFolder (root.getChildFile ("elsewhere/app")), documents);
    // The root has no parent to climb to, so the search has to stop there and fall back to the
    // documents folder.
    EXPECT_EQ (QVXGlobalSettingsPopupMenu::getTestSampleStartFolder (juce::File ("/")), documents);

    build();
    onMessageThread ([this, root]
    {
        const auto writes = globalInfo.numWrites;
        // An empty file stands for a chooser closed without a choice; the sample stored earlier
        // must stay, so nothing is written.
        menu->applyChosenTestSample ({});
        EXPECT_EQ (globalInfo.numWrites, writes);
        // The file is never created here: the path is stored as chosen, without a check that it
        // exists.
        menu->applyChosenTestSample (root.getChildFile ("a.wav"));
        EXPECT_EQ (globalInfo.tree["STANDALONE_TEST_SAMPLE_PATH_ID"], juce::var (root.getChildFile ("a.wav").getFullPathName()));
    });
}
