/*
 * Builds the notice that offers a newer version for download and carries out its buttons. Its
 * texts, icon and buttons follow from the forced flag fixed at construction, while the decision to
 * pop up with the editor compares two stored settings, the last known and the last ignored
 * version. Ignore makes the two equal, and Download clears the ignored one before starting the
 * job. The static functions hold no notice state, so other update notices can share them.
 */
#include "framework/online/QVXDownloadNewVersion.h"

#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXDownloadUpdateJob.h"
#include "framework/online/QVXForcedVersionDownloadNotification.h"
#include "framework/online/QVXWebApi.h"
#include "framework/platform/QVXPlatform.h"

namespace QVXIssues
{
DownloadNewVersion::DownloadNewVersion (QVXProcessorInterface* processorInterface, const juce::String& versionToOffer,
                                        bool isForcedUpdate)
    : IssueBase (processorInterface), version (versionToOffer), forced (isForcedUpdate)
{
}

std::vector<IssueBase::ButtonDescription> DownloadNewVersion::getButtonDescriptions() const
{
    auto* processorInterface = mProcessorInterface;
    auto download = makeDownloadButton (processorInterface, forced);

    if (forced)
        return { download };

    // The action captures the processor pointer rather than the notice, so it stays usable after
    // the notice is gone; the processor must still exist when it runs.
    ButtonDescription ignore { "Ignore", [processorInterface]
    {
        ignoreLastKnownVersion (processorInterface);
        return false;
    } };

    return { ignore, download };
}

IssueBase::ButtonDescription DownloadNewVersion::makeDownloadButton (QVXProcessorInterface* processorInterface, bool forced)
{
    return { "Download", [processorInterface, forced]
    {
        // Cleared first, so a version ignored earlier counts as not ignored again and its notice
        // can return when the editor next opens.
        QVXVersionHelpers::resetLastIgnoredVersion (processorInterface);
        startInstallerDownload (processorInterface, forced);
        return true;
    } };
}

juce::String DownloadNewVersion::getMessageToUser() const
{
    return forced ? "Version " + QVXWebApi::getProductVersion() + " is unsupported." : juce::String ("New update available");
}

juce::String DownloadNewVersion::getSubMessageToUser() const
{
    if (! forced)
        return "Version " + version + " is ready to download.";

    return QVXPlatform::canRunDownloadedInstaller() ? "Please download and install the new version."
                                                    : "Please download the new version.";
}

IconData DownloadNewVersion::getPanelIconData() const
{
    return forced ? getUrgentSmallIconData() : getBellSmallIconData();
}

bool DownloadNewVersion::shouldShowOnEditorConstruction() const
{
    return lastKnownVersionIsNotIgnored (mProcessorInterface);
}

void DownloadNewVersion::ignoreLastKnownVersion (QVXProcessorInterface* processorInterface)
{
    // Ignores the version stored as last known at the moment of the click, which every successful
    // check updates.
    QVXVersionHelpers::setLastIgnoredVersion (processorInterface, QVXVersionHelpers::getLastKnownVersion (processorInterface));

    if (auto* bus = processorInterface->getMessageManagerInterface())
        bus->postMessage (QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP);
}

bool DownloadNewVersion::lastKnownVersionIsNotIgnored (QVXProcessorInterface* processorInterface)
{
    // With 1.4.0 known and 1.4.0 ignored the result is false; once a check stores 1.5.0 as known,
    // it is true again, so ignoring lasts only until the next newer version.
    return QVXVersionHelpers::_newVersionGreater (QVXVersionHelpers::getLastIgnoredVersion (processorInterface),
                                                  QVXVersionHelpers::getLastKnownVersion (processorInterface), false);
}

void DownloadNewVersion::startInstallerDownload (QVXProcessorInterface* processorInterface, bool isForcedUpdate)
{
    // The progress card is queued before the job is handed over, so it is not left to race with a
    // download that ends quickly.
    if (isForcedUpdate)
        if (auto* issues = processorInterface->getActionableIssueManager())
            issues->addActionableIssue (std::make_shared<ForcedVersionDownloadNotification> (processorInterface),
                                        false, false);

    if (auto* pools = processorInterface->getThreadPoolManagerInterface())
        pools->processJob (std::make_shared<QVXDownloadUpdateJob> (processorInterface), {}, {});
}
} // namespace QVXIssues
