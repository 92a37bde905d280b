/*
 * Turns a failed installer download into a notice with a cause and a way to retry. The download
 * job calls replaceDownloadCards, which clears the progress cards, works out from them whether the
 * update was forced and queues the notice. The constructor turns the system error into text once,
 * and Retry starts the download again with the same forced flag.
 */
#include "framework/online/QVXInstallerDownloadFailed.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXForcedVersionDownloadNotification.h"

#include <cerrno>

namespace
{
juce::String describeFailure (int systemError, const juce::File& installer)
{
    const juce::String failed ("The new version could not be downloaded");

    // Only causes the user can act on get their own text; 0 and other numbers end in the default.
    // For Updates/2.1.0/setup.pkg, EROFS names the folder Updates/2.1.0, while ENAMETOOLONG names
    // the whole path, whose length is the problem.
    switch (systemError)
    {
        case ENOSPC: case EDQUOT: case EFBIG:   // EFBIG: a file size limit, a full disk as far as this process goes
            return failed + ". Please check the free disk space and try again.";
        case EROFS:
            return failed + ": the disk holding " + installer.getParentDirectory().getFullPathName() + " is mounted read-only.";
        case ENAMETOOLONG:
            return failed + ": the path " + installer.getFullPathName() + " is longer than the system allows.";
        default:
            return failed + ".";
    }
}
} // namespace

namespace QVXIssues
{
InstallerDownloadFailed::InstallerDownloadFailed (QVXProcessorInterface* processorInterface, bool isForcedUpdate,
                                                  int systemError, const juce::File& installer)
    : IssueBase (processorInterface), forced (isForcedUpdate), subMessage (describeFailure (systemError, installer))
{
}

std::vector<IssueBase::ButtonDescription> InstallerDownloadFailed::getButtonDescriptions() const
{
    auto* processorInterface = mProcessorInterface;
    const bool isForcedUpdate = forced;

    // Unlike the install notices, this one can be dismissed even when the update is forced.
    return { { "Dismiss", [] { return true; } },
             { "Retry", [processorInterface, isForcedUpdate]
               {
                   DownloadNewVersion::startInstallerDownload (processorInterface, isForcedUpdate);
                   return true;
               } } };
}

void InstallerDownloadFailed::replaceDownloadCards (QVXProcessorInterface* processorInterface, int systemError,
                                                    const juce::File& installer)
{
    // Without a processor or an issue manager the failure goes unreported and no card is touched.
    auto* issues = processorInterface != nullptr ? processorInterface->getActionableIssueManager() : nullptr;
    if (issues == nullptr)
        return;

    // The caller does not pass the kind of update: a queued progress card is what marks it as
    // forced. The flag is therefore gathered while the cards are removed, before the notice is
    // built.
    bool forced = false;
    for (const auto& queued : issues->getAllIssues())
    {
        if (dynamic_cast<ForcedVersionDownloadNotification*> (queued.get()) != nullptr)
        {
            issues->popActionableIssue (queued);
            forced = true;
        }
    }

    issues->addActionableIssue (std::make_shared<InstallerDownloadFailed> (processorInterface, forced, systemError, installer),
                                true, true);
}
} // namespace QVXIssues
