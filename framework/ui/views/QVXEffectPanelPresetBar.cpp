/*
 * Lets the user step through, browse, save and randomize the sub-presets of one panel's node. The
 * arrows and the browser menu both load through _loadSubPreset(), which remembers the file and the
 * name the node holds afterwards; _findShownSubPreset() uses that pair to tell where the next step
 * starts. The visible name is not set by a load itself but by the messages that messageReceived()
 * handles. The panel is used through a plain pointer that must stay valid as long as the bar, and
 * its node id has to be set before the bar is built.
 */
#include "framework/ui/views/QVXEffectPanelPresetBar.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXStringHelpers.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXPresetNames.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/toolkit/QVXCPUMeter.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "framework/ui/views/QVXTopBarNotificationButton.h"
#include "framework/ui/views/QVXTopBarPresetTarget.h"
#include "framework/ui/views/QVXTopBarRandomPresetButton.h"
#include "framework/ui/views/QVXTopBarSaveButton.h"
#include "framework/ui/views/QVXTopBarSettingsButton.h"
#include "framework/ui/views/QVXTopBarTooltipButton.h"

#include <BinaryData.h>

namespace
{
namespace Colors = QVXInterfaceDefines::Colors;

constexpr int buttonSize = 24;
constexpr int separatorHeight = 16;
constexpr int cpuMeterGap = 16;
constexpr int cpuMeterY = 6;
constexpr int cpuMeterWidth = 64;
constexpr int cpuMeterHeight = 16;

/** Styles 5, 6 and 15 take the bar's four state colours: normal, mouse over, on, on and mouse over. */
void setUp (QVXButton& button, QVXButtonStyle style, const void* icon, int iconSize, const juce::String& tooltip)
{
    // A click does not flip the button's on state by itself; it only runs the click action.
    button.setClickingTogglesState (false);
    button.setButtonStyle (style);

    // The colours and the icon are written into the object getStyle() returns, so the style has to
    // be chosen before this point.
    auto& colours = button.getStyle()->colours;
    colours.off = Colors::MONO_300;
    colours.offHover = Colors::MONO_100;
    colours.on = Colors::YELLOW_100;
    colours.onHover = Colors::YELLOW_200;

    if (icon != nullptr)
        button.getStyle()->primaryIcon.setData (icon, static_cast<size_t> (iconSize));

    button.setTooltip (tooltip);
}

/** The save and random buttons act on the panel's node and its sub-preset group. */
void serveSubPresets (QVXTopBarPresetTarget& button, int nodeId, const juce::String& groupName)
{
    button.setSubPresetMode (true);
    button.setNodeId (nodeId);
    button.setSubPresetGroupName (groupName);
}

// Compares only the last part of the path, in any case, so a folder called "user" counts as well.
bool isUserFolder (const juce::File& folder)
{
    return folder.getFileName().equalsIgnoreCase ("User");
}
} // namespace

QVXEffectPanelPresetBar::QVXEffectPanelPresetBar (QVXProcessorInterface* processorInterface, QVXEffectPanelBase* panelToServe,
                                                  QVXFXGlobalOptionsConfig options)
    : QVXComponent (processorInterface), panel (panelToServe)
{
    // The pointer is dereferenced from the next line on and by most methods later, without further
    // null checks.
    jassert (panel != nullptr);

    const auto panelType = panel->getPanelType();
    // The save button, the random button and the settings menu get this id and the group name
    // once, here. A node id given to the panel later would reach the methods that ask the panel
    // again, but not these three.
    const auto nodeId = panel->getNodeId();
    const auto groupName = panel->getSubPresetGroupName();

    saveButton = std::make_unique<QVXTopBarSaveButton> (processorInterface);
    setUp (*saveButton, QVXButtonStyle::FlatSVG, BinaryData::Save_Effect_Topbar_svg, BinaryData::Save_Effect_Topbar_svgSize,
           panelType == 1 ? QVXGlobalTooltips::SaveSubPreset : QVXGlobalTooltips::SavePreset);
    serveSubPresets (*saveButton, nodeId, groupName);
    addAndMakeVisible (*saveButton);

    nameButton = std::make_unique<QVXButton> (processorInterface);
    setUp (*nameButton, QVXButtonStyle::TextOne, nullptr, 0, "Current Preset");
    nameButton->getStyle()->font = QVXInterfaceDefines::Fonts::INTERTEXT_BASE;
    nameButton->setTriggeredOnMouseDown (false);
    // This text is more than a label: the browser menu receives it as the shown name, and
    // _findShownSubPreset() falls back to it when no file matches the stored name.
    nameButton->setButtonText (getCurrentSubPresetName());
    nameButton->onClick = [this] { showBrowserMenu(); };
    addAndMakeVisible (*nameButton);

    randomButton = std::make_unique<QVXTopBarRandomPresetButton> (processorInterface);
    setUp (*randomButton, QVXButtonStyle::FlatSVG, BinaryData::Randomize_Effect_Topbar_svg, BinaryData::Randomize_Effect_Topbar_svgSize,
           panelType == 1 ? QVXGlobalTooltips::RandomSubPreset : QVXGlobalTooltips::RandomPreset);
    serveSubPresets (*randomButton, nodeId, groupName);
    addAndMakeVisible (*randomButton);

    previousButton = std::make_unique<QVXButton> (processorInterface);
    setUp (*previousButton, QVXButtonStyle::FlatSVG, BinaryData::Arrow_Icon_Left_svg, BinaryData::Arrow_Icon_Left_svgSize, "Previous Preset");
    previousButton->setTriggeredOnMouseDown (false);
    previousButton->onClick = [this] { navigateSubPreset (-1); };
    addAndMakeVisible (*previousButton);

    nextButton = std::make_unique<QVXButton> (processorInterface);
    setUp (*nextButton, QVXButtonStyle::FlatSVG, BinaryData::Arrow_Icon_Right_svg, BinaryData::Arrow_Icon_Right_svgSize, "Next Preset");
    nextButton->setTriggeredOnMouseDown (false);
    nextButton->onClick = [this] { navigateSubPreset (1); };
    addAndMakeVisible (*nextButton);

    notificationButton = std::make_unique<QVXTopBarNotificationButton> (processorInterface);
    setUp (*notificationButton, QVXButtonStyle::FlatSVG, BinaryData::Vantor_TopBar_Notification_Bell_svg,
           BinaryData::Vantor_TopBar_Notification_Bell_svgSize, "Notifications");
    addAndMakeVisible (*notificationButton);

    // For other panel types the CPU meter, tooltip button, settings button and settings menu stay
    // null, so code that touches them must test the type or the pointer first.
    if (panelType == 0)
    {
        cpuMeter = std::make_unique<QVXCPUMeter> (processorInterface);
        addAndMakeVisible (*cpuMeter);

        tooltipButton = std::make_unique<QVXTopBarTooltipButton> (processorInterface);
        setUp (*tooltipButton, QVXButtonStyle::FlatSVGAlt, BinaryData::Question_Effect_Topbar_svg,
               BinaryData::Question_Effect_Topbar_svgSize, QVXGlobalTooltips::TooltipMode);
        addAndMakeVisible (*tooltipButton);

        settingsButton = std::make_unique<QVXTopBarSettingsButton> (processorInterface);
        setUp (*settingsButton, QVXButtonStyle::FlatSVG, BinaryData::Vantor_TopBar_Global_Settings_Icon_svg,
               BinaryData::Vantor_TopBar_Global_Settings_Icon_svgSize, "Settings");
        settingsButton->setTriggeredOnMouseDown (false);
        settingsButton->onClick = [this] { showSettingsMenu(); };
        addAndMakeVisible (*settingsButton);

        // Which entries exist is decided once, here; the ticks are re-read at every showing.
        settingsMenu = std::make_unique<QVXGlobalSettingsPopupMenu> (processorInterface);
        settingsMenu->addStandardEntries (options, groupName, nodeId, QVXCurrentPresetInfo::getProductVersion());
    }

    // Without a message manager nothing is subscribed, and the name then stays as the constructor
    // set it.
    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        for (const auto& id : { QVXMessageIDs::PRESET_LOAD_FINISHED, QVXMessageIDs::SUB_PRESET_LOAD_FINISHED, QVXMessageIDs::SUB_PRESET_SAVED })
            listenToMessage (id);
}

// Out of line: the members' types are only declared in the header.
QVXEffectPanelPresetBar::~QVXEffectPanelPresetBar() = default;

//==============================================================================
juce::String QVXEffectPanelPresetBar::getCurrentSubPresetName()
{
    // Recased for display only. The stored name keeps its spelling, and searches for a file
    // compare that one first. Without a node the result comes from an empty string.
    return QVXStringHelpers::toCapitalizedCase (_getStoredSubPresetName(), true, true);
}

// Returns null when the processor, its preset manager or the actions are missing; callers then
// load nothing.
QVXSubPresetActions* QVXEffectPanelPresetBar::_getSubPresetActions() const
{
    auto* presets = mProcessorInterface != nullptr ? mProcessorInterface->getPresetManagerInterface() : nullptr;
    return presets != nullptr ? presets->getSubPresetActions() : nullptr;
}

void QVXEffectPanelPresetBar::navigateSubPreset (int step)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* actions = _getSubPresetActions();
    if (actions == nullptr)
        return;

    const auto groupName = panel->getSubPresetGroupName();
    const auto list = actions->_getMasterFileList (groupName);
    const auto shown = _findShownSubPreset (list);

    // Steps wrap at both ends. With 5 files, +1 from index 4 gives 5 and becomes 0, while -1 from
    // index 0 gives -1 and becomes 4. If no file matches what is shown, either arrow starts at the
    // first file.
    auto target = shown >= 0 ? shown + step : 0;
    if (target >= list.size())
        target = 0;
    if (target < 0)
        target = list.size() - 1;

    // For an empty list the target is 0, and juce::Array's index operator returns a default File
    // instead of reading out of range.
    _loadSubPreset (*actions, list[target]);
}

// Tries three matches from the most to the least exact, and within one try the first hit in list
// order wins. A result of -1 means that none of them found a file.
int QVXEffectPanelPresetBar::_findShownSubPreset (const juce::Array<juce::File>& list)
{
    const auto stored = _getStoredSubPresetName();

    // The file this bar loaded, as long as the node still holds the name that load left: two files of
    // one name in different folders are then told apart.
    if (lastLoadedFile != juce::File() && stored == nameAfterLastLoad)
        if (const auto index = list.indexOf (lastLoadedFile); index >= 0)
            return index;

    // The stored name as it was saved. The shown name is trimmed and recased, so names that differ
    // only in case or in blanks around them, or whose letters recase to others (µ to a Greek capital),
    // would meet another file's name or none.
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).getFileNameWithoutExtension() == stored)
            return i;

    // A name stored otherwise than its file is named (a file renamed by hand): the shown name, both
    // lower-cased.
    const auto shown = nameButton->getButtonText().toLowerCase();
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).getFileNameWithoutExtension().toLowerCase() == shown)
            return i;

    return -1;
}

void QVXEffectPanelPresetBar::_loadSubPreset (QVXSubPresetActions& actions, const juce::File& file)
{
    actions.loadSubPreset (file, actions.getStandardSubPresetLoadFunction (panel->getNodeId()), panel->getSubPresetGroupName(), true);

    // Loads run to the end here; a refused file leaves the node's name as it was, and is still the
    // place the next step starts from.
    lastLoadedFile = file;
    // Read after the load on purpose. Taken before it, this would be the previous name, the
    // comparison in _findShownSubPreset() would fail, and the remembered file would be ignored.
    nameAfterLastLoad = _getStoredSubPresetName();
}

juce::String QVXEffectPanelPresetBar::_getStoredSubPresetName() const
{
    auto* graph = mProcessorInterface != nullptr ? mProcessorInterface->getAudioGraphManagerInterface() : nullptr;
    auto* node = graph != nullptr ? graph->getNodeProcessor (panel->getNodeId()) : nullptr;
    // A node without this property gives an empty string as well, so callers cannot tell that case
    // from a missing node.
    return node != nullptr ? node->getPropertyTree().getProperty (QVXNodeBasePropertyIdentifiers[1]).toString() : juce::String();
}

//==============================================================================
QVXEffectPanelPresetBar::BrowserMenu QVXEffectPanelPresetBar::buildBrowserMenu (QVXSubPresetActions& actions, const juce::String& groupName,
                                                                                const juce::String& shownName)
{
    BrowserMenu result;

    // A group name with a path in it would list another folder's files.
    if (groupName.isEmpty() || ! QVXPresetNames::isSafeName (groupName))
        return result;

    // Ids start at 1 because a popup menu reports 0 when it is dismissed without a choice.
    int nextId = 1;
    const auto addFile = [&] (juce::PopupMenu& menu, const juce::File& file)
    {
        auto item = actions.constructItemForPopupMenu (nextId, file, shownName);
        // The menu hands back only a number, so this map is what leads from the chosen id to the
        // file.
        result.filesById[nextId] = file.getFullPathName();
        ++nextId;
        // Read before the item is moved into the menu. The caller uses it to tick the submenu that
        // holds the file.
        const auto ticked = item.isTicked;
        menu.addItem (std::move (item));
        return ticked;
    };

    // Files lying directly in the group's folder come first in the top level; the search does not
    // descend, as the subfolders get their own submenus below.
    for (const auto& file : QVXFolderManager::getSubPresetsFolder (groupName).findChildFiles (juce::File::findFiles, false, "*.xml"))
        addFile (result.menu, file);

    for (const auto& folder : QVXFolderManager::getSubPresetFolders (groupName))
    {
        juce::PopupMenu folderMenu;
        bool anyTicked = false;
        // addFile() has to stand on the left of the ||. On the right it would be skipped once a
        // file was ticked, and the rest of the folder would be missing from the menu.
        for (const auto& file : QVXFolderManager::getPresetsForFolder (folder))
            anyTicked = addFile (folderMenu, file) || anyTicked;

        // The last argument ticks the submenu's own entry, so the folder of the current sub-preset
        // can be seen without opening it.
        result.menu.addSubMenu (QVXStringHelpers::toCapitalizedCase (folder.getFileNameWithoutExtension(), true, true),
                                std::move (folderMenu), true, nullptr, anyTicked);

        if (isUserFolder (folder))
            result.userFolders.add (folder);
    }

    if (! result.userFolders.isEmpty())
    {
        result.menu.addSeparator();
        // One past the last file's id, so the two kinds of entry cannot collide: three files take
        // 1 to 3 and this entry takes 4.
        result.showUserFolderId = nextId;
        result.menu.addItem (nextId, "Show user folder", true, false);
    }

    return result;
}

void QVXEffectPanelPresetBar::showBrowserMenu()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* actions = _getSubPresetActions();
    if (actions == nullptr)
    {
        // No menu will open, so no callback will release the button from its pressed look; it is
        // done here instead.
        nameButton->setState (juce::Button::buttonNormal);
        return;
    }

    // Shared because this function returns while the menu is still open. The callback holds a copy
    // of the pointer, which keeps the id map alive until the choice is handled.
    auto browserMenu = std::make_shared<BrowserMenu> (buildBrowserMenu (*actions, panel->getSubPresetGroupName(), nameButton->getButtonText()));

    // No modal loop: the choice comes back through the callback, once the menu has closed.
    juce::Component::SafePointer<QVXEffectPanelPresetBar> weakThis (this);
    browserMenu->menu.showMenuAsync (juce::PopupMenu::Options()
                                         .withMinimumWidth (nameButton->getWidth())
                                         .withTargetComponent (nameButton.get()),
                                     [weakThis, browserMenu] (int result)
                                     {
                                         // The bar may be deleted while the menu is open; the safe
                                         // pointer is then null and the choice is dropped.
                                         if (weakThis != nullptr)
                                             weakThis->handleBrowserMenuResult (*browserMenu, result);
                                     });
}

void QVXEffectPanelPresetBar::handleBrowserMenuResult (const BrowserMenu& browserMenu, int result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (result != 0)
    {
        // Tested before the file lookup, since this id has no entry in the map.
        if (result == browserMenu.showUserFolderId)
        {
            for (const auto& folder : browserMenu.userFolders)
                (void) QVXPlatform::revealInFileBrowser (folder);
        }
        else if (auto* actions = _getSubPresetActions())
        {
            const auto found = browserMenu.filesById.find (result);
            // An id without an entry gives an empty path, so the end iterator is not dereferenced.
            _loadSubPreset (*actions, juce::File (found != browserMenu.filesById.end() ? found->second : juce::String()));
        }
    }

    // Runs for every outcome, including a dismissed menu, because the button would otherwise keep
    // the state it had when the menu opened.
    if (nameButton != nullptr)
    {
        nameButton->setState (juce::Button::buttonNormal);
        nameButton->repaint();
    }
}

void QVXEffectPanelPresetBar::showSettingsMenu()
{
    if (settingsMenu != nullptr && settingsButton != nullptr)
        settingsMenu->showMenu (settingsButton.get());
}

//==============================================================================
void QVXEffectPanelPresetBar::resized()
{
    const auto w = getWidth();
    // In a bar 26 high, the height the panel gives it, the buttons start at y = 1.
    const auto y = (getHeight() - buttonSize) / 2;
    const auto panelType = panel->getPanelType();

    const auto place = [y] (juce::Component& child, int x) { child.setBounds (x, y, buttonSize, buttonSize); };

    if (panelType == 0)
    {
        // Left-hand buttons have fixed positions and right-hand ones are measured from the right
        // edge. Neighbours such as save and random are 28 apart, which leaves a gap of 4 for a
        // separator.
        place (*tooltipButton, 174);
        place (*notificationButton, 230);
        place (*saveButton, w - 254);
        place (*randomButton, w - 226);
        place (*settingsButton, w - 198);
        cpuMeter->setBounds (settingsButton->getRight() + cpuMeterGap, cpuMeterY, cpuMeterWidth, cpuMeterHeight);
    }
    else
    {
        // Empty bounds take the button out of sight and out of reach of the mouse. Type 1 then
        // uses its place at 230 for the random button.
        notificationButton->setBounds ({});

        if (panelType == 1)
        {
            place (*randomButton, 230);
            place (*saveButton, w - 254);
        }
    }

    place (*previousButton, 258);
    place (*nextButton, w - 282);
    // The name fills what lies between the arrows, so both must be placed first. At w = 700 it
    // spans 282 to 418, 136 wide; below w = 564 the difference turns negative and is held at 0.
    nameButton->setBounds (previousButton->getRight(), y, juce::jmax (0, nextButton->getX() - previousButton->getRight()), buttonSize);
}

juce::Array<float> QVXEffectPanelPresetBar::getSeparatorPositions() const
{
    // Two pixels is the middle of the gap of 4: with random at w - 226 and save ending at w - 230,
    // the line stands at w - 228. The positions come from the children's bounds, so they are right
    // only after resized().
    const auto before = [] (const juce::Component& c) { return static_cast<float> (c.getX()) - 2.0f; };
    const auto after = [] (const juce::Component& c) { return static_cast<float> (c.getRight()) + 2.0f; };

    switch (panel->getPanelType())
    {
        case 0:
            return { after (*tooltipButton), before (*notificationButton), after (*notificationButton),
                     before (*saveButton), before (*randomButton), before (*settingsButton) };
        case 1:
            return { before (*randomButton), after (*randomButton), before (*saveButton), after (*saveButton) };
        default:
            return {};
    }
}

void QVXEffectPanelPresetBar::paint (juce::Graphics& g)
{
    // With a height of 26 the lines run from y = 5 to y = 21, centred.
    const auto y1 = static_cast<float> (getHeight() - separatorHeight) / 2.0f;
    const auto y2 = static_cast<float> (getHeight()) - y1;

    g.setColour (Colors::MONO_500);
    for (const auto x : getSeparatorPositions())
        g.drawLine (x, y1, x, y2);
}

void QVXEffectPanelPresetBar::messageReceived (const QVXMessage* message)
{
    if (message == nullptr)
        return;

    const auto& id = message->mId;

    // A whole preset gives the node its name from elsewhere than the file this bar loaded.
    if (id == QVXMessageIDs::PRESET_LOAD_FINISHED)
        lastLoadedFile = juce::File();

    // A save of this node's sub-preset makes the written file the loaded one, so the arrows step from
    // it and not from another folder's file of the same name. A save that names no file or another
    // node forgets the file, as the node's name no longer tells where it came from.
    if (id == QVXMessageIDs::SUB_PRESET_SAVED)
    {
        const auto savedPath = message->mValue2.toString();
        // The void test comes first because a void value converts to 0 and would pass for a node
        // with id 0. The path must be absolute because juce::File does not accept a relative one.
        const auto isOwnSave = ! message->mValue3.isVoid() && static_cast<int> (message->mValue3) == panel->getNodeId()
                               && juce::File::isAbsolutePath (savedPath);
        lastLoadedFile = isOwnSave ? juce::File (savedPath) : juce::File();
        // Taken again after the save, so that the remembered file and the node's present name form
        // a matching pair for the next step.
        nameAfterLastLoad = _getStoredSubPresetName();
    }

    if (id == QVXMessageIDs::SUB_PRESET_LOAD_FINISHED || id == QVXMessageIDs::PRESET_LOAD_FINISHED || id == QVXMessageIDs::SUB_PRESET_SAVED)
        _refreshName();
}

void QVXEffectPanelPresetBar::_refreshName()
{
    // The button repaints only when the text changes.
    nameButton->setButtonText (getCurrentSubPresetName());
}
