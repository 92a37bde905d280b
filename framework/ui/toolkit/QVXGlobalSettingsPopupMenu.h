#pragma once

#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenuBase.h"

#include <memory>

/** The settings menu of the preset bar: initialise preset, user presets, manual, support and logging,
    internal tempo scaling, playback behaviour, window size, frame rate, OpenGL and the developer
    entries. The builders either add their entry to the menu or return it for the caller to place;
    addStandardEntries builds the whole layout. Message thread. */
class QVXGlobalSettingsPopupMenu : public QVXGlobalSettingsPopupMenuBase
{
public:
    /** Option bits of the preset bar. */
    enum OptionBits
    {
        playbackBehaviourOption = 0x1,
        globalBPMScalarOption = 0x100
    };

    explicit QVXGlobalSettingsPopupMenu (QVXProcessorInterface* processorInterface);
    ~QVXGlobalSettingsPopupMenu() override;

    /** The whole menu in the preset bar's order. Which entries exist is decided here, once: the option
        bits, developer mode, the wrapper type and whether productVersion begins with "0". */
    void addStandardEntries (int optionBits, const juce::String& groupName, int nodeId, const juce::String& productVersion);

    void addInitializeSubPresetItem (const juce::String& groupName, int nodeId);
    juce::PopupMenu::Item _createShowUserPresetsItem (bool unused, const juce::String& groupName);
    juce::PopupMenu::Item _createViewManualItem();
    juce::PopupMenu::Item _createContactSupportItem();
    juce::PopupMenu::Item _createViewLogsItem();
    juce::PopupMenu::Item _createLogCrashReportsItem();
    juce::PopupMenu _createLogSettingsSubMenu();
    void addGlobalBPMScalarMenu();
    void addPlaybackResettingMenu();
    juce::PopupMenu::Item _createResizeUiItem (int index);
    juce::PopupMenu::Item _createFrameRateItem (int index);
    void addEnableOpenGLItem();
    void addDevStandaloneTestSampleItem();
    void addDevTakeScreenshotItem();
    void addDevResaveAllSubPresetsItem (const juce::String& groupName, int nodeId);

    /** "Initialize preset": loads the group's user "DEFAULT.xml" into the node between a fade-out and
        a fade-in and posts "SUB_PRESET_LOAD_FINISHED". Missing (or a folder): the notice "Default
        Preset Not Found" and no fade. Not well-formed: nothing loaded, the preset-loading error
        notice, and the output fades back in. */
    void initializeSubPreset (const juce::String& groupName, int nodeId);

    /** The resave of every shipped sub-preset of the group into outputRoot / ("Resaved SubPresets - "
        + groupName); writes nothing outside that folder. Then reveals the folder. */
    void resaveAllSubPresets (const juce::String& groupName, int nodeId, const juce::File& outputRoot);

    /** The folder the test-sample chooser opens at: the "audio" folder of the nearest ancestor of
        start named "quorvel_core", else the user's documents folder. */
    static juce::File getTestSampleStartFolder (const juce::File& start);
    /** Stores a chosen test sample; an empty file (nothing chosen) changes nothing. */
    void applyChosenTestSample (const juce::File& file);

    /** The manual page: the maker's site root, then "tovren" and "-manual". */
    static juce::URL getManualUrl();

private:
    bool _isStandalone() const;

    std::unique_ptr<juce::FileChooser> testSampleChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXGlobalSettingsPopupMenu)
};
