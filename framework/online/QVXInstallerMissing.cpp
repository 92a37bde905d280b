/*
 * Tells the user that a downloaded package has disappeared and offers the download again, using
 * the button made by DownloadNewVersion so that the forced flag carries over into the new
 * download.
 */
#include "framework/online/QVXInstallerMissing.h"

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
    auto download = DownloadNewVersion::makeDownloadButton (mProcessorInterface, forced);

    // A forced update gets no Dismiss, so downloading again is the only choice this notice offers.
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
