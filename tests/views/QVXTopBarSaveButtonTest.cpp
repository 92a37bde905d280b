#include "framework/ui/views/QVXTopBarSaveButton.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXPresetsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace
{
/** A save button of the test node (id 3) in the group "Tovren", as the preset bar sets it up, on the
    presets test environment (real sub-preset actions and notice queue, recording bus and analytics).
    The dialog is replaced by the file each test chooses. */
class QVXTopBarSaveButtonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        env = QVXPresetsTestEnvironment::make();
        root = QVXFolderManager::getSubPresetsRootFolder();
        onMessageThread ([this]
        {
            button = std::make_unique<QVXTopBarSaveButton> (&env->services);
            button->setSubPresetMode (true);
            button->setNodeId (3);
            button->setSubPresetGroupName ("Tovren");
            button->chooseFileForTesting = [this] (const juce::File& startFolder)
            {
                dialogFolders.add (startFolder);
                return chosenFile;
            };
            env->log.clear();
        });
    }

    void TearDown() override
    {
        onMessageThread ([this] { button.reset(); });
        QVXPresetsTestEnvironment::destroy (env);
    }

    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    /** Presses the button with the dialog answering file (an empty file is a cancel). */
    void pressAndChoose (const juce::File& file)
    {
        chosenFile = file;
        onMessageThread ([this] { button->mouseDown (QVXButtonTestHelpers::press (*button)); });
    }

    juce::String nodeSubPresetName()
    {
        juce::String name;
        onMessageThread ([&] { name = env->node->getPropertyTree().getProperty ("SubPresetName").toString(); });
        return name;
    }

    /** The queued notices as QVXIssues::Notification with their button labels and prompt, "Dismiss | "
        for the button's own notices; "other" for any other kind. */
    std::vector<std::string> noticeKinds()
    {
        std::vector<std::string> kinds;
        onMessageThread ([&]
        {
            for (const auto& issue : env->issues->getAllIssues())
            {
                if (dynamic_cast<const QVXIssues::Notification*> (issue.get()) == nullptr)
                {
                    kinds.push_back ("other");
                    continue;
                }
                juce::String labels;
                for (const auto& description : issue->getButtonDescriptions())
                    labels << description.label << " | ";
                kinds.push_back ((labels + issue->getPromptToUser()).toStdString());
            }
        });
        return kinds;
    }

    std::vector<std::string> issueTexts()
    {
        std::vector<std::string> texts;
        onMessageThread ([&] { texts = env->issueTexts(); });
        return texts;
    }

    /** What the bus and analytics were given, without the notice queue's own posts. */
    QVXEventLog postedEvents() const
    {
        QVXEventLog posted;
        for (const auto& event : env->presetEvents())
            if (event.rfind ("post ", 0) == 0 || event.rfind ("analytics ", 0) == 0)
                posted.push_back (event);
        return posted;
    }

    static const QVXEventLog& savedEvents()
    {
        static const QVXEventLog events { "post SUB_PRESET_SAVED Tovren", "analytics 6" };
        return events;
    }

    std::unique_ptr<QVXPresetsTestEnvironment> env;
    std::unique_ptr<QVXTopBarSaveButton> button;
    juce::File root, chosenFile;
    juce::Array<juce::File> dialogFolders;
};

juce::File makeFolder (const juce::File& folder)
{
    EXPECT_TRUE (folder.createDirectory().wasOk());
    return folder;
}

const char* const locationNotice = "Invalid preset location | Please select a valid location such as the \"User\" folder.";
const char* const emptyNameNotice = "Empty preset name | Enter a name for your preset, and try again.";
} // namespace

TEST_F (QVXTopBarSaveButtonTest, ReportsOnlyTheFirstFailingCheckAndWritesNothing)
{
    struct Case
    {
        const char* path;     // below the sub-presets root; "../" leaves it
        std::string notice;   // empty: the save succeeds
    };

    makeFolder (root.getChildFile ("Tovren/User/Sub"));
    makeFolder (root.getChildFile ("Other/Factory"));

    const Case cases[] {
        { "Tovren/User/My:Preset?.xml", "Incompatible preset name | Preset names cannot contain \":?\"" },
        { "Tovren/User/a<<b.xml", "Incompatible preset name | Preset names cannot contain \"<\"" },
        { "Tovren/User/pipe|back\\slash*.xml", "Incompatible preset name | Preset names cannot contain \"\\|*\"" },
        { "Tovren/User/x..y.xml", "Incompatible preset name | Preset names cannot contain \"..\"" },
        { "Tovren/User/ .xml", emptyNameNotice },
        { "Tovren/x.xml", locationNotice },                      // in the group folder itself
        { "Tovren/User/Sub/x.xml", locationNotice },             // two folders below it
        { "Tovren/Bad?Name.xml", locationNotice },               // the wrong place wins over the name
        { "Tovren/User/../../x.xml", locationNotice },           // steps back up to the root
        { "../Elsewhere/Deep/x.xml", locationNotice },           // outside the sub-presets entirely
        { "Tovren/Missing/ .xml", "Incorrect file permissions" },   // the access check before the name
        { "Tovren/User/Fine Name.xml", {} },
        { "Tovren/User/LONG.xml", {} },                         // the longest name the system takes
        { "Other/Factory/In Another Group.xml", {} },             // any group folder passes the location check
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.path);
        const auto file = juce::File (root.getFullPathName() + "/" + juce::String (testCase.path).replace ("LONG", juce::String::repeatedString ("n", 251)));
        onMessageThread ([this] { env->issues->popActionableIssue (env->issues->getActiveIssue()); env->log.clear(); });

        pressAndChoose (file);

        const auto notices = issueTexts();
        if (testCase.notice.empty())
        {
            EXPECT_TRUE (notices.empty());
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_EQ (postedEvents(), savedEvents());
            continue;
        }

        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].substr (0, testCase.notice.size()), testCase.notice);
        EXPECT_EQ (noticeKinds(), std::vector<std::string> { testCase.notice.rfind ("Incorrect", 0) == 0 ? "other" : "Dismiss | " });
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (postedEvents().empty());
    }
}

TEST_F (QVXTopBarSaveButtonTest, ARefusedOrFailedSaveLeavesTheNodesNameAsItWasAndWritesNothing)
{
    struct Case
    {
        juce::String typed;        // the dialog's answer below the sub-presets root
        const char* notice;        // the start of the one notice
        bool writeFails = false;
    };

    const auto letters = juce::String::repeatedString ("n", 252);
    const auto emoji = juce::String::repeatedString (juce::String::charToString (0x1f319), 70);   // 4 bytes each in UTF-8
    const auto tooLong = "Preset name too long | Preset names can be at most 251 characters long, fewer with accents, symbols or emoji.";
    const Case cases[] {
        { "Tovren/User/My:Preset?.xml", "Incompatible preset name | Preset names cannot contain \":?\"" },
        { "Tovren/User/ .xml", emptyNameNotice },
        { "Tovren/User/Pad.", "Incompatible preset name | Preset names cannot contain \"..\"" },   // ".xml" is added
        { "Tovren/Misplaced.xml", locationNotice },
        { "Tovren/User/" + letters, tooLong },   // 256 bytes with ".xml"
        { "Tovren/User/" + emoji + ".xml", tooLong },
        { "Tovren/User/Disk Full.xml", "Unable to save preset | \"Disk Full\" could not be written.", true },
    };

    const auto user = makeFolder (root.getChildFile ("Tovren/User"));

    for (const auto* nameBefore : { "Before", "" })   // "": the node holds no name yet
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE (testing::Message() << "'" << nameBefore << "' then " << testCase.typed.substring (0, 40));
            onMessageThread ([&]
            {
                env->issues->popActionableIssue (env->issues->getActiveIssue());
                env->log.clear();
                auto properties = env->node->getPropertyTree();
                if (*nameBefore != 0)
                    properties.setProperty ("SubPresetName", nameBefore, nullptr);
                else
                    properties.removeProperty ("SubPresetName", nullptr);
                button->writeFileForTesting = nullptr;
                if (testCase.writeFails)
                    button->writeFileForTesting = [] (const juce::File&, const juce::String&) { return false; };
            });

            pressAndChoose (juce::File (root.getFullPathName() + "/" + testCase.typed));

            bool hasName = true;
            onMessageThread ([&] { hasName = env->node->getPropertyTree().hasProperty ("SubPresetName"); });
            EXPECT_EQ (hasName, *nameBefore != 0);
            EXPECT_EQ (nodeSubPresetName(), juce::String (nameBefore));

            const auto notices = issueTexts();
            ASSERT_EQ (notices.size(), 1u);
            EXPECT_EQ (notices[0].substr (0, std::strlen (testCase.notice)), testCase.notice);
            EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
            EXPECT_EQ (root.getChildFile ("Tovren").getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
            EXPECT_TRUE (postedEvents().empty());
        }
}

TEST_F (QVXTopBarSaveButtonTest, WritesTheNodeAsAStampedXmlFileTheGroupLists)
{
    makeFolder (root.getChildFile ("Tovren/User"));
    onMessageThread ([this] { env->node->getPropertyTree().setProperty ("Notches", 9, nullptr); });

    // A Linux dialog may hand back the typed name without the pattern's extension.
    pressAndChoose (root.getChildFile ("Tovren/User/Warm Pad"));

    const auto file = root.getChildFile ("Tovren/User/Warm Pad.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (postedEvents(), savedEvents());
    EXPECT_EQ (dialogFolders, juce::Array<juce::File> { QVXFolderManager::getUserSubPresetsFolder ("Tovren") });
    EXPECT_EQ (nodeSubPresetName(), "Warm Pad");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));   // no byte-order mark before it
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));                         // CR LF line ends only

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto* meta = xml->getChildByName ("Meta");
    ASSERT_NE (meta, nullptr);
    EXPECT_EQ (meta->getStringAttribute ("PRODUCT_ID"), "tovren");
    EXPECT_EQ (meta->getStringAttribute ("VERSION"), "1.3.0");
    EXPECT_EQ (meta->getStringAttribute ("VERSION"), QVXCurrentPresetInfo::getProductVersion());
    const auto* properties = xml->getChildByName ("Node_Properties");
    ASSERT_NE (properties, nullptr);
    EXPECT_EQ (properties->getIntAttribute ("Notches"), 9);
    EXPECT_EQ (properties->getStringAttribute ("SubPresetName"), "Warm Pad");

    juce::Array<juce::File> listed;
    onMessageThread ([&] { listed = env->subPresets()._getMasterFileList ("Tovren"); });
    EXPECT_TRUE (listed.contains (file));
}

TEST_F (QVXTopBarSaveButtonTest, ReplacesAnOldFileOnlyWithACompleteNewOne)
{
    const auto folder = makeFolder (root.getChildFile ("Tovren/User"));
    const auto file = folder.getChildFile ("Keep.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));

    // A write that fails: the old file stays, nothing is posted, the user is told.
    onMessageThread ([this] { button->writeFileForTesting = [] (const juce::File&, const juce::String&) { return false; }; });
    pressAndChoose (file);
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_TRUE (postedEvents().empty());
    const auto notices = issueTexts();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].substr (0, 29), "Unable to save preset | \"Keep");
    EXPECT_EQ (noticeKinds(), std::vector<std::string> { "Dismiss | " });

    // The real writer replaces the file whole and leaves no temporary file beside it.
    onMessageThread ([this] { button->writeFileForTesting = nullptr; env->log.clear(); });
    pressAndChoose (file);
    EXPECT_TRUE (file.loadFileAsString().contains ("<Node_Properties"));
    EXPECT_EQ (postedEvents(), savedEvents());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (QVXTopBarSaveButtonTest, AWriteRefusedForAReasonOtherThanSpaceSaysThatReason)
{
    // A folder (not empty) where the file should go: the system refuses the rename, not for want of room.
    const auto blocked = makeFolder (root.getChildFile ("Tovren/User")).getChildFile ("Blocked.xml");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("kept"));

    pressAndChoose (blocked);

    const auto notices = issueTexts();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0], "Unable to save preset | \"Blocked\" could not be written: "
                               + std::generic_category().message (EISDIR) + ".");
    EXPECT_TRUE (postedEvents().empty());
    EXPECT_EQ (blocked.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (blocked.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (QVXTopBarSaveButtonTest, AsksBeforeReplacingAFileTheDialogDidNotWarnAbout)
{
    const auto file = makeFolder (root.getChildFile ("Tovren/User")).getChildFile ("Twice.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));

    // Typed without ".xml": the dialog saw no file of that name, so the button asks.
    for (const auto* answer : { "Cancel", "Replace" })
    {
        SCOPED_TRACE (answer);
        onMessageThread ([this] { env->issues->popActionableIssue (env->issues->getActiveIssue()); env->log.clear(); });
        pressAndChoose (file.withFileExtension (""));

        EXPECT_EQ (file.loadFileAsString(), "old");
        EXPECT_TRUE (postedEvents().empty());
        ASSERT_EQ (issueTexts(), std::vector<std::string> { "Replace preset? | \"Twice\" already exists." });
        onMessageThread ([answer, this]
        {
            for (const auto& choice : env->issues->getActiveIssue()->getButtonDescriptions())
                if (choice.label == answer)
                    choice.action();
        });
    }

    EXPECT_TRUE (file.loadFileAsString().contains ("<Node_Properties"));
    EXPECT_EQ (postedEvents(), savedEvents());
}

TEST_F (QVXTopBarSaveButtonTest, AGroupsFolderLinkedElsewhereTakesTheSaveAndAPathLinkedIntoOneIsThatFolder)
{
    // The user's folder kept on another disk: a link to a folder outside the support folder.
    const auto support = env->supportFolder.getRoot();
    const auto elsewhere = makeFolder (support.getSiblingFile (support.getFileName() + " elsewhere"));
    struct Remover
    {
        juce::File folder;
        ~Remover() { folder.deleteRecursively(); }
    } remover { elsewhere };
    makeFolder (root.getChildFile ("Tovren"));
    const auto user = root.getChildFile ("Tovren/User");
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), user.getFullPathName().toRawUTF8()), 0);

    pressAndChoose (user.getChildFile ("Kept Elsewhere.xml"));
    EXPECT_TRUE (issueTexts().empty());
    EXPECT_TRUE (elsewhere.getChildFile ("Kept Elsewhere.xml").existsAsFile());
    EXPECT_EQ (postedEvents(), savedEvents());
    juce::Array<juce::File> listed;
    onMessageThread ([&] { listed = env->subPresets()._getMasterFileList ("Tovren"); });
    EXPECT_TRUE (listed.contains (user.getChildFile ("Kept Elsewhere.xml")));

    // Through the link the place is still judged by the path: a folder below the linked one is two
    // folders below the group's, as without a link.
    makeFolder (elsewhere.getChildFile ("Deeper"));
    onMessageThread ([this] { env->log.clear(); });
    pressAndChoose (user.getChildFile ("Deeper/Too Deep.xml"));
    EXPECT_EQ (issueTexts(), std::vector<std::string> { locationNotice });
    EXPECT_FALSE (elsewhere.getChildFile ("Deeper/Too Deep.xml").exists());

    // A path from outside that leads into a group's folder through a link is that folder.
    const auto factory = makeFolder (root.getChildFile ("Tovren/Factory"));
    const auto alias = support.getChildFile ("Alias");
    ASSERT_EQ (::symlink (factory.getFullPathName().toRawUTF8(), alias.getFullPathName().toRawUTF8()), 0);
    onMessageThread ([this] { env->issues->popActionableIssue (env->issues->getActiveIssue()); env->log.clear(); });

    pressAndChoose (alias.getChildFile ("Through Link.xml"));
    EXPECT_TRUE (issueTexts().empty());
    EXPECT_TRUE (factory.getChildFile ("Through Link.xml").existsAsFile());
    EXPECT_EQ (postedEvents(), savedEvents());
}

TEST_F (QVXTopBarSaveButtonTest, CancelledDialogChangesNothing)
{
    const auto nameBefore = nodeSubPresetName();
    pressAndChoose (juce::File());

    EXPECT_EQ (dialogFolders.size(), 1);
    EXPECT_TRUE (env->log.empty());
    EXPECT_TRUE (issueTexts().empty());
    EXPECT_EQ (nodeSubPresetName(), nameBefore);
}

TEST_F (QVXTopBarSaveButtonTest, OutsideSubPresetModeOnlyAsksForTheSaveView)
{
    onMessageThread ([this] { button->setSubPresetMode (false); });
    pressAndChoose (root.getChildFile ("Tovren/User/Never.xml"));

    EXPECT_TRUE (dialogFolders.isEmpty());
    EXPECT_EQ (env->log, (QVXEventLog { "post CLOSE_MOD_MATRIX", "post SHOW_SAVE_PRESET_VIEW" }));
}

namespace
{
/** The first component below parent (itself included) of type T for which accept is true. */
template <typename T>
T* findComponent (juce::Component& parent, const std::function<bool (T&)>& accept)
{
    if (auto* found = dynamic_cast<T*> (&parent); found != nullptr && accept (*found))
        return found;
    for (auto* child : parent.getChildren())
        if (auto* found = findComponent<T> (*child, accept))
            return found;
    return nullptr;
}

/** Presses the button of the open save dialog that carries the text. */
bool pressDialogButton (const juce::String& text)
{
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    if (dialog == nullptr)
        return false;
    auto* button = findComponent<juce::TextButton> (*dialog, [&text] (juce::TextButton& b) { return b.getButtonText() == text; });
    if (button == nullptr)
        return false;
    button->triggerClick();
    return true;
}
} // namespace

TEST_F (QVXTopBarSaveButtonTest, TheRealDialogOpensWithoutAModalLoopInTheUserFolder)
{
    bool canShowJuceDialog = false;
    onMessageThread ([&]
    {
        // An external dialog program (zenity, kdialog) would wait for a person; JUCE's own dialog does not.
        canShowJuceDialog = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty()
                            && ! juce::FileChooser::isPlatformDialogAvailable();
    });
    if (! canShowJuceDialog)
        GTEST_SKIP() << "needs a display (xvfb-run) and no external dialog program";

    const auto user = makeFolder (root.getChildFile ("Tovren/User"));
    onMessageThread ([this] { button->chooseFileForTesting = nullptr; });

    // Typed without the extension, saved with it.
    bool typed = false;
    onMessageThread ([&]
    {
        button->mouseDown (QVXButtonTestHelpers::press (*button));
        if (auto* dialog = juce::Component::getCurrentlyModalComponent())
            if (auto* browser = findComponent<juce::FileBrowserComponent> (*dialog, [] (auto&) { return true; }))
            {
                typed = browser->getRoot() == user;
                browser->setFileName ("Typed Name");
            }
    });
    ASSERT_TRUE (typed);
    bool pressed = false;
    onMessageThread ([&] { pressed = pressDialogButton ("Save"); });
    ASSERT_TRUE (pressed);
    EXPECT_TRUE (qvxWaitUntil ([&] { return user.getChildFile ("Typed Name.xml").existsAsFile(); }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (postedEvents(), savedEvents());

    // Cancelled: nothing more.
    onMessageThread ([&] { env->log.clear(); button->mouseDown (QVXButtonTestHelpers::press (*button)); pressed = pressDialogButton ("Cancel"); });
    ASSERT_TRUE (pressed);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    bool closed = false;
    onMessageThread ([&] { closed = juce::Component::getCurrentlyModalComponent() == nullptr; });
    EXPECT_TRUE (closed);
    EXPECT_TRUE (env->log.empty());
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 1);
}
