#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** The installer the user went on to install is no longer in Updates/<version>/ (removed since it was
    downloaded): says so and offers the download again. "Download" starts the installer download as
    the download notice does; "Dismiss" closes the notice. Forced: unskippable, Download only. */
class InstallerMissing : public IssueBase
{
public:
    InstallerMissing (QVXProcessorInterface* processorInterface, const juce::String& version, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Download missing"; }
    juce::String getSubMessageToUser() const override;
    juce::String getPromptToUser() const override { return "Download it again?"; }
    IconData getPanelIconData() const override;
    bool isUnskippable() const override { return forced; }

    bool isForced() const noexcept { return forced; }

private:
    const juce::String version;
    const bool forced;
};
} // namespace QVXIssues
