/*
 * Checks how the random preset button chooses and loads a preset, by filling the presets folders
 * with small files and simulating presses. The fixture keeps the environment, a logger and the
 * button together, and passes its work on the button and node through onMessageThread. Results are
 * read back from three places: the environment's event log, the node's properties or current
 * preset info, and the log file on disk. Two tests press the button, one with a sub-preset group
 * and one with full presets, while the third calls the pack listing directly.
 */
#include "framework/ui/views/QVXTopBarRandomPresetButton.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXLogger.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXPresetsTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
/** A random button of the test node (id 3) in the group "Tovren" on the presets test environment,
    with a logger writing to the temporary support folder's log at DEBUG. */
class QVXTopBarRandomPresetButtonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        env = QVXPresetsTestEnvironment::make();
        group = QVXFolderManager::getSubPresetsFolder ("Tovren");
        onMessageThread ([this]
        {
            logger = std::make_unique<QVXLogger> (&env->services);
            logger->setLogLevel (QVXLogLevel::DEBUG_LEVEL);
            // The services hold only a plain pointer here; the fixture keeps ownership, so
            // TearDown has to clear it before the logger goes.
            env->services.logger = logger.get();
            button = std::make_unique<QVXTopBarRandomPresetButton> (&env->services);
            button->setSubPresetMode (true);
            button->setNodeId (3);
            button->setSubPresetGroupName ("Tovren");
        });
    }

    void TearDown() override
    {
        // Taken down in reverse of SetUp: the button goes while the services still have a logger,
        // then the pointer is cleared, then the logger is freed. The environment comes last
        // because button and logger were both built on its services.
        onMessageThread ([this]
        {
            button.reset();
            env->services.logger = nullptr;
            logger.reset();
        });
        QVXPresetsTestEnvironment::destroy (env);
    }

    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    void press()
    {
        onMessageThread ([this] { button->mouseDown (QVXButtonTestHelpers::press (*button)); });
    }

    void setLoadedSubPreset (const juce::String& name)
    {
        // Clearing the event log in the same step means that whatever it holds after the next
        // press comes from that press.
        onMessageThread ([&] { env->node->getPropertyTree().setProperty ("SubPresetName", name, nullptr); env->log.clear(); });
    }

    juce::String loadedSubPreset()
    {
        juce::String name;
        // Writes into a local by reference, so this relies on onMessageThread returning only after
        // the function has run.
        onMessageThread ([&] { name = env->node->getPropertyTree().getProperty ("SubPresetName").toString(); });
        return name;
    }

    /** A sub-preset file of the test node that names itself after its file. */
    juce::File writeSubPreset (const juce::String& relativePath)
    {
        const auto file = group.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // Since SubPresetName repeats the file name, loadedSubPreset() reveals which file a press
        // loaded: "Factory/B.xml" gives "B".
        EXPECT_TRUE (file.replaceWithText ("<QVXTovrenNode_Main><Meta/><Node_Properties SubPresetName=\""
                                           + file.getFileNameWithoutExtension() + "\"/><Parameters/></QVXTovrenNode_Main>"));
        return file;
    }

    std::unique_ptr<QVXPresetsTestEnvironment> env;
    std::unique_ptr<QVXLogger> logger;
    std::unique_ptr<QVXTopBarRandomPresetButton> button;
    juce::File group;
};

/** The lines of the log that hold text, each from its level on ("[DEBUG] text"). */
std::vector<std::string> logLinesContaining (const juce::String& text)
{
    std::vector<std::string> lines;
    // The text after the last "][" starts at the level, and the bracket cut off with it is put
    // back: "...][DEBUG] text" becomes "DEBUG] text", then "[DEBUG] text". A message that itself
    // contains "][" would be cut there instead.
    for (const auto& line : juce::StringArray::fromLines (QVXLogger::getLogFile().loadFileAsString()))
        if (line.contains (text))
            lines.push_back (("[" + line.fromLastOccurrenceOf ("][", false, false)).toStdString());
    return lines;
}
} // namespace

TEST_F (QVXTopBarRandomPresetButtonTest, NeverPicksTheLoadedSubPresetNorTheUserDefault)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        const char* loaded;
        // 3 is the test node. With -1 or 42 the button finds no loaded name to leave out, so "A"
        // stays among the expected picks.
        int nodeId;
        std::set<std::string> picks;   // every press loads one of these; empty: a press does nothing
    };

    const Case cases[] {
        { "the other one", { "Factory/A.xml", "Factory/B.xml", "User/Default.xml" }, "A", 3, { "B" } },
        { "loaded name ignores case", { "Factory/a.xml", "Factory/B.xml", "Factory/C.xml" }, "A", 3, { "B", "C" } },
        { "Default only inside User", { "Factory/DEFAULT.xml", "User/default.xml", "User/x.xml" }, "x", 3, { "DEFAULT" } },
        { "no node id", { "Factory/A.xml", "Factory/B.xml" }, "A", -1, { "A", "B" } },
        { "unknown node", { "Factory/A.xml", "Factory/B.xml" }, "A", 42, { "A", "B" } },
        { "only loaded and Default", { "Factory/A.xml", "User/Default.xml" }, "A", 3, {} },
        { "empty group", {}, "A", 3, {} },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Starts each case without files from the one before. In the "empty group" case nothing
        // recreates the folder, so the button meets a missing directory.
        group.deleteRecursively();
        for (const auto* path : testCase.files)
            writeSubPreset (path);
        onMessageThread ([&] { button->setNodeId (testCase.nodeId); });

        std::set<std::string> candidates;
        // Compares the whole candidate set first, which doesn't depend on chance; the presses
        // below then show that the choice stays within it.
        onMessageThread ([&]
        {
            env->node->getPropertyTree().setProperty ("SubPresetName", testCase.loaded, nullptr);
            for (const auto& file : button->getSubPresetCandidates())
                candidates.insert (file.getFileNameWithoutExtension().toStdString());
        });
        EXPECT_EQ (candidates, testCase.picks);

        std::set<std::string> picked;
        for (int i = 0; i < 40; ++i)
        {
            // Set again before each press because a load changes the node's name. With A and B,
            // the first press loads B; without the reset the next would leave out B and pick A.
            setLoadedSubPreset (testCase.loaded);
            press();

            if (testCase.picks.empty())
            {
                EXPECT_TRUE (env->log.empty());
                continue;
            }

            // Faded around the load, then the bar is told (value 1: the group).
            ASSERT_FALSE (env->log.empty());
            EXPECT_EQ (env->log.front(), "fade out");
            EXPECT_NE (std::find (env->log.begin(), env->log.end(), "post SUB_PRESET_LOAD_FINISHED Tovren"), env->log.end());
            // loadedSubPreset() reads the test node, so its name says something about the pick
            // only when the button targets id 3.
            if (testCase.nodeId == 3)
                picked.insert (loadedSubPreset().toStdString());
        }

        if (testCase.nodeId == 3)
        {
            EXPECT_EQ (picked, testCase.picks);   // 40 presses: each of two candidates is missed with odds 2^-40
        }
    }
}

TEST_F (QVXTopBarRandomPresetButtonTest, ListsPacksUserFirstWithTheirTypesAndLogsEveryUnreadableDescription)
{
    const auto presets = QVXFolderManager::getPresetsFolder();
    // Null metadata leaves metadata.json out altogether, unlike a file with bad content. The
    // preset lies one folder down, so listing it requires a recursive search.
    const auto writePack = [&presets] (const juce::String& name, const char* metadata)
    {
        const auto folder = presets.getChildFile (name);
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (folder.getChildFile ("Sub/" + name + " 1.xml").create().wasOk());
        if (metadata != nullptr)
        {
            EXPECT_TRUE (folder.getChildFile ("metadata.json").replaceWithText (metadata));
        }
    };

    writePack ("Alpha", R"({"type": "factory", "name": "Alpha"})");
    writePack ("Beta", nullptr);
    writePack ("Delta", R"({"type": "weird"})");
    writePack ("Epsilon", "[1, 2]");
    writePack ("Eta", R"({"name": "no type"})");
    writePack ("Gamma", R"({"type": )");
    writePack ("Kappa", R"({"type": "artist"})");
    writePack ("Lambda", R"({"type": "Factory"})");              // compared exactly
    writePack ("Omega", std::string (200000, '[').c_str());      // deep nesting, never closed
    writePack ("User", R"({"type": "user"})");
    writePack ("Zeta", R"({"type": 3})");
    const auto badUtf8 = presets.getChildFile ("Mu");
    ASSERT_TRUE (badUtf8.createDirectory().wasOk());
    // Written as raw bytes, because \xff and \xfe are not valid UTF-8 and must reach the file
    // unchanged. The length 14 counts the whole object, quotes and braces included. This pack has
    // no preset file and is still listed.
    ASSERT_TRUE (badUtf8.getChildFile ("metadata.json").replaceWithData ("{\"type\": \"\xff\xfe\"}", 14));

    std::vector<std::pair<std::string, int>> packs;
    juce::StringArray userPresets;
    onMessageThread ([&]
    {
        for (const auto& pack : button->getPresetPacks())
        {
            packs.emplace_back (pack.name.toStdString(), pack.packType);
            if (pack.name == "User")
                userPresets = pack.presets;
        }
        (void) button->readPresetPack (presets.getChildFile ("Missing"));
    });

    // User leads and the rest follow by name. A pack whose type is missing, unreadable or unknown
    // is kept with type 0, the same value as "user"; "factory" gives 2 and "artist" 3.
    const std::vector<std::pair<std::string, int>> expected {
        { "User", 0 }, { "Alpha", 2 }, { "Beta", 0 }, { "Delta", 0 }, { "Epsilon", 0 }, { "Eta", 0 }, { "Gamma", 0 },
        { "Kappa", 3 }, { "Lambda", 0 }, { "Mu", 0 }, { "Omega", 0 }, { "Zeta", 0 }
    };
    EXPECT_EQ (packs, expected);
    EXPECT_EQ (userPresets, juce::StringArray { presets.getChildFile ("User/Sub/User 1.xml").getFullPathName() });

    using Lines = std::vector<std::string>;
    EXPECT_EQ (logLinesContaining ("Did not get metadata.json"),
               (Lines { "[DEBUG] Did not get metadata.json from pack directory: " + presets.getChildFile ("Beta").getFullPathName().toStdString() }));
    EXPECT_EQ (logLinesContaining ("parse failure"), (Lines (3, "[ERROR] Pack metadata json parse failure")));   // Gamma, Mu, Omega
    EXPECT_EQ (logLinesContaining ("structure error"), (Lines (3, "[ERROR] Pack metadata json structure error")));  // Epsilon, Eta, Zeta
    // The order matters here: Delta is read before Lambda, so "weird" is logged before "Factory".
    EXPECT_EQ (logLinesContaining ("unexpected pack type"),
               (Lines { "[WARN ] Got unexpected pack type name: weird", "[WARN ] Got unexpected pack type name: Factory" }));
    EXPECT_EQ (logLinesContaining ("does not exist"),
               (Lines { "[ERROR] Pack directory does not exist. path=" + presets.getChildFile ("Missing").getFullPathName().toStdString() }));
}

TEST_F (QVXTopBarRandomPresetButtonTest, FullModeLoadsTheOnePresetLeftWithItsPackAndUuid)
{
    const auto presets = QVXFolderManager::getPresetsFolder();
    juce::File chosen;
    onMessageThread ([&]
    {
        const auto writePreset = [this] (const juce::File& file, const juce::String& uuid)
        {
            auto state = env->makeState();
            // getChildWithName returns a handle to the same underlying node, so setting the
            // property on this temporary changes state itself.
            state.getChildWithName ("Meta").setProperty ("UUID", uuid, nullptr);
            EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE (file.replaceWithText (state.toXmlString()));
        };

        writePreset (presets.getChildFile ("Factory/Current.xml"), "uuid-current");
        // In full mode a default preset is passed over in Factory as well as in User, whereas a
        // sub-preset group leaves it out only inside User.
        writePreset (presets.getChildFile ("Factory/DEFAULT.xml"), "uuid-default");
        writePreset (presets.getChildFile ("User/default.xml"), "uuid-user-default");
        chosen = presets.getChildFile ("User/Bright/Shimmer.xml");
        writePreset (chosen, "uuid-shimmer");

        // Lower case on purpose: it must still rule out "Current.xml".
        env->info().name = "current";
        button->setSubPresetMode (false);
        env->log.clear();
    });

    for (int i = 0; i < 3; ++i)
    {
        press();
        juce::String name, uid, pack;
        juce::File file;
        onMessageThread ([&] { name = env->info().name; uid = env->info().uid; pack = env->info().pack; file = env->info().file; });
        EXPECT_EQ (name, "Shimmer");
        EXPECT_EQ (uid, "uuid-shimmer");
        EXPECT_EQ (pack, "User");
        EXPECT_EQ (file, chosen);
        // The load has just made Shimmer the current preset. Left so, the next press would exclude
        // the only candidate and the loop would check stale values.
        onMessageThread ([&] { env->info().name = "current"; });
    }

    // With nothing left to pick a press changes nothing.
    onMessageThread ([&] { ASSERT_TRUE (chosen.moveFileTo (chosen.withFileExtension ("txt"))); env->log.clear(); });
    // The rename to "Shimmer.txt" removes the last candidate, since without the .xml extension the
    // file no longer counts as a preset.
    press();
    EXPECT_TRUE (env->log.empty());
}
