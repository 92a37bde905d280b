/*
 * Stands between the install notice and the system: it asks once more, then hands the package over
 * and queues a notice for the outcome. Continue checks the file first; a missing one leads to
 * InstallerMissing, any other to openInstaller, whose result goes into a
 * ForcedVersionInstallerPopup. Cancel leads back to InstallNewVersion. Each step replaces the
 * object that started it, so installer, version and forced flag are passed along by value.
 */
#include "framework/online/QVXInstallNewVersionConfirm.h"

#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/online/QVXForcedVersionInstallerPopup.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "framework/online/QVXInstallerMissing.h"
#include "framework/platform/QVXPlatform.h"

namespace QVXIssues
{
InstallNewVersionConfirm::InstallNewVersionConfirm (QVXProcessorInterface* processorInterface,
                                                    const juce::File& installerFile,
                                                    const juce::String& versionToOffer, bool isForcedUpdate)
    : IssueBase (processorInterface), installer (installerFile), version (versionToOffer), forced (isForcedUpdate)
{
}

std::vector<IssueBase::ButtonDescription> InstallNewVersionConfirm::getButtonDescriptions() const
{
    // Copied into locals so that the callbacks hold no pointer to this notice, which may be gone
    // by the time they run.
    auto* processorInterface = mProcessorInterface;
    const auto installerFile = installer;
    const auto offeredVersion = version;
    const bool isForcedUpdate = forced;

    ButtonDescription continueButton { "Continue", [processorInterface, installerFile, offeredVersion, isForcedUpdate]
    {
        // May be null. The package is still handed over then, only without a follow-up notice.
        auto* issues = processorInterface->getActionableIssueManager();

        // Removed since its download (or never one of ours): nothing to hand over, so the download
        // is offered again.
        if (! isDownloadedInstaller (installerFile))
        {
            if (issues != nullptr)
                issues->addActionableIssue (std::make_shared<InstallerMissing> (processorInterface, offeredVersion,
                                                                                isForcedUpdate),
                                            false, false);
            return true;
        }

        // False when the file fails the check inside openInstaller or the system refuses. The
        // popup is queued in both cases and receives the result, so a refusal is not lost.
        const bool handedOver = openInstaller (installerFile);

        if (issues != nullptr)
            issues->addActionableIssue (std::make_shared<ForcedVersionInstallerPopup> (processorInterface, isForcedUpdate,
                                                                                       installerFile, handedOver),
                                        false, false);

        return true;
    } };

    // A forced update gets no Cancel, since that would lead back to a notice the user has already
    // answered.
    if (forced)
        return { continueButton };

    // Created only for an update that is not forced, which is why the new notice gets a literal
    // false. It is queued before the popup is told to hide, so the offer is already back in the
    // queue by then.
    ButtonDescription cancel { "Cancel", [processorInterface, installerFile, offeredVersion]
    {
        if (auto* issues = processorInterface->getActionableIssueManager())
            issues->addActionableIssue (std::make_shared<InstallNewVersion> (processorInterface, installerFile,
                                                                             offeredVersion, false),
                                        false, false);

        if (auto* bus = processorInterface->getMessageManagerInterface())
            bus->postMessage (QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP);

        return true;
    } };

    return { cancel, continueButton };
}

bool InstallNewVersionConfirm::isDownloadedInstaller (const juce::File& installerFile)
{
    // A folder does not pass, nor does a file elsewhere. The file may lie at any depth:
    // Updates/2.1.0/setup.pkg passes through its parent's parent.
    return installerFile.existsAsFile() && installerFile.isAChildOf (QVXFolderManager::getUpdatesFolder());
}

juce::String InstallNewVersionConfirm::getMessageToUser() const
{
    return QVXPlatform::canRunDownloadedInstaller() ? "DAW Restart Required" : "Show Downloaded Package";
}

juce::String InstallNewVersionConfirm::getSubMessageToUser() const
{
    return QVXPlatform::canRunDownloadedInstaller() ? "Please quit your DAW once installation begins."
                                                    : "This system cannot run the package. Continue shows it in its folder.";
}

bool InstallNewVersionConfirm::openInstaller (const juce::File& installerFile)
{
    // Only a package the installer download put into "Updates" is handed to the system.
    if (! isDownloadedInstaller (installerFile))
        return false;

   #if JUCE_MAC
    // True means the system accepted the request to open the package, not that an installation was
    // completed. This branch is chosen at compile time, while the texts above ask
    // canRunDownloadedInstaller(), so the two must be kept in agreement.
    return juce::Process::openDocument (installerFile.getFullPathName(), {});
   #else
    // Only shows the file in its folder; the result says nothing about an installation.
    return QVXPlatform::revealInFileBrowser (installerFile);
   #endif
}
} // namespace QVXIssues
