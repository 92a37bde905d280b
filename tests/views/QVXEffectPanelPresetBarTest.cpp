/*
 * Drives the preset bar of an effect panel as a user would and checks what it loads, shows and
 * opens. A typical test writes preset files to disk, builds a bar on the message thread, sets the
 * name the node holds as loaded, and then clicks, picks a menu result or posts a message. The
 * outcome is read from the node's sub-preset name, the name button's text and the recorded opener
 * calls. The files have to exist before the step or menu that lists them. Small helpers turn menus
 * into text lines and find entries by their text, which keeps most tests free of fixed ids.
 */
#include "framework/ui/views/QVXEffectPanelPresetBar.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/core/QVXStringHelpers.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/toolkit/QVXCPUMeter.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "framework/ui/views/QVXTopBarNotificationButton.h"
#include "framework/ui/views/QVXTopBarRandomPresetButton.h"
#include "framework/ui/views/QVXTopBarSaveButton.h"
#include "framework/ui/views/QVXTopBarSettingsButton.h"
#include "framework/ui/views/QVXTopBarTooltipButton.h"
#include "tests/support/QVXDrawnGlyph.h"
#include "tests/support/QVXGlyphRecorder.h"
#include "tests/views/QVXPresetBarFixture.h"

namespace
{
/** Each entry as "id text" (ticked entries end in " *"), submenus as "text >" (" *" when ticked)
    with their entries indented below, separators as "-". */
void describe (const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
{
    // The iterator walks one level here. Submenus are entered by the recursive call below, which
    // is what lets each level add its own two blanks of indent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const juce::String tick (item.isTicked ? " *" : "");
        if (item.isSeparator)
            out.add (indent + "-");
        else if (item.subMenu != nullptr)
        {
            out.add (indent + item.text + " >" + tick);
            describe (*item.subMenu, out, indent + "  ");
        }
        else
            out.add (indent + juce::String (item.itemID) + " " + item.text + tick);
    }
}

juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    describe (menu, out);
    return out;
}

// One joined string, so a failed comparison prints both menus whole.
juce::String lines (const juce::StringArray& text) { return text.joinIntoString ("\n"); }

// Searches the submenus as well and returns the id of the first entry with this text. Entries with
// id 0 are skipped, and 0 is also the answer when nothing matches, so 0 means not found.
int idOf (QVXGlobalSettingsPopupMenuBase& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu.getMenu(), true); it.next();)
        if (it.getItem().text == text && it.getItem().itemID != 0)
            return it.getItem().itemID;
    return 0;
}

// Returns false both for an unticked entry and for one that is not in the menu, so a false result
// proves something only if the entry is known to exist.
bool isTicked (QVXGlobalSettingsPopupMenuBase& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu.getMenu(), true); it.next();)
        if (it.getItem().text == text && it.getItem().itemID != 0)
            return it.getItem().isTicked;
    return false;
}
} // namespace

class QVXEffectPanelPresetBarTest : public QVXPresetBarFixture
{
protected:
    /** The fixture tree: a loose file in the group folder, three presets in "Factory" and a file
        whose upper-case extension the listings do not match, an empty "User" folder and an empty
        "Pads" folder. Listed for browsing: Alpha, beta, Gamma. */
    static void writeTree()
    {
        writeSubPreset ("Loose.xml");
        writeSubPreset ("Factory/Alpha.xml");
        writeSubPreset ("Factory/beta.xml");
        writeSubPreset ("Factory/Gamma.xml");
        writeSubPreset ("Factory/Upper.XML");
        // The empty folders give the arrows nothing to step to, but the browser menu still lists
        // each of them as a submenu.
        makeFolder ("User");
        makeFolder ("Pads");
    }
};

TEST_F (QVXEffectPanelPresetBarTest, ArrowsStepThroughTheGroupWrappingAroundFromTheShownName)
{
    // One arrow step: the name shown before it, the direction (1 for next, -1 for previous), the
    // name expected afterwards, and whether the disk holds just empty folders.
    struct Case
    {
        const char* shown;
        int step;
        const char* loaded;   // the node's name afterwards; the shown name again when nothing loads
        bool emptyFolders;
    };
    // The list to step through is Alpha, beta, Gamma. From "beta" at index 1 a step of 1 reaches
    // Gamma at index 2, and one more would be index 3, which wraps to Alpha at 0. A name that is
    // not listed gives the first entry in both directions.
    const Case cases[] = {
        { "beta", 1, "Gamma", false },
        { "BETA", -1, "Alpha", false },         // the name matches ignoring case
        { "Gamma", 1, "Alpha", false },         // wraps forwards
        { "alpha", -1, "Gamma", false },        // wraps backwards
        { "Unknown", 1, "Alpha", false },       // not in the list: the first entry
        { "Unknown", -1, "Alpha", false },
        { "Loose", 1, "Alpha", false },         // loose files are not part of the browsing list
        { "Alpha", 1, "Alpha", true },          // only empty folders: nothing loads
        { "Alpha", -1, "Alpha", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.shown << " " << c.step << (c.emptyFolders ? " (empty folders)" : ""));
        // Clears what the case before left on disk, so that each case sees just the tree it asks
        // for.
        QVXFolderManager::getSubPresetsFolder ("Tovren").deleteRecursively();
        if (c.emptyFolders)
        {
            makeFolder ("Factory");
            makeFolder ("User");
        }
        else
        {
            writeTree();
        }

        onMessageThread ([&]
        {
            auto& presetBar = makeBar();
            setLoadedName (c.shown);
            // The counter keeps running across loads, so the case compares it before and after the
            // step.
            const auto fadesBefore = instance.services.numWaitForFadeouts.load();

            presetBar.navigateSubPreset (c.step);

            EXPECT_EQ (node->getSubPresetName(), juce::String (c.loaded));
            // The node keeps the file's own spelling while the button shows a recased form, such
            // as "Beta" for "beta". The expected text therefore goes through the same helper.
            EXPECT_EQ (presetBar.getNameButton().getButtonText(), QVXStringHelpers::toCapitalizedCase (c.loaded, true, true));
            // A step that loads waits for one fade-out, and a step that finds no file must not
            // wait for any.
            EXPECT_EQ (instance.services.numWaitForFadeouts.load() - fadesBefore, c.emptyFolders ? 0 : 1);
        });
    }
}

TEST_F (QVXEffectPanelPresetBarTest, ArrowClicksStepBackwardsAndForwards)
{
    writeTree();
    onMessageThread ([&]
    {
        auto& presetBar = makeBar();
        setLoadedName ("beta");

        // Runs the click handler directly, with no mouse involved. One next and two previous steps
        // go beta, Gamma, beta, Alpha.
        presetBar.getNextButton().onClick();
        EXPECT_EQ (node->getSubPresetName(), "Gamma");
        presetBar.getPreviousButton().onClick();
        presetBar.getPreviousButton().onClick();
        EXPECT_EQ (node->getSubPresetName(), "Alpha");

        // The arrows, the name and the gear act on the release, like any click.
        EXPECT_FALSE (presetBar.getNextButton().getTriggeredOnMouseDown());
        EXPECT_FALSE (presetBar.getPreviousButton().getTriggeredOnMouseDown());
        EXPECT_FALSE (presetBar.getNameButton().getTriggeredOnMouseDown());
        EXPECT_FALSE (presetBar.getSettingsButton()->getTriggeredOnMouseDown());
    });
}

TEST_F (QVXEffectPanelPresetBarTest, ArrowsStepFromTheSubPresetLoadedWhateverItsNameLooksLikeShown)
{
    // Names the shown text cannot tell apart from their neighbours or from the file: blanks around a
    // name, names differing only in case, a letter that recases to another (µ to a Greek capital), and
    // one name in two folders.
    writeSubPreset ("Factory/Alpha.xml");
    writeSubPreset ("Factory/  Warm Pad  .xml");
    writeSubPreset ("Factory/Lead.xml");
    writeSubPreset ("Factory/lead.xml");
    writeSubPreset ("Factory/\u00b5 Lead.xml");
    writeSubPreset ("Factory/Zeta.xml");
    writeSubPreset ("User/Alpha.xml");

    onMessageThread ([&]
    {
        const auto list = presets->getSubPresetActions()->_getMasterFileList ("Tovren");
        // The seven files include "Lead" and "lead", so the file system has to tell case apart;
        // otherwise the two would be one file and the count 6.
        ASSERT_EQ (list.size(), 7);
        ASSERT_EQ (list.getLast().getParentDirectory().getFileName(), "User");
        // Adding the size before the modulo makes small negative indexes wrap: with 7 files, -1
        // becomes 6, and both 7 and -7 become 0. The loops below go no further than 7 either way.
        const auto nameOf = [&list] (int index) { return list[(index + list.size()) % list.size()].getFileNameWithoutExtension(); };

        // As a project reopens, on a new bar: only the node's stored name says what is loaded. The
        // second "Alpha" is named as the first, whose place it takes.
        for (int i = 0; i < list.size() - 1; ++i)
            for (const auto step : { 1, -1 })
            {
                SCOPED_TRACE (testing::Message() << "'" << nameOf (i) << "' " << step);
                // A new bar for each step, so no file remembered from the step before can help it.
                auto& presetBar = makeBar();
                setLoadedName (nameOf (i));
                presetBar.navigateSubPreset (step);
                EXPECT_EQ (node->getSubPresetName(), nameOf (i + step));
            }

        auto& presetBar = makeBar();

        // Pressing next as many times as there are presets visits every one, in the list's order, and
        // comes back to the first; previous goes back the same way.
        for (const auto step : { 1, -1 })
        {
            SCOPED_TRACE (step);
            setLoadedName (nameOf (0));
            juce::StringArray visited;
            // Presses are counted from 1, because press 0 would be the starting preset itself. The
            // seventh press gives index 7 or -7, which is the first file again.
            for (int press = 1; press <= list.size(); ++press)
            {
                (step > 0 ? presetBar.getNextButton() : presetBar.getPreviousButton()).onClick();
                visited.add (node->getSubPresetName());
                // Going backwards, the first press lands on the second "Alpha" at index 6 and the
                // next has to reach index 5. A bar that went by name alone would take it for the
                // first "Alpha" at index 1 and step to index 0.
                EXPECT_EQ (visited[press - 1], nameOf (press * step));
            }
            EXPECT_EQ (visited[list.size() - 1], nameOf (0));
        }

        // The bar steps from the file it loaded or saved last, not from the first of its name: from the
        // second "Alpha", the last file, next wraps around to the first file and then reaches the first
        // "Alpha"; from the first "Alpha" it steps on to the two after it.
        const auto& secondAlpha = list.getLast();
        // Presses next twice and returns both names. This also moves the bar: started on the
        // second "Alpha" it ends on the first, which is where the browser check below begins.
        const auto pressNextTwice = [&]
        {
            juce::StringArray visited;
            for (int press = 0; press < 2; ++press)
            {
                presetBar.getNextButton().onClick();
                visited.add (node->getSubPresetName());
            }
            return visited.joinIntoString ("|");
        };
        // Does what a pick in the open menu would do: builds the menu, finds the id mapped to the
        // file's full path and hands it to the result handler. The path is needed because two
        // files share the name "Alpha".
        const auto chooseInBrowser = [&] (const juce::File& file)
        {
            const auto menu = QVXEffectPanelPresetBar::buildBrowserMenu (presets->actions, "Tovren", presetBar.getNameButton().getButtonText());
            for (const auto& [id, path] : menu.filesById)
                if (path == file.getFullPathName())
                    presetBar.handleBrowserMenuResult (menu, id);
        };
        // The first "Alpha" is at index 1, so two steps give 2 and 3. The second is at index 6, so
        // two steps wrap to 0 and 1. The different names show which file the bar started from.
        const auto fromFirstAlpha = nameOf (2) + "|" + nameOf (3);
        const auto fromSecondAlpha = nameOf (0) + "|" + nameOf (1);

        // Saved into "User" as "Alpha" while another preset was loaded.
        setLoadedName (nameOf (5));
        // Saves over the existing file in "User", after which the node carries that file's name
        // and the bar has to step from that file.
        presetBar.getSaveButton().saveToChosenFile (secondAlpha);
        ASSERT_EQ (node->getSubPresetName(), "Alpha");
        EXPECT_EQ (pressNextTwice(), fromSecondAlpha) << "after a save";

        // Chosen in the browser menu right after the arrows loaded the first "Alpha": only the file
        // tells the two apart.
        ASSERT_EQ (node->getSubPresetName(), nameOf (1));
        chooseInBrowser (secondAlpha);
        ASSERT_EQ (node->getSubPresetName(), "Alpha");
        EXPECT_EQ (pressNextTwice(), fromSecondAlpha) << "after a browser choice";

        // A whole preset naming the sub-preset as the file the bar loaded: only the name is known then.
        chooseInBrowser (secondAlpha);
        // The node is already called "Alpha", so this text changes nothing by itself. It is the
        // message posted next that has to make the bar drop the remembered file and go by name,
        // which finds the first "Alpha".
        node->getPropertyTree().setProperty ("SubPresetName", "Alpha", nullptr);
        instance.bus.postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
        EXPECT_EQ (pressNextTwice(), fromFirstAlpha) << "after a whole preset";
    });
}

TEST_F (QVXEffectPanelPresetBarTest, BrowserMenuListsLooseFilesThenOneSubmenuPerFolderWithIdsAcrossTheMenu)
{
    writeTree();
    makeFolder ("user");   // a second user folder, another case: both are revealed

    onMessageThread ([&]
    {
        auto& actions = presets->actions;

        // "BETA" matches "beta" ignoring case, and the tick appears both on the entry and on the
        // folder that holds it.
        const auto menu = QVXEffectPanelPresetBar::buildBrowserMenu (actions, "Tovren", "BETA");
        // Ids run on through the whole menu: the loose file takes 1, the Factory presets 2 to 4,
        // and the folder command gets the next free one, 5. Submenus use up no id. "User" and
        // "user" are both shown as "User", which is why that line comes twice.
        EXPECT_EQ (lines (describe (menu.menu)), lines ({ "1 Loose",
                                                          "Factory > *",
                                                          "  2 Alpha",
                                                          "  3 Beta *",
                                                          "  4 Gamma",
                                                          "Pads >",
                                                          "User >",
                                                          "User >",
                                                          "-",
                                                          "5 Show user folder" }));
        EXPECT_EQ (menu.showUserFolderId, 5);
        // Four mapped files: the loose one and three from Factory. The folder command has an id
        // but no file, so it is held apart from this map.
        EXPECT_EQ (menu.filesById.size(), 4u);

        // An empty shown name ticks nothing.
        for (const auto& line : describe (QVXEffectPanelPresetBar::buildBrowserMenu (actions, "Tovren", {}).menu))
            EXPECT_FALSE (line.endsWith (" *")) << line;
    });

    // Both spellings have to go, since either one alone would still count as a user folder.
    QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile ("User").deleteRecursively();
    QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile ("user").deleteRecursively();

    onMessageThread ([&]
    {
        // Without a user folder: no separator and no "Show user folder".
        const auto menu = QVXEffectPanelPresetBar::buildBrowserMenu (presets->actions, "Tovren", "gamma");
        EXPECT_EQ (lines (describe (menu.menu)), lines ({ "1 Loose", "Factory > *", "  2 Alpha", "  3 Beta", "  4 Gamma *", "Pads >" }));
        // An id of 0 stands for a menu without the folder command.
        EXPECT_EQ (menu.showUserFolderId, 0);

        // A group name that leaves the sub-preset folders lists nothing.
        EXPECT_EQ (QVXEffectPanelPresetBar::buildBrowserMenu (presets->actions, "../Tovren", {}).menu.getNumItems(), 0);
    });
}

TEST_F (QVXEffectPanelPresetBarTest, BrowserChoiceLoadsTheMappedFileRevealsUserFoldersAndResetsTheNameButton)
{
    writeTree();
    makeFolder ("user");

    onMessageThread ([&]
    {
        auto& presetBar = makeBar();
        setLoadedName ("Alpha");
        // Built once and used for all the cases, so the ids stay fixed: 1 is Loose, 2 to 4 are
        // Alpha, beta and Gamma, and 5 is the folder command.
        const auto menu = QVXEffectPanelPresetBar::buildBrowserMenu (presets->actions, "Tovren", "Alpha");
        auto& name = presetBar.getNameButton();

        struct Case { int id; const char* loaded; int reveals; };
        // The cases run on the same bar and build on each other. The dismissed one still finds
        // "Alpha" from the setup, and the last two expect the "Loose" that the third one loaded.
        const Case cases[] = {
            { 0, "Alpha", 0 },                        // dismissed
            { 4, "Gamma", 0 },
            { 1, "Loose", 0 },                        // a loose file loads as well
            { 99, "Loose", 0 },                       // unmapped: nothing
            { menu.showUserFolderId, "Loose", 2 },    // both user folders, nothing loaded
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.id);
            // Opener calls pile up over the cases, so each case checks how many were added.
            const auto openerBefore = getOpenerCalls().size();
            // Puts the button in the pressed state it has while its menu is open. Each result,
            // including a dismissal and an unknown id, has to bring it back to normal.
            name.setState (juce::Button::buttonDown);

            presetBar.handleBrowserMenuResult (menu, c.id);

            EXPECT_EQ (node->getSubPresetName(), juce::String (c.loaded));
            EXPECT_EQ (name.getButtonText(), juce::String (c.loaded));
            EXPECT_EQ (name.getState(), juce::Button::buttonNormal);
            EXPECT_EQ (getOpenerCalls().size() - openerBefore, c.reveals);
        }

        const auto group = QVXFolderManager::getSubPresetsFolder ("Tovren");
        auto calls = getOpenerCalls();
        // Case-sensitive sorting puts "User" before "user", so the check does not depend on the
        // order in which the two folders were opened.
        calls.sort (false);
        EXPECT_EQ (calls.joinIntoString ("|"), "xdg-open " + group.getChildFile ("User").getFullPathName()
                                                   + "|xdg-open " + group.getChildFile ("user").getFullPathName());
    });
}

TEST_F (QVXEffectPanelPresetBarTest, NameFollowsOnlyTheThreeLoadAndSaveMessages)
{
    onMessageThread ([&]
    {
        auto& presetBar = makeBar();

        struct Case { const char* id; bool refreshes; };
        const Case cases[] = {
            { "SUB_PRESET_LOAD_FINISHED", true },
            { "PRESET_LOAD_FINISHED", true },
            { "SUB_PRESET_SAVED", true },
            { "PRESET_LOAD_STARTED", false },
            { "TOOLTIP_STATE_CHANGED", false },
            { "sub_preset_saved", false },
        };

        // Numbers the names so that each case writes a new one. A refresh then has to change the
        // text, and a missing refresh cannot go unnoticed.
        int n = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.id);
            const auto before = presetBar.getNameButton().getButtonText();
            // Written straight into the node's properties, with no load behind it. The button must
            // not follow until one of the three messages arrives.
            node->getPropertyTree().setProperty ("SubPresetName", "night drive " + juce::String (++n), nullptr);

            // The three arrive over the bus the bar registered on; the others are handed over
            // directly, so only the bar's own filter keeps them out.
            if (c.refreshes)
            {
                instance.bus.postMessage (c.id);
            }
            else
            {
                const QVXMessage message (c.id);
                presetBar.messageReceived (&message);
            }

            // After a refresh the text is the recased new name, "Night Drive 1" for the first
            // case. The last three cases must keep "Night Drive 3" although the node's name has
            // moved on, and the lower-case id shows that ids are matched by exact case.
            EXPECT_EQ (presetBar.getNameButton().getButtonText(), c.refreshes ? "Night Drive " + juce::String (n) : before);
        }
    });
}

TEST_F (QVXEffectPanelPresetBarTest, ANameInAnyScriptIsDrawnWithAGlyphOfItsOwnForEveryCharacter)
{
    onMessageThread ([&]
    {
        auto& presetBar = makeBar();
        const juce::String unassigned = juce::String::charToString (0x0378);   // no face has it

        // The name to draw, and those of its characters that are expected to be drawn by a
        // substitute glyph, in drawing order. An empty second field means that each character has
        // a glyph in some face.
        struct Case { juce::String name; juce::String replaced; };
        const Case cases[] = {
            { juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e J\xc3\xb6rg \xe9\x9f\xb3"), {} },   // Grüße Jörg 音
            { "Pad " + unassigned, unassigned },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name.toStdString());
            setLoadedName (c.name);
            // Both names are already in the form the recasing gives, so the button has to show
            // them unchanged. The glyph checks below rely on that text.
            ASSERT_EQ (presetBar.getNameButton().getButtonText(), c.name);

            juce::String drawn, replaced;
            // Paints the button with its caches left out, so that the text is really drawn and its
            // glyphs can be recorded.
            for (const auto& glyph : QVXGlyphRecorder::paintWithoutCaches (presetBar.getNameButton(), 1.0f))
            {
                // Goes from the drawn glyph back to a character by way of the typeface that was
                // actually used, which may be a fallback and not the button's own font.
                const auto source = QVXDrawnGlyph::of (glyph.font.getTypefacePtr(), glyph.code);
                drawn += source.character;
                if (source.replaced)
                    replaced += source.character;

                // Every glyph is its face's own, and a missing character's stand-in shows.
                EXPECT_FALSE (source.isMissingBox()) << juce::String::toHexString ((int) source.character);
                EXPECT_FALSE (glyph.ink.isEmpty()) << juce::String::toHexString ((int) source.character);
            }

            // Blanks are taken out of the name before comparing, as the expected glyph list has
            // none for them. The order of the remaining characters has to match too.
            EXPECT_EQ (drawn, c.name.removeCharacters (" "));
            EXPECT_EQ (replaced, c.replaced);
        }
    });
}

TEST_F (QVXEffectPanelPresetBarTest, LayoutPlacesTheButtonsAndSeparatorsByPanelType)
{
    onMessageThread ([&]
    {
        // A missing child shows as an impossible rectangle.
        const auto bounds = [] (juce::Component* c) { return c != nullptr ? c->getBounds() : juce::Rectangle<int> (-1, -1, 0, 0); };

        {
            SCOPED_TRACE ("type 0");
            // The square buttons are 24 wide. The name button fills the space between the arrows,
            // from 258 + 24 = 282 to 464. The separators from 228 on stand 2 pixels left of a
            // button, such as 228 before 230 and 490 before 492, and the one at 200 stands 2
            // pixels after the tooltip button ends at 198.
            auto& b = makeBar (0);
            EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 1, 746, 26));
            EXPECT_EQ (bounds (b.getTooltipButton()), juce::Rectangle<int> (174, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getNotificationButton()), juce::Rectangle<int> (230, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getPreviousButton()), juce::Rectangle<int> (258, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getNameButton()), juce::Rectangle<int> (282, 1, 182, 24));
            EXPECT_EQ (bounds (&b.getNextButton()), juce::Rectangle<int> (464, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getSaveButton()), juce::Rectangle<int> (492, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getRandomButton()), juce::Rectangle<int> (520, 1, 24, 24));
            EXPECT_EQ (bounds (b.getSettingsButton()), juce::Rectangle<int> (548, 1, 24, 24));
            EXPECT_EQ (bounds (b.getCPUMeter()), juce::Rectangle<int> (588, 6, 64, 16));
            EXPECT_EQ (b.getSeparatorPositions(), juce::Array<float> ({ 200.0f, 228.0f, 256.0f, 490.0f, 518.0f, 546.0f }));
            EXPECT_NE (b.getSettingsMenu(), nullptr);
        }
        {
            SCOPED_TRACE ("type 1");
            // The random button moves to x 230, where type 0 has the notification button. That
            // button still exists here but gets empty bounds. The tooltip button, gear, menu and
            // CPU meter are not created at all, so their getters return null, and the separators
            // at 200 and 546 go with them.
            auto& b = makeBar (1);
            EXPECT_EQ (bounds (&b.getRandomButton()), juce::Rectangle<int> (230, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getSaveButton()), juce::Rectangle<int> (492, 1, 24, 24));
            EXPECT_EQ (bounds (&b.getNameButton()), juce::Rectangle<int> (282, 1, 182, 24));
            EXPECT_TRUE (b.getNotificationButton().getBounds().isEmpty());
            EXPECT_EQ (b.getSeparatorPositions(), juce::Array<float> ({ 228.0f, 256.0f, 490.0f, 518.0f }));
            EXPECT_EQ (b.getTooltipButton(), nullptr);
            EXPECT_EQ (b.getSettingsButton(), nullptr);
            EXPECT_EQ (b.getSettingsMenu(), nullptr);
            EXPECT_EQ (b.getCPUMeter(), nullptr);
        }
        {
            SCOPED_TRACE ("type 2");
            auto& b = makeBar (2);
            EXPECT_TRUE (b.getSeparatorPositions().isEmpty());
            EXPECT_EQ (b.getSettingsMenu(), nullptr);
        }
        // The fixed parts take 282 pixels on the left and 746 - 464 = 282 on the right, 564 in
        // all. At 746 the name button gets the remaining 182, at 564 it gets 0, and at 500 the sum
        // would be -64, which has to end as a width of 0 and not a negative one.
        for (const int width : { 564, 500 })
        {
            SCOPED_TRACE (width);
            auto& b = makeBar (0, 0x100, width);
            EXPECT_EQ (b.getNameButton().getWidth(), 0);
            EXPECT_EQ (b.getNameButton().getX(), 282);
        }
    });
}

TEST_F (QVXEffectPanelPresetBarTest, ButtonsCarryTheirTooltipsAndTheSaveAndRandomButtonsTheGroup)
{
    onMessageThread ([&]
    {
        for (const int type : { 0, 1 })
        {
            SCOPED_TRACE (type);
            auto& b = makeBar (type);
            // In type 1 the save and random tooltips speak of sub-presets, in type 0 of presets.
            // The arrow and name tooltips are the same in both.
            EXPECT_EQ (b.getSaveButton().getTooltip(), type == 1 ? QVXGlobalTooltips::SaveSubPreset : QVXGlobalTooltips::SavePreset);
            EXPECT_EQ (b.getRandomButton().getTooltip(), type == 1 ? QVXGlobalTooltips::RandomSubPreset : QVXGlobalTooltips::RandomPreset);
            EXPECT_EQ (b.getNameButton().getTooltip(), "Current Preset");
            EXPECT_EQ (b.getPreviousButton().getTooltip(), "Previous Preset");
            EXPECT_EQ (b.getNextButton().getTooltip(), "Next Preset");
            EXPECT_EQ (b.getNotificationButton().getTooltip(), "Notifications");
            // The braced list needs one common pointer type, so the notification button is cast to
            // its base class.
            for (auto* button : { &b.getPreviousButton(), &b.getNextButton(), &b.getNameButton(),
                                  static_cast<QVXButton*> (&b.getNotificationButton()) })
            {
                EXPECT_FALSE (button->getClickingTogglesState());
                EXPECT_EQ (button->getStyle()->colours.off, QVXInterfaceDefines::Colors::MONO_300);
                EXPECT_EQ (button->getStyle()->colours.onHover, QVXInterfaceDefines::Colors::YELLOW_200);
            }
        }

        // Back to type 0, because type 1 has no tooltip button or gear and these getters would
        // return null.
        auto& b = makeBar (0);
        EXPECT_EQ (b.getTooltipButton()->getTooltip(), QVXGlobalTooltips::TooltipMode);
        EXPECT_EQ (b.getSettingsButton()->getTooltip(), "Settings");
    });
}

TEST_F (QVXEffectPanelPresetBarTest, SettingsMenuIsBuiltOnceForTheOptionBitsAndTheGroupAndNode)
{
    onMessageThread ([&]
    {
        // The option bits, the number of registered entries, and the id of "50%", which is the
        // first of the window sizes.
        struct Case { int options; int entries; int firstWindowSizeId; };
        // Compared with no options, 0x100 adds 5 entries (27 to 32) and 0x1 adds 2 (27 to 29);
        // together they add 7 and give 34. The id of "50%" moves by the same amounts, 13 to 18, 15
        // and 20, so the added entries come before the window sizes.
        const Case cases[] = { { 0x100, 32, 18 }, { 0, 27, 13 }, { 0x101, 34, 20 }, { 0x1, 29, 15 } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.options);
            auto& b = makeBar (0, static_cast<QVXFXGlobalOptionsConfig> (c.options));
            EXPECT_EQ (b.getSettingsMenu()->getNumRegisteredItems(), c.entries);
            EXPECT_EQ (idOf (*b.getSettingsMenu(), "50%"), c.firstWindowSizeId);
        }
    });
}

TEST_F (QVXEffectPanelPresetBarTest, SettingsEntriesActOnThePanelsGroupAndNode)
{
    writeTree();
    onMessageThread ([&]
    {
        auto& presetBar = makeBar();
        auto& menu = *presetBar.getSettingsMenu();
        setLoadedName ("Alpha");
        // Has to exist before the entries run, so that the scale change message is counted when it
        // is sent.
        QVXMessageCounter scaleChanges (&instance.services, QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED);
        const auto userFolder = QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile ("User");

        // One menu entry, named by its text, with a step to run before it and the checks to run
        // after it. The checks are functions returning void, as the ASSERT macros need; a failed
        // ASSERT leaves just that function.
        struct Case
        {
            const char* entry;
            std::function<void()> prepare;
            std::function<void()> check;
        };
        // The order matters, since the cases share one bar and one folder tree. "Initialize
        // preset" first runs without a DEFAULT file, and the second case then writes that file and
        // runs the same entry again.
        const Case cases[] = {
            { "Initialize preset", [] {},
              [&]
              {
                  // No DEFAULT file: one notice with its one "Dismiss" button, nothing loaded.
                  const auto queued = instance.issues.getAllIssues();
                  ASSERT_EQ (queued.size(), 1u);
                  EXPECT_EQ (queued.front()->getMessageToUser(), "Default Preset Not Found");
                  const auto buttons = queued.front()->getButtonDescriptions();
                  ASSERT_EQ (buttons.size(), 1u);
                  EXPECT_EQ (buttons.front().label, "Dismiss");
                  EXPECT_EQ (node->getSubPresetName(), "Alpha");
              } },
            { "Initialize preset",
              [] { writeSubPreset ("User/DEFAULT.xml"); },
              [&]
              {
                  EXPECT_EQ (node->getSubPresetName(), "DEFAULT");
                  EXPECT_EQ (presetBar.getNameButton().getButtonText(), "Default");
              } },
            { "Show user presets", [] {},
              [&] { EXPECT_EQ (getOpenerCalls().joinIntoString ("|"), "xdg-open " + userFolder.getFullPathName()); } },
            { "125%", [] {},
              [&]
              {
                  // The percentage is stored as a factor, 125% as 1.25. That value is exact in
                  // binary, so plain equality works.
                  EXPECT_EQ (static_cast<double> (instance.globalInfo.getSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 0.0)), 1.25);
                  EXPECT_EQ (scaleChanges.count, 1);
              } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.entry);
            c.prepare();
            // The id is looked up by text at this point, so the case does not depend on where the
            // entry stands in the menu.
            ASSERT_TRUE (menu.handleMenuResult (idOf (menu, c.entry)));
            c.check();
        }
    });
}

TEST_F (QVXEffectPanelPresetBarTest, GearShowsTheSettingsMenuWithTicksReadAtEachShowing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    onMessageThread ([&]
    {
        auto& presetBar = makeBar();
        auto& menu = *presetBar.getSettingsMenu();
        auto& settings = instance.globalInfo;

        // Set after the bar and its menu were built, so the tick can be right only if the settings
        // are read when the menu is shown.
        settings.setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 1.25);
        presetBar.getSettingsButton()->onClick();
        EXPECT_TRUE (isTicked (menu, "125%"));
        // Returns true only if a menu was open, which also proves that the click showed one. It
        // closes that menu before the next showing.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

        settings.setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 1.5);
        settings.setSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, 2);
        presetBar.getSettingsButton()->onClick();
        // The same entry was found and ticked above, so false here means that the tick is gone and
        // not that the entry is missing.
        EXPECT_FALSE (isTicked (menu, "125%"));
        EXPECT_TRUE (isTicked (menu, "150%"));
        EXPECT_TRUE (isTicked (menu, "High"));
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    });
}

TEST_F (QVXEffectPanelPresetBarTest, NameButtonShowsTheBrowserMenuWithoutWaitingAndResetsWhenDismissed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    writeTree();
    onMessageThread ([&]
    {
        auto& presetBar = makeBar();
        setLoadedName ("beta");
        // The pressed look that a real click would leave behind while the menu is open.
        presetBar.getNameButton().setState (juce::Button::buttonDown);
        presetBar.getNameButton().onClick();   // returns at once: no modal loop
        // True shows that the menu was open at this point, although the click had already
        // returned.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    });

    // The dismissal arrives through the menu's callback.
    ASSERT_TRUE (qvxWaitUntil ([&]
    {
        bool normal = false;
        // The test thread polls and reads the button's state on the message thread. Between polls
        // the message thread is free to deliver the menu's callback, which could not happen if the
        // wait itself ran there.
        QVXTestMessageThread::get().run ([&] { normal = bar().getNameButton().getState() == juce::Button::buttonNormal; });
        return normal;
    }));
    // Dismissing the menu resets the button but must load nothing, so the name set at the start is
    // still there.
    onMessageThread ([&] { EXPECT_EQ (node->getSubPresetName(), "beta"); });
}
