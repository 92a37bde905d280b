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
    /** systemError: the system's error number of the step on the disk that failed, 0 for a failure
        elsewhere (the service, the network). A cause the user can act on is named: no free space
        (ENOSPC, EDQUOT, EFBIG), a read-only disk (EROFS, naming the installer's folder), a path longer
        than the system allows (ENAMETOOLONG, naming it); any other says only that the download failed. */
    InstallerDownloadFailed (QVXProcessorInterface* processorInterface, bool forced, int systemError = 0,
                             const juce::File& installer = {});

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Download failed"; }
    juce::String getSubMessageToUser() const override { return subMessage; }

    bool isForced() const noexcept { return forced; }

    /** Any thread (the download job's). Removes every queued "Download In Progress" card and queues
        one of these notices for the failure's cause, shown at once: forced when a card was queued (the
        download of a forced update), otherwise not. */
    static void replaceDownloadCards (QVXProcessorInterface* processorInterface, int systemError = 0,
                                      const juce::File& installer = {});

private:
    const bool forced;
    const juce::String subMessage;
};
} // namespace QVXIssues
