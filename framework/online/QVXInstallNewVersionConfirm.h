#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** Warns that the host must be quit before installing. "Continue" leaves an "Update In Progress"
    card and hands the installer to the system: on macOS the package is opened; elsewhere its folder
    is shown in the file manager, so nothing downloaded is ever run by the plug-in itself. "Cancel"
    brings back a skippable install notice. */
class InstallNewVersionConfirm : public IssueBase
{
public:
    InstallNewVersionConfirm (QVXProcessorInterface* processorInterface, const juce::File& installer,
                              const juce::String& version, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "DAW Restart Required"; }
    juce::String getSubMessageToUser() const override { return "Please quit your DAW once installation begins."; }

    const juce::File& getInstallerFile() const noexcept { return installer; }
    const juce::String& getVersion() const noexcept { return version; }
    bool isForced() const noexcept { return forced; }

    /** Message thread. Hands the installer to the system when it is a file inside "Updates"; false
        when it is not, or the system refused. */
    static bool openInstaller (const juce::File& installer);

private:
    const juce::File installer;
    const juce::String version;
    const bool forced;
};
} // namespace QVXIssues
