#pragma once

#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/views/QVXEffectPanelBase.h"

#include <memory>
#include <unordered_map>

class QVXButton;
class QVXCPUMeter;
class QVXGlobalSettingsPopupMenu;
class QVXSubPresetActions;
class QVXTopBarNotificationButton;
class QVXTopBarRandomPresetButton;
class QVXTopBarSaveButton;
class QVXTopBarSettingsButton;
class QVXTopBarTooltipButton;

/** The strip along the top of an effect panel: the name of the sub-preset loaded in the panel's node
    between a previous and a next arrow (both wrap around the group's list), the browser menu of the
    group's sub-presets behind the name, and the top-bar buttons: save, random, notifications, and on
    a panel of type 0 the tooltip switch, the settings gear with its menu and the CPU meter.
    The panel owns the bar. Message thread. */
class QVXEffectPanelPresetBar : public QVXComponent
{
public:
    /** The browser menu and what its ids stand for: file items 1, 2, 3, ... across the whole menu,
        then "Show user folder" (only when the group has a "User" folder). */
    struct BrowserMenu
    {
        juce::PopupMenu menu;
        std::unordered_map<int, juce::String> filesById;
        /** 0 when there is no "User" folder. */
        int showUserFolderId = 0;
        /** Every folder of the group named "User" (ignoring case). */
        juce::Array<juce::File> userFolders;
    };

    /** Builds every child for the panel's type and the option bits of its settings menu, and shows the
        node's sub-preset name. The panel's node id must be set before. */
    QVXEffectPanelPresetBar (QVXProcessorInterface* processorInterface, QVXEffectPanelBase* panel,
                             QVXFXGlobalOptionsConfig options);
    ~QVXEffectPanelPresetBar() override;

    /** The node's "SubPresetName" in capitalised case; empty without a node. */
    juce::String getCurrentSubPresetName();
    /** Loads the sub-preset step places after the shown one in the group's list, wrapping around; a
        shown name not in the list loads the first entry; an empty list loads nothing. The shown one is
        the file this bar loaded or its save button saved last while the node keeps the name that load
        or save gave it (until a whole preset loads), else the first file named exactly as the node's
        stored name, else the first whose name matches the shown name ignoring case. */
    void navigateSubPreset (int step);

    /** The group's browser menu for the shown name: top-level files of the group's folder, a submenu
        per folder (empty ones too), ticks where the name matches ignoring case, and "Show user folder"
        after a separator when a "User" folder exists. Builds without showing anything. */
    static BrowserMenu buildBrowserMenu (QVXSubPresetActions& actions, const juce::String& groupName,
                                         const juce::String& shownName);
    /** The name button's click: builds the browser menu and shows it at the name button; returns at
        once, the choice arrives in handleBrowserMenuResult. */
    void showBrowserMenu();
    /** Acts on a browser-menu choice: 0 nothing, the "Show user folder" id reveals every "User"
        folder, a file id loads that file. Then resets the name button's state. */
    void handleBrowserMenuResult (const BrowserMenu& browserMenu, int result);
    /** The gear's click: re-reads the settings menu's ticks and shows it at the gear; returns at once. */
    void showSettingsMenu();

    void resized() override;
    void paint (juce::Graphics& g) override;
    /** "SUB_PRESET_LOAD_FINISHED", "PRESET_LOAD_FINISHED" and "SUB_PRESET_SAVED" refresh the name. */
    void messageReceived (const QVXMessage* message) override;

    /** The x positions of the separators paint() draws, for the present layout. */
    juce::Array<float> getSeparatorPositions() const;

    QVXButton& getPreviousButton() noexcept { return *previousButton; }
    QVXButton& getNextButton() noexcept { return *nextButton; }
    QVXButton& getNameButton() noexcept { return *nameButton; }
    QVXTopBarSaveButton& getSaveButton() noexcept { return *saveButton; }
    QVXTopBarRandomPresetButton& getRandomButton() noexcept { return *randomButton; }
    QVXTopBarNotificationButton& getNotificationButton() noexcept { return *notificationButton; }
    /** Null unless the panel is of type 0. */
    QVXTopBarSettingsButton* getSettingsButton() noexcept { return settingsButton.get(); }
    QVXTopBarTooltipButton* getTooltipButton() noexcept { return tooltipButton.get(); }
    QVXGlobalSettingsPopupMenu* getSettingsMenu() noexcept { return settingsMenu.get(); }
    QVXCPUMeter* getCPUMeter() noexcept { return cpuMeter.get(); }

private:
    QVXSubPresetActions* _getSubPresetActions() const;
    /** The node's "SubPresetName" as stored; empty without a node. */
    juce::String _getStoredSubPresetName() const;
    /** The index of the shown sub-preset in the list (see navigateSubPreset), or -1. */
    int _findShownSubPreset (const juce::Array<juce::File>& list);
    /** Loads the file into the panel's node with a fade, and remembers it as the shown one. */
    void _loadSubPreset (QVXSubPresetActions& actions, const juce::File& file);
    void _refreshName();

    QVXEffectPanelBase* panel = nullptr;
    // The file this bar loaded or saved last and the node's stored name right after.
    juce::File lastLoadedFile;
    juce::String nameAfterLastLoad;
    // Destroyed in reverse order: the CPU meter first, the previous button last.
    std::unique_ptr<QVXButton> previousButton;
    std::unique_ptr<QVXButton> nextButton;
    std::unique_ptr<QVXButton> nameButton;
    std::unique_ptr<QVXTopBarSaveButton> saveButton;
    std::unique_ptr<QVXTopBarRandomPresetButton> randomButton;
    std::unique_ptr<QVXTopBarSettingsButton> settingsButton;
    std::unique_ptr<QVXTopBarTooltipButton> tooltipButton;
    std::unique_ptr<QVXGlobalSettingsPopupMenu> settingsMenu;
    std::unique_ptr<QVXTopBarNotificationButton> notificationButton;
    std::unique_ptr<QVXCPUMeter> cpuMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEffectPanelPresetBar)
};
