#include "framework/online/QVXCheckForUpdateJob.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXCheckForUpdateRequest.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "framework/online/QVXInstallerRecord.h"
#include "framework/online/QVXWebApi.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <nlohmann/json.hpp>

const juce::StringArray QVXCheckForUpdateJob::NO_AUTO_UPDATE { "Varnel", "Ostrin", "Kelmora", "Drusk" };

namespace
{
std::optional<juce::String> readString (const nlohmann::json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_string())
        return std::nullopt;

    return juce::String::fromUTF8 (found->get_ref<const std::string&>().c_str());
}
} // namespace

QVXCheckForUpdateJob::QVXCheckForUpdateJob (QVXProcessorInterface* processorInterface)
    : QVXThreadPoolJobBase ("Update Job", 0),
      QVXProcessorAccess (processorInterface)
{
}

bool QVXCheckForUpdateJob::isSafeVersionText (const juce::String& version)
{
    int runs = 0;
    int digitsInRun = 0;

    for (auto character : version)
    {
        if (character >= '0' && character <= '9')
        {
            ++digitsInRun;
        }
        else if (character == '.' && digitsInRun > 0)
        {
            ++runs;
            digitsInRun = 0;
        }
        else
        {
            return false;
        }
    }

    return digitsInRun > 0 && runs == 2;
}

std::optional<juce::File> QVXCheckForUpdateJob::getVersionFolder (const juce::String& version)
{
    if (! isSafeVersionText (version))
        return std::nullopt;

    const auto updates = QVXFolderManager::getUpdatesFolder();
    const auto folder = updates.getChildFile (version);

    if (! folder.isAChildOf (updates))
        return std::nullopt;

    return folder;
}

juce::File QVXCheckForUpdateJob::getInstallerFile (const juce::String& version)
{
    if (const auto folder = getVersionFolder (version))
        return folder->getChildFile (QVXProductIdentity::getName() + " v" + version + ".pkg");

    return {};
}

juce::String QVXCheckForUpdateJob::toCrLf (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

std::optional<QVXCheckForUpdateJob::Offer> QVXCheckForUpdateJob::parseOffer (const juce::String& body)
{
    const auto json = nlohmann::json::parse (body.toStdString(), nullptr, false);
    if (json.is_discarded() || ! json.is_object())
        return std::nullopt;

    const auto version = readString (json, "version");
    if (! version.has_value() || ! isSafeVersionText (*version))
        return std::nullopt;

    Offer offer;
    offer.version = *version;
    offer.lastForcedVersion = readString (json, "last_forced_update_version").value_or ("0.0.0");
    offer.changelog = readString (json, "changelog");
    offer.downloadAddress = readString (json, "download_url_mac");
    return offer;
}

juce::ThreadPoolJob::JobStatus QVXCheckForUpdateJob::runJob()
{
    QVXCheckForUpdateRequest request (mProcessorInterface);
    request.successCallback = [] (const QVXRequestResponse&) {};
    request.failureCallback = [] (const QVXRequestResponse&) {};
    handleResponse (request.processBlocking());
    return jobHasFinished;
}

void QVXCheckForUpdateJob::handleResponse (const QVXRequestResponse& response)
{
    auto* processorInterface = mProcessorInterface;
    const auto runningVersion = QVXWebApi::getProductVersion();

    if (! response.hasCode200())
        return;

    const auto offer = parseOffer (response.text.value_or (juce::String()));
    const bool offersUpdate = offer.has_value()
                              && QVXVersionHelpers::_newVersionGreater (runningVersion, offer->version, false);

    // An offer that cannot be used changes nothing: no setting, no folder, no notice.
    if (! offer.has_value() || (offersUpdate && ! offer->changelog.has_value()))
    {
        processorInterface->getLogStream() << QVXLogLevel::WARN
                                           << "Update check: the service's answer holds no usable offer";
        return;
    }

    QVXVersionHelpers::setLastForcedVersion (processorInterface, offer->lastForcedVersion);

    const auto lastKnown = QVXVersionHelpers::getLastKnownVersion (processorInterface);
    if (auto* globalInfo = processorInterface->getGlobalInfo())
        globalInfo->setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, offer->version);

    const bool newSinceLastKnown = QVXVersionHelpers::_newVersionGreater (lastKnown, offer->version, false);
    const bool forced = QVXVersionHelpers::_newVersionGreater (
        runningVersion, QVXVersionHelpers::getLastForcedVersion (processorInterface), false);

    if (! offersUpdate)
        return;

    const auto versionFolder = getVersionFolder (offer->version);
    if (! versionFolder.has_value())
        return;

    versionFolder->createDirectory();
    const auto installer = getInstallerFile (offer->version);
    const auto installerRecord = QVXInstallerRecord::getRecordFile (installer);
    auto* issues = processorInterface->getActionableIssueManager();

    for (const auto& entry : juce::RangedDirectoryIterator (*versionFolder, false, "*",
                                                            juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (file.getFullPathName().equalsIgnoreCase (installer.getFullPathName())
            || file.getFullPathName().equalsIgnoreCase (installerRecord.getFullPathName()))
            continue;

        if (! file.deleteFile() && file.exists())
        {
            if (issues != nullptr)
                issues->addActionableIssue (std::make_shared<QVXIssues::DiskPermissionsFailed> (processorInterface,
                                                                                                *versionFolder),
                                            true, true);
            return;
        }
    }

    // A changelog that cannot be written does not hold back the notice: the old one stays whole.
    const auto changelog = QVXFolderManager::getUpdateChangelog (offer->version);
    if (const auto written = QVXPlatform::replaceFileWithText (changelog, toCrLf (*offer->changelog)); written.failed())
        processorInterface->getLogStream() << QVXLogLevel::WARN << "Update check: the changelog was not written: "
                                           << written.getErrorMessage();

    if (issues == nullptr)
        return;

    std::shared_ptr<QVXIssues::IssueBase> notice;
    if (QVXInstallerRecord::isWhole (installer))
        notice = std::make_shared<QVXIssues::InstallNewVersion> (processorInterface, installer, offer->version, forced);
    else
        notice = std::make_shared<QVXIssues::DownloadNewVersion> (processorInterface, offer->version, forced);

    issues->addActionableIssue (notice, newSinceLastKnown || forced, true);
}
