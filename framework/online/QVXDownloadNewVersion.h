#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** Offers a newer version whose installer is not on disk yet. "Download" starts the installer
    download (with a "Download In Progress" card when the update is forced); "Ignore" records the
    version as skipped so the notice no longer pops up when the editor opens. Forced: unskippable,
    Download only. */
class DownloadNewVersion : public IssueBase
{
public:
    DownloadNewVersion (QVXProcessorInterface* processorInterface, const juce::String& version, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override;
    juce::String getSubMessageToUser() const override;
    IconData getPanelIconData() const override;
    bool isUnskippable() const override { return forced; }
    /** True while "LAST_KNOWN_VERSION" is newer than "LAST_IGNORED_VERSION". */
    bool shouldShowOnEditorConstruction() const override;
    bool hasChangelog() const override { return true; }

    const juce::String& getVersion() const noexcept { return version; }
    bool isForced() const noexcept { return forced; }

    /** Message thread. The "Ignore" action shared by the update notices: stores the last known
        version as the ignored one and asks the editor to hide the notice view. */
    static void ignoreLastKnownVersion (QVXProcessorInterface* processorInterface);
    /** Whether an update notice wants to pop up when the editor opens. */
    static bool lastKnownVersionIsNotIgnored (QVXProcessorInterface* processorInterface);
    /** Message thread. Starts a fresh installer download job (queuing the in-progress card first when
        forced). */
    static void startInstallerDownload (QVXProcessorInterface* processorInterface, bool forced);
    /** The "Download" button of the notices that offer the installer: clears the ignored version and
        starts the installer download. */
    static ButtonDescription makeDownloadButton (QVXProcessorInterface* processorInterface, bool forced);

private:
    const juce::String version;
    const bool forced;
};
} // namespace QVXIssues
