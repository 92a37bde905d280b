/*
 * Loads presets, sub-presets and host states into a test environment and checks what a load
 * changes and in which order, and that a refused one leaves the live state alone. A typical test
 * takes a state from the environment, moves the live values away from it, clears the event log,
 * loads, and then compares the log, the node's properties, the wiring and the issues. The
 * environment is touched on the message thread, through the fixture's helper. Loads from a file
 * report their problems later, so those tests flush the message thread before they look at the
 * issues. Tests that run a table of cases share one environment, so each case has to put back or
 * take away what the next would trip over.
 */
#include "framework/core/QVXFolderManager.h"
#include "tests/support/QVXPresetsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Creates the parent folder first, since the write cannot succeed without it. The file is returned
// even when the write failed, so that calls can stand inside a table of cases; the failure is
// still recorded.
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// Text serves as a snapshot: a juce::ValueTree is a handle on shared data, so a kept tree would
// follow later changes, while its text does not.
juce::String toXmlText (const juce::ValueTree& tree)
{
    return tree.toXmlString();
}

// gtest constructs the fixture anew for each test, so locks, issues and wiring from one test do
// not reach another; between the cases of one test they do.
class QVXPresetActionsTest : public testing::Test
{
protected:
    void SetUp() override { env = QVXPresetsTestEnvironment::make(); }
    void TearDown() override { QVXPresetsTestEnvironment::destroy (env); }

    // Tests capture locals by reference in fn and read them in the next statement, so this has to
    // return only after fn has run.
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    /** Changes the node property, the first parameter and the wiring away from what makeState saved. */
    void changeLiveState()
    {
        // 6 differs from the 0 that the tests expect back after a load, so either value tells
        // whether the stored one was applied.
        env->node->getPropertyTree().setProperty ("PhaserMode", 6, nullptr);
        // Jumps to the far end of the range: 0.5 or less becomes 1, anything above becomes 0. The
        // value thus moves by at least 0.5, whatever it was before.
        env->parameter (0).setValue (env->parameter (0).getValue() > 0.5f ? 0.0f : 1.0f);
        // Channel 0 now runs from node 1 straight to node 4 instead of through node 3. One
        // connection goes and one comes, so their number stays the same and a count alone would
        // not notice the change.
        env->graph->findAndRemoveConnection (3, 0, 4, 0, true);
        env->graph->createAndAddConnection (1, 0, 4, 0, true);
    }

    // True for exactly 1 to 3 to 4 on channels 0 and 1. The four lookups prove that each wanted
    // connection is there, and the count of 4 then leaves no room for another. After
    // changeLiveState the count can still be 4, but 3:0 to 4:0 is missing and 1 reaches 4
    // directly, so the result is false.
    bool hasFixedWiringOnly()
    {
        return env->graph->connectionExists (1, 0, 3, 0) && env->graph->connectionExists (1, 1, 3, 1)
            && env->graph->connectionExists (3, 0, 4, 0) && env->graph->connectionExists (3, 1, 4, 1)
            && ! env->graph->sourceHasConnectionToDestination (1, 4)
            && env->graph->getConnectionsValueTree ("Connections").getNumChildren() == 4;
    }

    // Made in SetUp and handed to destroy in TearDown, which takes it by reference, so teardown
    // does not wait for the fixture's own destructor.
    std::unique_ptr<QVXPresetsTestEnvironment> env;
};
} // namespace

// Compares the whole event log of a host-state load, so an added, missing or reordered step fails.
// The sections are applied between "rebuild off" and "rebuild on", and that stretch lies between
// the two fades.
TEST_F (QVXPresetActionsTest, ReappliesASavedStateInTheFixedSequence)
{
    onMessageThread ([&]
    {
        // 1.2.0 differs from the 1.3.0 that the info shows after a load, so the two can be told
        // apart below.
        auto state = env->makeState ("1.2.0");
        // One stored setting differs from the live one, so that its section shows in the sequence.
        state.getChildWithName ("App_State").getChildWithName ("Global_Properties").setProperty ("OversamplingFactor", 1, nullptr);
        // Both are taken before changeLiveState, as they are the reference for what the load must
        // bring back.
        const auto saved = toXmlText (state);
        const auto savedParameter = env->parameter (0).getValue();
        changeLiveState();

        // The info carries the stored version while the validations message is posted and 1.3.0
        // once the load is over. Reading it from inside the callback is what catches the first
        // value.
        std::string versionSeenByValidations;
        env->bus.onPost = [&] (const juce::String& id)
        {
            if (id == "PERFORM_PRESET_LOAD_STATE_VALIDATIONS")
                versionSeenByValidations = env->info().version.toStdString();
        };
        // Cleared last, so that events from making the state and changing the live one cannot show
        // up in the expected sequence.
        env->log.clear();

        const juce::File file ("/presets/Factory/Warm.xml");
        env->actions().setCurrentPresetData (state, true, file, "Warm", "uid-1", "Factory Pack");

        const QVXEventLog expected {
            "post PRESET_LOAD_STARTED",
            "fade out",
            "rebuild off",
            "node about to change (suspended)",   // Node_Properties
            "node updated host (suspended)",
            "set parameters host",                // Parameters (the group sections do nothing)
            "setting OversamplingFactor 1",       // Global_Properties
            "set connections 4",                  // Connections
            "rebuild on",
            "reset graph",
            "node reset",
            "post PERFORM_PRESET_LOAD_STATE_VALIDATIONS true",
            "post PRESET_LOAD_FINISHED true",
            "fade in",
        };
        EXPECT_EQ (env->presetEvents(), expected);

        EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 0);
        EXPECT_FLOAT_EQ (env->parameter (0).getValue(), savedParameter);
        // changeLiveState had rerouted channel 0, so this shows that the stored connections
        // replaced the live ones and were not added to them.
        EXPECT_TRUE (hasFixedWiringOnly());
        EXPECT_FALSE (env->node->isSuspended());
        // The stored OversamplingFactor 1 differs from the live 0 and raises its flag; the stored
        // block size equals the live one, so the other flag stays down.
        EXPECT_TRUE (env->settings->oversamplingChanged.load());
        EXPECT_FALSE (env->settings->blockSizeChanged.load());

        // Save, load, save gives the same state. Mapped parameter values pass through the normalised
        // value on the way in, so they may move by a rounding step; everything else is exact.
        auto resaved = env->makeState ("1.2.0");
        // Parsed from the text taken before the load, so nothing the load may have done to state
        // can enter the comparison.
        auto original = juce::ValueTree::fromXml (saved);
        // Brings both trees to whole thousandths: a mapped value of 0.25 becomes 250, and
        // 0.2500001 becomes 250 too. The loop variable child is a copied handle, yet setProperty
        // through it changes the tree itself.
        for (auto* tree : { &resaved, &original })
            for (auto child : tree->getChildWithName ("App_State").getChildWithName ("Parameters"))
                child.setProperty ("mapped_value", juce::roundToInt (1000.0 * static_cast<double> (child["mapped_value"])), nullptr);
        EXPECT_EQ (toXmlText (resaved), toXmlText (original));

        EXPECT_EQ (versionSeenByValidations, "1.2.0");
        EXPECT_EQ (env->info().version, "1.3.0");
        EXPECT_EQ (env->info().file, file);
        EXPECT_EQ (env->info().name, "Warm");
        EXPECT_EQ (env->info().uid, "uid-1");
        EXPECT_EQ (env->info().pack, "Factory Pack");
        EXPECT_TRUE (env->info().loaded);
        EXPECT_TRUE (env->issueTexts().empty());
    });
}

// A state is refused by its major version alone: 2.0.0 and 10.1.2 are, 1.9.9 is not. A malformed,
// overlong or absent version does not stop the load.
TEST_F (QVXPresetActionsTest, RefusesOnlyAStateOfANewerMajorVersion)
{
    // An empty version removes the VERSION property, and withMeta false removes the whole section.
    // seenVersion is what the info holds while the validations message is posted; it is left blank
    // for refused cases, which post no message.
    struct Case { const char* what; std::optional<juce::String> version; bool withMeta; bool refused; const char* seenVersion; };
    const std::vector<Case> cases {
        { "2.0.0", juce::String ("2.0.0"), true, true, "" },
        { "10.1.2", juce::String ("10.1.2"), true, true, "" },
        { "1.9.9", juce::String ("1.9.9"), true, false, "1.9.9" },
        { "0.1.0", juce::String ("0.1.0"), true, false, "0.1.0" },
        { "letters", juce::String ("2.0.0beta"), true, false, "2.0.0beta" },   // malformed: never newer
        { "ten-digit major", juce::String ("1000000000.0.0"), true, false, "1000000000.0.0" },   // longer than a version
        { "no VERSION", std::nullopt, true, false, "0.0.0" },
        { "no Meta", std::nullopt, false, false, "0.0.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        onMessageThread ([&]
        {
            // 0 goes into the saved state and 6 is set live afterwards, so 0 after the load means
            // applied and 6 means refused. The order matters: makeState has to run between the
            // two.
            env->node->getPropertyTree().setProperty ("PhaserMode", 0, nullptr);
            auto state = env->makeState();
            // A handle into state, so the edits below change the state that is loaded. Removing
            // the section comes last, after its property has been dealt with.
            auto meta = state.getChildWithName ("Meta");
            if (c.version.has_value())
                meta.setProperty ("VERSION", *c.version, nullptr);
            else
                meta.removeProperty ("VERSION", nullptr);
            if (! c.withMeta)
                state.removeChild (meta, nullptr);

            env->node->getPropertyTree().setProperty ("PhaserMode", 6, nullptr);
            // A marker that a refused load must leave in place and an accepted one must replace
            // with "After".
            env->info().name = "Before";
            std::string seen;
            env->bus.onPost = [&] (const juce::String& id)
            {
                if (id == "PERFORM_PRESET_LOAD_STATE_VALIDATIONS")
                    seen = env->info().version.toStdString();
            };
            env->log.clear();

            env->actions().setCurrentPresetData (state, false, {}, "After", "u", "p");

            if (c.refused)
            {
                EXPECT_TRUE (env->presetEvents().empty());
                EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 6);
                EXPECT_EQ (env->info().name, "Before");
                const auto issues = env->issueTexts();
                ASSERT_EQ (issues.size(), 1u);
                // The part before the first dot: "2.0.0" gives "2" and "10.1.2" gives "10".
                // Dereferencing the optional is fine here because both refused cases hold a
                // version.
                const auto major = c.version->upToFirstOccurrenceOf (".", false, false);
                EXPECT_EQ (issues[0], "Update required | This preset requires Tovren v" + major.toStdString() + " or later to load.");
                EXPECT_EQ (env->issues->getAllIssues().front()->getPromptToUser(), "Please update and try again.");
                // The environment is shared by all cases: an issue left in the list would make the
                // next case count one too many.
                env->issues->popActionableIssue (env->issues->getAllIssues().front());
            }
            else
            {
                ASSERT_FALSE (env->presetEvents().empty());
                EXPECT_EQ (env->presetEvents().front(), "post PRESET_LOAD_STARTED");
                EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 0);
                EXPECT_EQ (env->info().name, "After");
                // A missing VERSION and a missing Meta both read as "0.0.0", while a malformed
                // text is passed on as it was stored.
                EXPECT_EQ (seen, c.seenVersion);
                EXPECT_TRUE (env->issueTexts().empty());
            }
        });
    }
}

// Applies the section by itself, without a load around it, so the log holds only what the settings
// report. Oversampling is held to 0 to 2 (7 gives 2, -1 gives 0), while a block size of 9 goes
// through unchanged.
TEST_F (QVXPresetActionsTest, ClampsGlobalPropertiesAndFlagsOnlyRealChanges)
{
    // A void var stands for a property that is not stored. The live values before each case are 0
    // and 5, which is why those are expected where nothing is stored.
    struct Case { const char* what; juce::var oversampling; juce::var blockSize; int expectedOversampling; int expectedBlockSize; };
    const std::vector<Case> cases {
        { "oversampling too high", 7, {}, 2, 5 },
        { "oversampling negative", -1, {}, 0, 5 },
        { "oversampling as text", "1", 3, 1, 3 },
        { "nothing stored", {}, {}, 0, 5 },
        { "block size not clamped", {}, 9, 0, 9 },
        { "the present values", 0, 5, 0, 5 },
    };

    onMessageThread ([&]
    {
        auto& settings = *env->settings;
        // The processor re-prepares on each call: a section that changes both values asks once.
        int preparesAsked = 0;
        settings.onSettingsChanged = [&preparesAsked] { ++preparesAsked; };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            juce::ValueTree section ("Global_Properties");
            // Left out altogether when void, since a property holding a void value would be a
            // different input from a missing one.
            if (! c.oversampling.isVoid())
                section.setProperty ("OversamplingFactor", c.oversampling, nullptr);
            if (! c.blockSize.isVoid())
                section.setProperty ("InternalBlockSize", c.blockSize, nullptr);
            // Log and counter are cleared at the start of a case, after the previous one put the
            // settings back, so nothing caused by that reset is counted here.
            env->log.clear();
            preparesAsked = 0;

            env->actions()._setPresetSection (PresetSection::GlobalProperties, section, true);
            // "oversampling as text" changes both values, 0 to 1 and 5 to 3, and still asks once;
            // "the present values" changes neither and asks not at all.
            EXPECT_EQ (preparesAsked, (c.expectedOversampling != 0 || c.expectedBlockSize != 5) ? 1 : 0);

            auto& tree = settings.getSettingsTree();
            EXPECT_EQ (static_cast<int> (tree["OversamplingFactor"]), c.expectedOversampling);
            EXPECT_EQ (static_cast<int> (tree["InternalBlockSize"]), c.expectedBlockSize);
            EXPECT_EQ (settings.oversamplingChanged.load(), c.expectedOversampling != 0);
            EXPECT_EQ (settings.blockSizeChanged.load(), c.expectedBlockSize != 5);
            // One log entry for each value that really changed: two for "oversampling as text",
            // one for "oversampling too high", none for "nothing stored".
            EXPECT_EQ (env->log.size(), static_cast<size_t> ((c.expectedOversampling != 0) + (c.expectedBlockSize != 5)));

            // Back to the defaults for the next case, as the processor would after applying them.
            tree.setProperty ("OversamplingFactor", 0, nullptr);
            tree.setProperty ("InternalBlockSize", 5, nullptr);
            // Lowered after the properties are put back. A flag still up from an earlier case
            // would fail the next one that expects no change.
            settings.oversamplingChanged = false;
            settings.blockSizeChanged = false;
        }

        // The callback holds a reference to preparesAsked, which ends with this lambda, while the
        // settings live on until TearDown.
        settings.onSettingsChanged = nullptr;
    });
}

TEST_F (QVXPresetActionsTest, WritesTheGroupSectionsEmptyAndSharesTheLiveSettingsTree)
{
    onMessageThread ([&]
    {
        // The two group sections are written without children or properties; their type name
        // remains, as the check on it below shows.
        for (const auto section : { PresetSection::ProcessorGroupStates, PresetSection::ProcessorGroupBankStates })
        {
            const auto tree = env->actions()._getPresetSection (section);
            EXPECT_EQ (tree.getNumChildren(), 0);
            EXPECT_EQ (tree.getNumProperties(), 0);
        }
        EXPECT_EQ (env->actions()._getPresetSection (PresetSection::ProcessorGroupStates).getType().toString(), "Processor_Group_States");
        // juce::ValueTree compares identity, not content: this holds only if the section is the
        // live settings tree itself, and an equal copy would fail.
        EXPECT_EQ (env->actions()._getPresetSection (PresetSection::GlobalProperties), env->settings->getSettingsTree());

        const auto nodes = env->actions()._getPresetSection (PresetSection::NodeProperties);
        // An ASSERT, since the lines below read child 0 and mean nothing without it.
        ASSERT_EQ (nodes.getNumChildren(), 1);
        EXPECT_EQ (nodes.getChild (0).getType().toString(), "QVXTovrenNode_Main");
        EXPECT_EQ (static_cast<int> (nodes.getChild (0)["Notches"]), 4);
        EXPECT_EQ (nodes.getChild (0)["SubPresetName"].toString(), "DEFAULT");
    });
}

// Node_Properties is removed in each case and the wiring is damaged in three ways. The node must
// return to its defaults, but the graph must end up with the fixed wiring, not with none.
TEST_F (QVXPresetActionsTest, MissingSectionsApplyAsEmptyButAMissingWiringKeepsTheFixedOne)
{
    // "none made": every stored connection names a node or channel that does not exist, which would
    // leave the graph unwired.
    for (const auto* connections : { "missing", "empty", "none made" })
    {
        SCOPED_TRACE (connections);
        onMessageThread ([&]
        {
            auto state = env->makeState();
            auto appState = state.getChildWithName ("App_State");
            appState.removeChild (appState.getChildWithName ("Node_Properties"), nullptr);
            auto wiring = appState.getChildWithName ("Connections");
            if (juce::String (connections) == "missing")
                appState.removeChild (wiring, nullptr);
            else if (juce::String (connections) == "empty")
                wiring.removeAllChildren (nullptr);
            else
            {
                // With no children the loop would change nothing, and this case would merely
                // repeat "empty".
                ASSERT_GT (wiring.getNumChildren(), 0) << "the saved state holds the wiring";
                // Even entries get an unknown source node and odd ones an unknown destination
                // channel: entry 0 fails by its node, entry 1 by its channel. Both kinds of bad
                // name are covered, and no entry can be connected.
                for (int i = 0; i < wiring.getNumChildren(); ++i)
                    wiring.getChild (i).setProperty (i % 2 == 0 ? "SourceNode" : "DestinationChannel", "Nowhere", nullptr);
            }

            // Comes after makeState and reroutes the graph, so the fixed wiring found below was
            // put back by the load and had not simply stayed.
            changeLiveState();
            env->log.clear();

            env->actions().setCurrentPresetData (state, false, {}, "Sparse", "", "");

            EXPECT_TRUE (hasFixedWiringOnly());
            EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 0);   // back to its default
            const auto events = env->presetEvents();
            // This event shows that a missing section is handled by initialising the node's
            // properties, not by skipping the node.
            EXPECT_NE (std::find (events.begin(), events.end(), "node init properties (suspended)"), events.end());
            EXPECT_EQ (events.back(), "fade in");
        });
    }
}

// A refusal must come before anything is touched: no event, the live PhaserMode still 6, nothing
// marked as loaded, and exactly one issue.
TEST_F (QVXPresetActionsTest, RefusesStatesWithoutAppStateOrWithANameThatLeavesItsFolder)
{
    // damage takes the tree by reference so that "invalid tree" can replace the handle itself, not
    // just edit what it points to. shownName is the name expected in a preset's notice; the
    // host-state notice does not use it.
    struct Case { const char* what; std::function<void (juce::ValueTree&)> damage; juce::String name; const char* shownName; };
    const std::vector<Case> cases {
        { "no App_State", [] (juce::ValueTree& s) { s.removeChild (s.getChildWithName ("App_State"), nullptr); }, "Default", "Default" },
        { "invalid tree", [] (juce::ValueTree& s) { s = juce::ValueTree(); }, "Default", "Default" },
        { "path in the name", [] (juce::ValueTree&) {}, "../../Elsewhere", "../../Elsewhere" },
        { "path in the stored sub-preset name", [] (juce::ValueTree& s)
          {
              // The bad name sits inside the state while the preset's own name is fine, so the
              // notice shows "Fine" and not the stored text.
              s.getChildWithName ("App_State").getChildWithName ("Node_Properties").getChild (0)
                  .setProperty ("SubPresetName", "..\\up", nullptr);
          }, "Fine", "Fine" },
    };

    // A preset's notice names the file and offers to show it; the host's saved state is no file, and
    // its notice says so and offers nothing to open.
    for (const auto isHostState : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (isHostState ? ", host state" : ", preset"));
            onMessageThread ([&]
            {
                auto state = env->makeState();
                // Damaged before the live value is set to 6, so that 6 remains only if the refused
                // state was not applied.
                c.damage (state);
                env->node->getPropertyTree().setProperty ("PhaserMode", 6, nullptr);
                env->log.clear();

                env->actions().setCurrentPresetData (state, isHostState, {}, c.name, "", "");

                EXPECT_TRUE (env->presetEvents().empty());   // no message, no fade
                EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 6);
                EXPECT_FALSE (env->info().loaded);
                const auto issues = env->issueTexts();
                ASSERT_EQ (issues.size(), 1u);
                if (isHostState)
                    EXPECT_EQ (issues[0], "Unable to restore the saved state | The state this project saved for Tovren is either"
                                          " corrupted or in an unknown format.");
                else
                    EXPECT_EQ (issues[0], "Error loading preset | \"" + std::string (c.shownName) + "\" is either corrupted or unknown file format.");
                // Takes the notice away so that the next of the eight runs (two kinds of state,
                // four cases) again finds exactly one.
                env->issues->popActionableIssue (env->issues->getAllIssues().front());
            });
        }
}

TEST_F (QVXPresetActionsTest, LoadsAPresetFileAsAPresetWithItsNameAndUid)
{
    const auto folder = QVXFolderManager::getPresetsFolder().getChildFile ("Factory");
    juce::String stateText;
    onMessageThread ([&] { stateText = env->makeState().toXmlString(); });
    // Turns the opening tag into <META UUID="abc-123" ...> and the closing one, if there is one,
    // into </META>. The file thus differs from a saved state in the case of the tag as well as in
    // the added UUID, and both must be accepted.
    const auto withUid = writeFile (folder.getChildFile ("Warm Pad.xml"),
                                    stateText.replace ("<Meta ", "<META UUID=\"abc-123\" ").replace ("</Meta>", "</META>"));
    // Parsed anew from the text, so removing Meta here does not affect the other file.
    auto noMetaState = juce::ValueTree::fromXml (stateText);
    noMetaState.removeChild (noMetaState.getChildWithName ("Meta"), nullptr);
    const auto withoutMeta = writeFile (folder.getChildFile ("Bare.xml"), noMetaState.toXmlString());

    onMessageThread ([&]
    {
        env->node->getPropertyTree().setProperty ("PhaserMode", 6, nullptr);
        env->log.clear();
        env->actions().loadDiskBasedPresetFile (withUid, "Pack A");

        EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 0);
        EXPECT_EQ (env->info().file, withUid);
        // The name comes from the file name without its extension: "Warm Pad.xml" gives "Warm
        // Pad".
        EXPECT_EQ (env->info().name, "Warm Pad");
        EXPECT_EQ (env->info().uid, "abc-123");
        EXPECT_EQ (env->info().pack, "Pack A");
        EXPECT_EQ (env->info().version, "1.3.0");
        const auto events = env->presetEvents();
        // A host state logs "set parameters host" at this step; a file has to take the preset
        // route instead.
        EXPECT_NE (std::find (events.begin(), events.end(), "set parameters preset"), events.end());
        // Guards end() - 3 below, which would point before the beginning of a shorter list.
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (QVXEventLog (events.end() - 3, events.end()),
                   (QVXEventLog { "post PRESET_LOAD_FINISHED false", "analytics 5", "fade in" }));

        // Loaded over the first preset on purpose: without Meta the uid must become empty, not
        // stay "abc-123".
        env->actions().loadDiskBasedPresetFile (withoutMeta, "Pack B");
        EXPECT_EQ (env->info().name, "Bare");
        EXPECT_EQ (env->info().uid, "");
    });
    // Notices of a file load arrive later on the message thread. Without the flush the list could
    // be empty merely because a notice was still waiting.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    onMessageThread ([&] { EXPECT_TRUE (env->issueTexts().empty()); });
}

// A file that is not there, or is a folder, gives the "Unable to locate" notice; one that exists
// but does not hold a usable preset gives "Error loading preset". Neither may touch the live
// state.
TEST_F (QVXPresetActionsTest, MissingAndDamagedPresetFilesAreRefusedWithALaterNotice)
{
    const auto folder = QVXFolderManager::getPresetsFolder().getChildFile ("User");
    struct Case { const char* what; juce::File file; const char* notice; };
    // The files are written while this table is built, before the first load. For "a folder",
    // writing Dir/x.xml creates the folder, and getParentDirectory then yields Dir itself.
    const std::vector<Case> cases {
        { "missing", folder.getChildFile ("gone.xml"), "Unable to locate preset file | \"gone.xml\"" },
        { "no path", juce::File(), "Unable to locate preset file | \"\"" },
        { "a folder", writeFile (folder.getChildFile ("Dir/x.xml"), "<x/>").getParentDirectory(), "Unable to locate preset file | \"Dir\"" },
        { "not XML", writeFile (folder.getChildFile ("text.xml"), "just text"),
          "Error loading preset | \"text.xml\" is either corrupted or unknown file format." },
        { "truncated", writeFile (folder.getChildFile ("cut.xml"), "<Tovren><Meta VERSION=\"1.3.0\"/><App_State><Parameters>"),
          "Error loading preset | \"cut.xml\" is either corrupted or unknown file format." },
        { "wrong root", writeFile (folder.getChildFile ("sub.xml"), "<QVXTovrenNode><Meta/><Node_Properties/><Parameters/></QVXTovrenNode>"),
          "Error loading preset | \"sub.xml\" is either corrupted or unknown file format." },
        { "invalid UTF-8 at the end", [&]
          {
              const auto file = folder.getChildFile ("bytes.xml");
              // Nine bytes: the eight of the tag and 0xF4, which in UTF-8 opens a four-byte
              // sequence. The three bytes that should follow are missing, so the text ends inside
              // a character.
              file.replaceWithData ("<Tovren>\xf4", 9);
              return file;
          }(),
          "Error loading preset | \"bytes.xml\" is either corrupted or unknown file format." },
        { "stored name with a path", writeFile (folder.getChildFile ("a..b.xml"), "<Tovren><Meta/><App_State/></Tovren>"),
          "Error loading preset | \"a..b.xml\" is either corrupted or unknown file format." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        onMessageThread ([&]
        {
            env->node->getPropertyTree().setProperty ("PhaserMode", 6, nullptr);
            env->log.clear();
            env->actions().loadDiskBasedPresetFile (c.file, "Pack");
        });
        // Loading and checking are separate calls with the flush between them: a check made in the
        // same call as the load would run before the later notice could arrive.
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        onMessageThread ([&]
        {
            EXPECT_TRUE (env->presetEvents().empty());
            EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), 6);
            EXPECT_FALSE (env->info().loaded);
            const auto issues = env->issueTexts();
            ASSERT_EQ (issues.size(), 1u);
            EXPECT_EQ (issues[0], c.notice);
            // Removed here so that the following case can again expect a single issue.
            env->issues->popActionableIssue (env->issues->getAllIssues().front());
        });
    }
}

// Builds the notice directly, without a failed load, and runs the actions of both buttons. The
// folder in the path does not exist, so the "Yes" action has nothing to open.
TEST_F (QVXPresetActionsTest, TheErrorNoticeOffersToRevealTheFile)
{
    onMessageThread ([&]
    {
        const auto notice = QVXPresetActions::makePresetErrorNotice (&env->services, "x.xml", juce::File ("/nowhere/x.xml"));
        EXPECT_EQ (notice->getPromptToUser(), "Would you like to reveal the file?");
        const auto buttons = notice->getButtonDescriptions();
        ASSERT_EQ (buttons.size(), 2u);
        EXPECT_EQ (buttons[0].label, "Yes");
        EXPECT_EQ (buttons[1].label, "No");
        EXPECT_TRUE (notice->getPanelIconData() == QVXIssues::getUrgentIconData());
        // Both answers close the notice; revealing a file whose folder is gone starts nothing.
        EXPECT_TRUE (buttons[0].action());
        EXPECT_TRUE (buttons[1].action());
    });
}

TEST_F (QVXPresetActionsTest, LocksHoldForPresetsAndSubPresetsButNotForTheHostState)
{
    juce::String firstParameterType;   // the sub-preset name of the node's first parameter
    // Read from the live parameter tree of node 3, so the file below names its parameter element
    // the way the node does.
    onMessageThread ([&] { firstParameterType = env->parameterManager->getParameterSubPresetValueTree (3).getChild (0).getType().toString(); });
    // Holds mode 5, 9 notches and a mapped value far below any usual range, so without a lock the
    // first parameter would not stay at its highest.
    const auto subPreset = writeFile (QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("s.xml"),
                                      "<QVXTovrenNode><Meta/><Node_Properties PhaserMode=\"5\" Notches=\"9\"/><Parameters><"
                                      + firstParameterType + " mapped_value=\"-1.0e9\"/></Parameters></QVXTovrenNode>");

    struct Case { const char* what; int expectedMode; int expectedParameterValue; };
    // Locked values stay at the live 1 and 1 for a preset and a sub-preset, while the host state
    // brings back the stored 5 and 0.
    const std::vector<Case> cases { { "preset", 1, 1 }, { "sub-preset", 1, 1 }, { "host state", 5, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        onMessageThread ([&]
        {
            // Stored: mode 5, 9 notches, the first parameter at its lowest. Live and locked: mode 1, the
            // parameter at its highest.
            env->node->getPropertyTree().setProperty ("PhaserMode", 5, nullptr);
            env->node->getPropertyTree().setProperty ("Notches", 9, nullptr);
            env->parameter (0).setValue (0.0f);
            // Has to come before the live values are set below, or the state would hold the same
            // values as the live one and the locks would decide nothing.
            const auto state = env->makeState();

            env->node->getPropertyTree().setProperty ("PhaserMode", 1, nullptr);
            env->node->getPropertyTree().setProperty ("Notches", 4, nullptr);
            env->parameter (0).setValue (1.0f);
            // The two locks are kept differently: a property lock in a child tree for node 3,
            // under the property's name, and a parameter lock as a property of the session tree
            // itself, under a key made from the parameter's ID.
            env->sessionInfo->tree.getOrCreateChildWithName (QVXSessionInfo::getLockedPropertiesType (3), nullptr)
                .setProperty ("PhaserMode", true, nullptr);
            env->sessionInfo->tree.setProperty (QVXSessionInfo::getParameterLockKey (env->parameter (0).getParameterID()), true, nullptr);

            // Preset and host state load the very same tree; only the second argument differs, so
            // it alone decides whether the locks count.
            if (juce::String (c.what) == "preset")
                env->actions().setCurrentPresetData (state, false, {}, "P", "", "");
            else if (juce::String (c.what) == "host state")
                env->actions().setCurrentPresetData (state, true, {}, "P", "", "");
            else
                env->subPresets().loadSubPreset (subPreset, env->subPresets().getStandardSubPresetLoadFunction (3), "S", true);

            EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["PhaserMode"]), c.expectedMode);
            // Going from the live 4 to the stored 9 also proves that the load took place, so a
            // PhaserMode still at 1 is due to its lock and not to a load that did nothing.
            EXPECT_EQ (static_cast<int> (env->node->getPropertyTree()["Notches"]), 9);   // not locked: always taken
            EXPECT_FLOAT_EQ (env->parameter (0).getValue(), static_cast<float> (c.expectedParameterValue));
        });
    }
}
