#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** The installer download the user started failed, for any update: "Retry" starts the download
    again, "Dismiss" closes the notice. For a forced update it takes the place of the "Download In
    Progress" card, which has no buttons, so the user is never left with a card that cannot be
    dismissed; the "Download" click already removed the offer of an update that is not forced, so
    without this notice that failure would show nothing at all. */
class InstallerDownloadFailed : public IssueBase
{
public:
    InstallerDownloadFailed (QVXProcessorInterface* processorInterface, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Download failed"; }
    juce::String getSubMessageToUser() const override { return "The new version could not be downloaded."; }

    bool isForced() const noexcept { return forced; }

    /** Any thread (the download job's). Removes every queued "Download In Progress" card and queues
        one of these notices, shown at once: forced when a card was queued (the download of a forced
        update), otherwise not. */
    static void replaceDownloadCards (QVXProcessorInterface* processorInterface);

private:
    const bool forced;
};
} // namespace QVXIssues
