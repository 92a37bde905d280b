#include "framework/online/QVXInstallerMissing.h"

#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXDownloadNewVersion.h"

namespace QVXIssues
{
InstallerMissing::InstallerMissing (QVXProcessorInterface* processorInterface, const juce::String& versionToOffer,
                                    bool isForcedUpdate)
    : IssueBase (processorInterface), version (versionToOffer), forced (isForcedUpdate)
{
}

std::vector<IssueBase::ButtonDescription> InstallerMissing::getButtonDescriptions() const
{
    auto* processorInterface = mProcessorInterface;
    const bool isForcedUpdate = forced;

    ButtonDescription download { "Download", [processorInterface, isForcedUpdate]
    {
        QVXVersionHelpers::resetLastIgnoredVersion (processorInterface);
        DownloadNewVersion::startInstallerDownload (processorInterface, isForcedUpdate);
        return true;
    } };

    if (forced)
        return { download };

    return { { "Dismiss", [] { return true; } }, download };
}

juce::String InstallerMissing::getSubMessageToUser() const
{
    return "The downloaded package of version " + version + " is no longer in its folder.";
}

IconData InstallerMissing::getPanelIconData() const
{
    return forced ? getUrgentSmallIconData() : getBellSmallIconData();
}
} // namespace QVXIssues
