/*
 * Builds the notice that offers a downloaded update and decides what its button leads to. Pressing
 * the install button launches nothing: it queues an InstallNewVersionConfirm carrying the same
 * installer, version and forced flag, and that notice does the handing over. The forced flag fixed
 * at construction drives the rest: it drops the Ignore button, changes the texts and picks the
 * urgent icon.
 */
#include "framework/online/QVXInstallNewVersion.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXForcedVersionDownloadNotification.h"
#include "framework/online/QVXInstallNewVersionConfirm.h"
#include "framework/platform/QVXPlatform.h"

namespace QVXIssues
{
InstallNewVersion::InstallNewVersion (QVXProcessorInterface* processorInterface, const juce::File& installerFile,
                                      const juce::String& versionToOffer, bool isForcedUpdate)
    : IssueBase (processorInterface), installer (installerFile), version (versionToOffer), forced (isForcedUpdate)
{
    // A notice that is not forced leaves the queued download cards alone. A null processor is
    // accepted here, but the button callbacks dereference it without a check.
    if (! forced || processorInterface == nullptr)
        return;

    if (auto* issues = processorInterface->getActionableIssueManager())
        for (const auto& queued : issues->getAllIssues())
            if (dynamic_cast<ForcedVersionDownloadNotification*> (queued.get()) != nullptr)
                issues->popActionableIssue (queued);
}

std::vector<IssueBase::ButtonDescription> InstallNewVersion::getButtonDescriptions() const
{
    // The callbacks capture copies of these values rather than this, so they still work if the
    // notice is destroyed before a button is pressed. The processor is held as a raw pointer and
    // must outlive them.
    auto* processorInterface = mProcessorInterface;
    const auto installerFile = installer;
    const auto offeredVersion = version;
    const bool isForcedUpdate = forced;

    // Where nothing runs the package, the button only leads to showing it.
    const auto label = QVXPlatform::canRunDownloadedInstaller() ? juce::String ("Install") : juce::String ("Show Package");

    ButtonDescription install { label, [processorInterface, installerFile, offeredVersion, isForcedUpdate]
    {
        QVXVersionHelpers::resetLastIgnoredVersion (processorInterface);

        if (auto* issues = processorInterface->getActionableIssueManager())
            issues->addActionableIssue (std::make_shared<InstallNewVersionConfirm> (processorInterface, installerFile,
                                                                                    offeredVersion, isForcedUpdate),
                                        false, false);
        return true;
    } };

    if (forced)
        return { install };

    ButtonDescription ignore { "Ignore", [processorInterface]
    {
        DownloadNewVersion::ignoreLastKnownVersion (processorInterface);
        return false;
    } };

    return { ignore, install };
}

juce::String InstallNewVersion::getMessageToUser() const
{
    return forced ? "Update required" : "New update available";
}

juce::String InstallNewVersion::getSubMessageToUser() const
{
    // Tested before the forced flag, so even a forced update reads "Version 2.1.0 has been
    // downloaded." for version 2.1.0 where the package cannot run.
    if (! QVXPlatform::canRunDownloadedInstaller())
        return "Version " + version + " has been downloaded.";

    return forced ? juce::String ("Please install the new version.") : "Version " + version + " is ready to install.";
}

IconData InstallNewVersion::getPanelIconData() const
{
    return forced ? getUrgentSmallIconData() : getBellSmallIconData();
}

bool InstallNewVersion::shouldShowOnEditorConstruction() const
{
    // Depends on the last known version kept outside this object, not on the version member.
    return DownloadNewVersion::lastKnownVersionIsNotIgnored (mProcessorInterface);
}
} // namespace QVXIssues
