#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** Offers a newer version whose installer is in Updates/<version>/. "Install" asks for confirmation
    first (InstallNewVersionConfirm); "Ignore" records the version as skipped. Forced: unskippable,
    Install only, and its construction removes every queued "Download In Progress" card. Where the
    system cannot run the package (QVXPlatform::canRunDownloadedInstaller), nothing speaks of
    installing: the text says the version has been downloaded and the button is "Show Package". */
class InstallNewVersion : public IssueBase
{
public:
    InstallNewVersion (QVXProcessorInterface* processorInterface, const juce::File& installer,
                       const juce::String& version, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override;
    juce::String getSubMessageToUser() const override;
    IconData getPanelIconData() const override;
    bool isUnskippable() const override { return forced; }
    bool shouldShowOnEditorConstruction() const override;
    bool hasChangelog() const override { return true; }

    const juce::File& getInstallerFile() const noexcept { return installer; }
    const juce::String& getVersion() const noexcept { return version; }
    bool isForced() const noexcept { return forced; }

private:
    const juce::File installer;
    const juce::String version;
    const bool forced;
};
} // namespace QVXIssues
