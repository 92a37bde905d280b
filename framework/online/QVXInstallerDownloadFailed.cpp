#include "framework/online/QVXInstallerDownloadFailed.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXForcedVersionDownloadNotification.h"

namespace QVXIssues
{
InstallerDownloadFailed::InstallerDownloadFailed (QVXProcessorInterface* processorInterface, bool isForcedUpdate)
    : IssueBase (processorInterface), forced (isForcedUpdate)
{
}

std::vector<IssueBase::ButtonDescription> InstallerDownloadFailed::getButtonDescriptions() const
{
    auto* processorInterface = mProcessorInterface;
    const bool isForcedUpdate = forced;

    return { { "Dismiss", [] { return true; } },
             { "Retry", [processorInterface, isForcedUpdate]
               {
                   DownloadNewVersion::startInstallerDownload (processorInterface, isForcedUpdate);
                   return true;
               } } };
}

void InstallerDownloadFailed::replaceDownloadCards (QVXProcessorInterface* processorInterface)
{
    auto* issues = processorInterface != nullptr ? processorInterface->getActionableIssueManager() : nullptr;
    if (issues == nullptr)
        return;

    bool forced = false;
    for (const auto& queued : issues->getAllIssues())
    {
        if (dynamic_cast<ForcedVersionDownloadNotification*> (queued.get()) != nullptr)
        {
            issues->popActionableIssue (queued);
            forced = true;
        }
    }

    issues->addActionableIssue (std::make_shared<InstallerDownloadFailed> (processorInterface, forced), true, true);
}
} // namespace QVXIssues
