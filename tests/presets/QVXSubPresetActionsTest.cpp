/*
 * Exercises the sub-preset actions on a test environment: listing the files below a group's
 * folder, building a tree from a node's state, loading such a tree back from a file, and labelling
 * menu items. Each test gets a new environment from SetUp, writes the files it needs under the
 * folders QVXFolderManager names, and calls the actions on the message thread. Loading has two
 * halves: loadSubPreset deals with the file, the names and the fade, and the function passed to it
 * applies the tree to the node. Tests that compare the event log clear it just before the action,
 * so that set-up steps leave nothing in the expected sequence.
 */
#include "framework/core/QVXFolderManager.h"
#include "tests/support/QVXPresetsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Makes the parent folders first, because replaceWithText does not create them. A failed write is
// reported but does not end the test, and the file is returned either way so that callers can pass
// it on.
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// Keeps the order of the list, so comparing the result with an expected vector checks the sorting
// as well as the contents.
std::vector<std::string> relativePaths (const juce::Array<juce::File>& files, const juce::File& base)
{
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back (file.getRelativePathFrom (base).toStdString());
    return paths;
}

/** A sub-preset file of the test node: mode 5, 12 notches, bypassed, named "Deep". */
juce::String subPresetText (const juce::String& properties = "PhaserMode=\"5\" Notches=\"12\" Bypassed=\"1\" SubPresetName=\"Deep\"")
{
    // The argument replaces the whole attribute list, so a caller that passes its own gets no
    // Notches or Bypassed unless it names them.
    return "<?xml version=\"1.0\"?>\n<QVXTovrenNode><Meta PRODUCT_ID=\"tovren\" VERSION=\"1.3.0\"/>"
           "<Node_Properties " + properties + "/><Parameters/></QVXTovrenNode>\n";
}

class QVXSubPresetActionsTest : public testing::Test
{
protected:
    void SetUp() override { env = QVXPresetsTestEnvironment::make(); }
    void TearDown() override { QVXPresetsTestEnvironment::destroy (env); }

    // The lambdas capture locals by reference and the tests read them right afterwards, so the
    // call must have finished when this returns. An ASSERT inside such a lambda leaves only the
    // lambda, not the test.
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    std::unique_ptr<QVXPresetsTestEnvironment> env;
};
} // namespace

TEST_F (QVXSubPresetActionsTest, ListsEveryFolderBelowTheGroupByNameThenItsOwnFilesInNaturalOrder)
{
    const auto group = QVXFolderManager::getSubPresetsFolder ("Tovren");
    // Written out of order and in mixed case. Ignoring case, plain text order would put "pad 10"
    // before "Pad 2", because 1 sorts before 2; natural order compares 10 and 2 as numbers. The
    // .txt file must not turn up in the list.
    for (const auto* path : { "Factory/b.xml", "Factory/A.xml", "Factory/Bass/pad 10.xml", "Factory/Bass/Pad 2.xml",
                              "Factory/Bass/notes.txt", "User/mine.xml", "loose.xml" })
        writeFile (group.getChildFile (path), "<x/>");

    juce::Array<juce::File> files;
    onMessageThread ([&] { files = env->subPresets()._getMasterFileList ("Tovren"); });

    // Bass sorts before Factory by its own name, whatever its depth; "loose.xml" lies in the group
    // folder itself and is never listed.
    const std::vector<std::string> expected { "Factory/Bass/Pad 2.xml", "Factory/Bass/pad 10.xml",
                                              "Factory/A.xml", "Factory/b.xml", "User/mine.xml" };
    EXPECT_EQ (relativePaths (files, group), expected);
}

TEST_F (QVXSubPresetActionsTest, MasterListListsEachFileOnceWhenALinkLeadsBackUpTheTree)
{
    const auto group = QVXFolderManager::getSubPresetsFolder ("Tovren");
    writeFile (group.getChildFile ("User/a.xml"), "<x/>");
    // Loop lies inside User and points back at the group folder, so a walk that followed it would
    // meet a.xml again as User/Loop/User/a.xml. Without the link the test would prove nothing,
    // hence the ASSERT.
    ASSERT_TRUE (group.createSymbolicLink (group.getChildFile ("User/Loop"), true));

    juce::Array<juce::File> files;
    onMessageThread ([&] { files = env->subPresets()._getMasterFileList ("Tovren"); });

    EXPECT_EQ (relativePaths (files, group), std::vector<std::string> { "User/a.xml" });
}

TEST_F (QVXSubPresetActionsTest, MasterListIsEmptyWithoutFoldersAndForGroupNamesThatLeaveTheirFolder)
{
    writeFile (QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile ("loose.xml"), "<x/>");
    // Gives an escaping name something to find: "Tovren/.." taken as a path is the root folder,
    // and this file lies two folders below it.
    writeFile (QVXFolderManager::getSubPresetsRootFolder().getChildFile ("Other/User/a.xml"), "<x/>");

    onMessageThread ([&]
    {
        // The first name is well formed and yields nothing because the file written for it is
        // loose. The others are empty, climb with dots or contain one of the two separators.
        for (const auto* group : { "Tovren", "", "../Other", "Tovren/..", "..", "Other/User", "Other\\User" })
        {
            SCOPED_TRACE (group);
            EXPECT_TRUE (env->subPresets()._getMasterFileList (group).isEmpty());
        }
    });
}

TEST_F (QVXSubPresetActionsTest, StandardSubPresetHoldsTheNodeStateWithItsNameAndWithoutBypass)
{
    onMessageThread ([&]
    {
        // Bypass is switched on first, so its absence from the result shows that it was removed
        // rather than never set.
        env->graph->setNodeBypassed (3, true);
        env->node->getPropertyTree().setProperty ("PhaserMode", 3, nullptr);
        // A child below the properties shows that the copy takes the whole subtree, not just the
        // attributes.
        env->node->getPropertyTree().appendChild (juce::ValueTree ("Curve").setProperty ("Points", 7, nullptr), nullptr);
        env->log.clear();

        const auto tree = env->subPresets().getStandardSubPreset (3, "Night Drive");

        ASSERT_EQ (tree.getType().toString(), "QVXTovrenNode");
        ASSERT_EQ (tree.getNumChildren(), 3);
        EXPECT_EQ (tree.getChild (0).getType().toString(), "Meta");
        EXPECT_EQ (tree.getChild (1).getType().toString(), "Node_Properties");
        EXPECT_EQ (tree.getChild (2).getType().toString(), "Parameters");

        const auto properties = tree.getChild (1);
        EXPECT_EQ (properties["SubPresetName"].toString(), "Night Drive");
        EXPECT_EQ (static_cast<int> (properties["PhaserMode"]), 3);
        EXPECT_EQ (static_cast<int> (properties.getChildWithName ("Curve")["Points"]), 7);
        EXPECT_FALSE (properties.hasProperty ("Bypassed"));

        // Building the tree also writes the new name into the live node, so the call is not a pure
        // read.
        EXPECT_EQ (env->node->getPropertyTree()["SubPresetName"].toString(), "Night Drive");
        EXPECT_TRUE (env->graph->getNodeBypassed (3));   // only the copy loses "Bypassed"
        EXPECT_EQ (tree.getChild (2).getNumChildren(), env->parameterManager->getParameterSubPresetValueTree (3).getNumChildren());
        EXPECT_GT (tree.getChild (2).getNumChildren(), 0);
        EXPECT_EQ (env->log, QVXEventLog { "node prepare state" });
    });
}

TEST_F (QVXSubPresetActionsTest, StandardSubPresetRefusesUnknownNodesAndNamesWithAPath)
{
    onMessageThread ([&]
    {
        for (const auto* name : { "../evil", "a/b", "a\\b", ".." })
        {
            SCOPED_TRACE (name);
            EXPECT_FALSE (env->subPresets().getStandardSubPreset (3, name).isValid());
        }
        EXPECT_FALSE (env->subPresets().getStandardSubPreset (1, "Fine").isValid());   // an I/O node
        EXPECT_FALSE (env->subPresets().getStandardSubPreset (9, "Fine").isValid());
        // A successful call renames the live node, so the unchanged name shows that each refusal
        // comes before that write.
        EXPECT_EQ (env->node->getPropertyTree()["SubPresetName"].toString(), "DEFAULT");
    });
}

TEST_F (QVXSubPresetActionsTest, LoadingAppliesTheNodeStateInsideTheFadeAndKeepsBypass)
{
    // The file sets the node's first parameter (slot 0 is bound to table row 0) far above its range.
    juce::ValueTree parameters;
    onMessageThread ([&]
    {
        // The node starts without bypass, so the Bypassed="1" in the file would be noticed if
        // loading took it over.
        env->graph->setNodeBypassed (3, false);
        parameters = env->parameterManager->getParameterSubPresetValueTree (3);
    });
    // The file below is built from the type name of the first parameter, so an empty tree has to
    // end the test here.
    ASSERT_GT (parameters.getNumChildren(), 0);
    const auto firstType = parameters.getChild (0).getType().toString();

    const auto file = writeFile (QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("deep.xml"),
                                 "<?xml version=\"1.0\"?>\n<QVXTovrenNode><Meta/>"
                                 "<Node_Properties PhaserMode=\"5\" Notches=\"12\" Bypassed=\"1\" SubPresetName=\"Deep\"/>"
                                 "<Parameters><" + firstType + " mapped_value=\"1.0e9\"/></Parameters></QVXTovrenNode>\n");

    onMessageThread ([&]
    {
        // Starts at the bottom of the range, so the 1.0 checked at the end can only come from the
        // load.
        env->parameter (0).setValue (0.0f);
        env->log.clear();

        // The caller's name differs from the stored "Deep" on purpose: the finished message
        // carries the caller's name, while the node keeps the one from the file.
        env->subPresets().loadSubPreset (file, env->subPresets().getStandardSubPresetLoadFunction (3), "Caller Name", true);

        // The order is the point: the output is faded out before the node is suspended,
        // properties, parameters and reset follow while it is silent, and listeners hear of the
        // load only after the fade in.
        const QVXEventLog expected { "fade out",
                                     "node about to change (suspended)",
                                     "node updated preset (suspended)",
                                     "set sub-preset parameters 3",
                                     "node reset (suspended)",
                                     "fade in",
                                     "post SUB_PRESET_LOAD_FINISHED Caller Name",
                                     "analytics 7" };
        EXPECT_EQ (env->presetEvents(), expected);

        const auto& properties = env->node->getPropertyTree();
        EXPECT_EQ (static_cast<int> (properties["PhaserMode"]), 5);
        EXPECT_EQ (static_cast<int> (properties["Notches"]), 12);
        EXPECT_EQ (properties["SubPresetName"].toString(), "Deep");
        EXPECT_FALSE (static_cast<bool> (properties["Bypassed"]));   // the file's bypass is not taken
        EXPECT_FALSE (env->node->isSuspended());
        EXPECT_FLOAT_EQ (env->parameter (0).getValue(), 1.0f);   // clamped to the range's end
        EXPECT_TRUE (env->issueTexts().empty());
    });
}

TEST_F (QVXSubPresetActionsTest, LoadingWithoutFadeOnlySuspendsTheNode)
{
    const auto file = writeFile (QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("deep.xml"), subPresetText());

    onMessageThread ([&]
    {
        env->log.clear();
        env->subPresets().loadSubPreset (file, env->subPresets().getStandardSubPresetLoadFunction (3), "Deep", false);

        EXPECT_EQ (env->services.numWaitForFadeouts.load(), 0);
        EXPECT_EQ (env->services.numFadeIns.load(), 0);
        EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 5);
        // The same sequence as with a fade, less its "fade out" and "fade in" entries: six events
        // instead of eight.
        EXPECT_EQ (env->presetEvents(), (QVXEventLog { "node about to change (suspended)", "node updated preset (suspended)",
                                                       "set sub-preset parameters 3", "node reset (suspended)",
                                                       "post SUB_PRESET_LOAD_FINISHED Deep", "analytics 7" }));
    });
}

TEST_F (QVXSubPresetActionsTest, AMissingFileDoesNothing)
{
    onMessageThread ([&]
    {
        env->log.clear();
        bool called = false;
        const auto load = [&] (juce::ValueTree&) { called = true; };
        // Both calls ask for a fade, yet the log stays empty, so the file's existence is checked
        // before the output is touched. Unlike a damaged file, a missing one raises no issue
        // either.
        env->subPresets().loadSubPreset (juce::File(), load, "A", true);
        env->subPresets().loadSubPreset (QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("gone.xml"), load, "A", true);

        EXPECT_FALSE (called);
        EXPECT_TRUE (env->log.empty());
        EXPECT_TRUE (env->issueTexts().empty());
    });
}

TEST_F (QVXSubPresetActionsTest, DamagedFilesAndNamesWithAPathAreRefusedAndTheOutputComesBack)
{
    struct Case { const char* what; juce::String content; juce::String name; };
    // The closing root tag and the newline take 17 characters, so dropping 20 also cuts three off
    // the Parameters tag before it. The last case has a good file and fails on the caller's name
    // alone.
    const std::vector<Case> cases {
        { "not XML", "PhaserMode = 5", "Deep" },
        { "truncated", subPresetText().dropLastCharacters (20), "Deep" },
        { "empty file", "", "Deep" },
        { "no Node_Properties", "<QVXTovrenNode><Meta/><Parameters/></QVXTovrenNode>", "Deep" },
        { "wrong root (a whole preset)", "<Tovren><Meta VERSION=\"1.3.0\"/><App_State/></Tovren>", "Deep" },
        { "path in the stored name", subPresetText ("PhaserMode=\"5\" SubPresetName=\"../../evil\""), "Deep" },
        { "path in the caller's name", subPresetText(), "../evil" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeFile (QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("broken.xml"), c.content);

        onMessageThread ([&]
        {
            env->log.clear();
            // The environment is shared by all cases and its counters keep growing, so each case
            // compares differences.
            const auto fadeOutsBefore = env->services.numWaitForFadeouts.load();
            const auto fadeInsBefore = env->services.numFadeIns.load();
            // A ValueTree is a handle to shared data; without createCopy, "before" would change
            // along with the node and the comparison would always hold.
            const auto before = env->node->getPropertyTree().createCopy();
            bool called = false;

            env->subPresets().loadSubPreset (file, [&] (juce::ValueTree&) { called = true; }, c.name, true);

            EXPECT_FALSE (called);
            EXPECT_TRUE (env->node->getPropertyTree().isEquivalentTo (before));
            EXPECT_EQ (env->services.numWaitForFadeouts.load() - fadeOutsBefore,
                       env->services.numFadeIns.load() - fadeInsBefore);
            EXPECT_EQ (env->presetEvents(), (QVXEventLog { "fade out", "fade in" }));

            const auto issues = env->issueTexts();
            ASSERT_EQ (issues.size(), 1u);
            EXPECT_EQ (issues[0], "Error loading preset | \"broken.xml\" is either corrupted or unknown file format.");
            // Removes this case's issue, or the next case would find two and fail its size check.
            env->issues->popActionableIssue (env->issues->getAllIssues().front());
        });
    }
}

TEST_F (QVXSubPresetActionsTest, StandardLoadFunctionLeavesTheNodeAloneWithoutNodeProperties)
{
    onMessageThread ([&]
    {
        env->node->getPropertyTree().setProperty ("PhaserMode", 2, nullptr);
        env->log.clear();
        // Calls the load function directly with a tree that has Parameters but no Node_Properties.
        // The empty log shows that it stops before the parameter step too, so a node is never half
        // loaded.
        juce::ValueTree tree ("QVXTovrenNode");
        tree.appendChild (juce::ValueTree ("Parameters"), nullptr);

        env->subPresets().getStandardSubPresetLoadFunction (3) (tree);

        EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 2);
        EXPECT_TRUE (env->log.empty());
    });
}

TEST_F (QVXSubPresetActionsTest, MenuItemShowsTheCapitalisedNameAndTicksTheLoadedOne)
{
    struct Case { const char* fileName; const char* loadedName; const char* text; bool ticked; };
    // The tick ignores case but needs the whole name, so "Dark Pads" does not match. The last row
    // shows that LFO stays in capitals, where capitalising word by word would give "Lfo".
    const std::vector<Case> cases {
        { "dark pad.xml", "DARK PAD", "Dark Pad", true },
        { "dark pad.xml", "dark pad", "Dark Pad", true },
        { "dark pad.xml", "", "Dark Pad", false },
        { "dark pad.xml", "Dark Pads", "Dark Pad", false },
        { "deep lfo sweep.xml", "Deep LFO Sweep", "Deep LFO Sweep", true },
    };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.fileName + std::string (" / ") + c.loadedName);
            // The path is only a name here; this test writes no such file.
            const auto item = env->subPresets().constructItemForPopupMenu (17, juce::File ("/sub/" + juce::String (c.fileName)), c.loadedName);
            EXPECT_EQ (item.text, c.text);
            EXPECT_EQ (item.itemID, 17);
            EXPECT_EQ (item.isTicked, c.ticked);
        }
    });
}
