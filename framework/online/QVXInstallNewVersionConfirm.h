#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** Asks before the installer is handed to the system. Where the system runs the package
    (QVXPlatform::canRunDownloadedInstaller, macOS) it warns that the host must be quit and
    "Continue" opens the package; elsewhere it says the package cannot run here and "Continue" shows
    it in its folder, so nothing downloaded is ever run by the plug-in itself. Either way "Continue"
    leaves a ForcedVersionInstallerPopup saying what happened, or, when the installer is no longer
    there, an InstallerMissing notice offering the download again. "Cancel" brings back a skippable
    install notice. */
class InstallNewVersionConfirm : public IssueBase
{
public:
    InstallNewVersionConfirm (QVXProcessorInterface* processorInterface, const juce::File& installer,
                              const juce::String& version, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override;
    juce::String getSubMessageToUser() const override;

    const juce::File& getInstallerFile() const noexcept { return installer; }
    const juce::String& getVersion() const noexcept { return version; }
    bool isForced() const noexcept { return forced; }

    /** Any thread. Whether the file is there and inside "Updates": the only files handed over. */
    static bool isDownloadedInstaller (const juce::File& installer);

    /** Message thread. Hands the installer to the system when it is a file inside "Updates"; false
        when it is not, or the system refused. */
    static bool openInstaller (const juce::File& installer);

private:
    const juce::File installer;
    const juce::String version;
    const bool forced;
};
} // namespace QVXIssues
