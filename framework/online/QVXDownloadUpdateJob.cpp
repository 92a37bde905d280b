/*
 * Carries out an update download in one pass: runJob() asks for the current offer, vets it, stores
 * its forced version, then reuses or fetches the installer. Both requests are locals run with
 * processBlocking(), so each step has its answer before the next begins. Failures go through
 * _fail(), while a reused or freshly fetched installer ends in _complete().
 */
#include "framework/online/QVXDownloadUpdateJob.h"

#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXCheckForUpdateRequest.h"
#include "framework/online/QVXDownloadRequest.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "framework/online/QVXInstallerDownloadFailed.h"
#include "framework/online/QVXInstallerRecord.h"
#include "framework/online/QVXWebApi.h"

#include <system_error>

QVXDownloadUpdateJob::QVXDownloadUpdateJob (QVXProcessorInterface* processorInterface)
    : QVXThreadPoolJobBase ("Update Job", 0),
      QVXProcessorAccess (processorInterface)
{
}

juce::ThreadPoolJob::JobStatus QVXDownloadUpdateJob::runJob()
{
    QVXCheckForUpdateRequest request (mProcessorInterface);
    // The outcome is read from the response processBlocking() returns, so neither callback has
    // work to do.
    request.successCallback = [] (const QVXRequestResponse&) {};
    request.failureCallback = [] (const QVXRequestResponse&) {};
    const auto response = request.processBlocking();

    if (! response.hasCode200())
    {
        _fail ("the latest-version call failed");
        return jobHasFinished;
    }

    // A response without text is parsed as an empty string. The address is tested here because the
    // code below dereferences it unchecked.
    const auto offer = QVXCheckForUpdateJob::parseOffer (response.text.value_or (juce::String()));
    if (! offer.has_value() || ! offer->downloadAddress.has_value())
    {
        _fail ("the service's answer holds no usable installer address");
        return jobHasFinished;
    }

    // Tested before the forced version is stored, so an offer with a refused address leaves the
    // stored value as it was.
    if (! QVXWebApi::isAcceptableDownloadAddress (*offer->downloadAddress))
    {
        _fail ("the installer address is not an https:// address: " + *offer->downloadAddress);
        return jobHasFinished;
    }

    // Stored first, because the comparison below reads it back through getLastForcedVersion(); the
    // other way round, forced would be judged by an earlier offer.
    QVXVersionHelpers::setLastForcedVersion (mProcessorInterface, offer->lastForcedVersion);
    const bool forced = QVXVersionHelpers::_newVersionGreater (
        QVXWebApi::getProductVersion(), QVXVersionHelpers::getLastForcedVersion (mProcessorInterface), false);

    const auto installer = QVXCheckForUpdateJob::getInstallerFile (offer->version);
    // An empty File is how getInstallerFile() refuses a version, so nothing may look up or write
    // this path before the test.
    if (installer == juce::File())
    {
        _fail ("the installer's folder lies outside the updates folder");
        return jobHasFinished;
    }

    // Only an installer recorded as whole is reused; any other file there is fetched again.
    if (QVXInstallerRecord::isWhole (installer))
    {
        _complete (installer, offer->version, forced);
        return jobHasFinished;
    }

    QVXDownloadRequest download (mProcessorInterface);
    download.initialize ("Installer", *offer->downloadAddress, installer);
    // Set after initialize(), which would overwrite it with an empty callback. A size that could
    // not be recorded only logs a warning: the installer is still offered this time.
    download.successCallback = [this, installer, version = offer->version, forced] (const QVXRequestResponse&)
    {
        // Whole, as the request keeps only such downloads; unrecorded, it is fetched again next time.
        if (const auto recorded = QVXInstallerRecord::recordWhole (installer); recorded.failed())
            mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Installer download: the installer's size "
                                                   "was not recorded, so it will be fetched again: "
                                                << recorded.getErrorMessage();

        _complete (installer, version, forced);
    };

    // Posted only when a fetch really begins; a reused installer announces its finish without a
    // start.
    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXOnlineMessageIDs::INSTALLER_DOWNLOAD_STARTED);

    // Only failure is handled here. Success belongs to the callback above, and calling _complete()
    // here too would queue the install notice twice.
    if (const auto downloaded = download.processBlocking(); ! downloaded.hasCode200())
        _fail ("the installer download failed", downloaded.systemError, installer);

    return jobHasFinished;
}

// Shared by the reuse and download paths. The message bus and the issue manager are tested
// separately, so a missing one does not hold back the other's step.
void QVXDownloadUpdateJob::_complete (const juce::File& installer, const juce::String& version, bool forced)
{
    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXOnlineMessageIDs::INSTALLER_DOWNLOAD_FINISHED);

    if (auto* issues = mProcessorInterface->getActionableIssueManager())
        issues->addActionableIssue (std::make_shared<QVXIssues::InstallNewVersion> (mProcessorInterface, installer,
                                                                                    version, forced),
                                    true, true);
}

void QVXDownloadUpdateJob::_fail (const juce::String& reason, int systemError, const juce::File& installer)
{
    // Stopped because its instance is closing: nobody is left to read a notice, and nothing failed.
    if (shouldExit())
    {
        mProcessorInterface->getLogStream() << QVXLogLevel::INFO << "Installer download stopped: its instance is closing";
        return;
    }

    // Zero means no system cause is known, and the line ends after the reason. With 28 (ENOSPC) on
    // Linux it ends "the installer download failed: No space left on device".
    mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Installer download ended: " << reason
                                        << (systemError != 0 ? ": " + juce::String (std::generic_category().message (systemError))
                                                             : juce::String());
    // Called for forced and optional updates alike, as this method is not told which one it was.
    QVXIssues::InstallerDownloadFailed::replaceDownloadCards (mProcessorInterface, systemError, installer);
}
