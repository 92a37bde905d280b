#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** The installer download of a forced update failed. Replaces the "Download In Progress" card, which
    has no buttons, so the user is never left with a card that cannot be dismissed: "Retry" starts the
    download again, "Dismiss" closes the notice. */
class InstallerDownloadFailed : public IssueBase
{
public:
    InstallerDownloadFailed (QVXProcessorInterface* processorInterface, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Download failed"; }
    juce::String getSubMessageToUser() const override { return "The new version could not be downloaded."; }

    bool isForced() const noexcept { return forced; }

    /** Any thread (the download job's). Replaces every queued "Download In Progress" card with one
        of these notices, shown at once; nothing when no card is queued. */
    static void replaceDownloadCards (QVXProcessorInterface* processorInterface);

private:
    const bool forced;
};
} // namespace QVXIssues
