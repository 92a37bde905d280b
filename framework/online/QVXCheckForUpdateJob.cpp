/*
 * Runs one update check on a pool thread: runJob sends the latest-version request, blocks for its
 * answer and hands it to handleResponse, which does the rest on the same thread. parseOffer turns
 * the body into a checked Offer or nothing, and no setting, folder or notice is touched before
 * that succeeds. The version settings are stored next, even when the product is up to date. Only a
 * newer version goes on to the disk work: its folder is emptied of leftovers, the changelog is
 * written, and last an install or download notice is queued.
 */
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
#include "framework/online/QVXRequestManagerInterface.h"
#include "framework/online/QVXWebApi.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <nlohmann/json.hpp>

#include <cerrno>

const juce::StringArray QVXCheckForUpdateJob::NO_AUTO_UPDATE { "Varnel", "Ostrin", "Kelmora", "Drusk" };

namespace
{
/** The key's value when it is a string. */
const std::string* findString (const nlohmann::json& object, const char* key)
{
    // The pointer returned refers into the JSON object, so it is valid only while that object
    // lives and stays unchanged.
    const auto found = object.find (key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

/** The key's value as a text, when it is a string a juce::String can hold whole: JSON may spell a
    NUL ("\u0000"), where a juce::String would end, leaving a text that is not the one sent. */
std::optional<juce::String> readString (const nlohmann::json& object, const char* key)
{
    const auto* text = findString (object, key);
    if (text == nullptr || text->find ('\0') != std::string::npos)
        return std::nullopt;

    return juce::String::fromUTF8 (text->data(), static_cast<int> (text->size()));
}

// Without a processor or a request manager the state is dropped silently, so callers need no
// checks of their own.
void recordOutcome (QVXProcessorInterface* processorInterface, QVXRequestManagerInterface::UpdateCheckState state)
{
    if (processorInterface != nullptr)
        if (auto* requests = processorInterface->getRequestManagerInterface())
            requests->setUpdateCheckState (state);
}
} // namespace

QVXCheckForUpdateJob::QVXCheckForUpdateJob (QVXProcessorInterface* processorInterface)
    : QVXThreadPoolJobBase ("Update Job", 0),
      QVXProcessorAccess (processorInterface)
{
}

// The extra tests turn down texts such as ".4.0", "1.4." and "1..0", whose empty part would
// otherwise end up in a folder name.
bool QVXCheckForUpdateJob::isSafeVersionText (const juce::String& version)
{
    // A version that names a folder spells every part: no empty name part, no hidden folder.
    return QVXVersionHelpers::isVersionText (version) && ! version.startsWithChar ('.')
           && ! version.endsWithChar ('.') && ! version.contains ("..");
}

std::optional<juce::File> QVXCheckForUpdateJob::getVersionFolder (const juce::String& version)
{
    if (! isSafeVersionText (version))
        return std::nullopt;

    const auto updates = QVXFolderManager::getUpdatesFolder();
    const auto folder = updates.getChildFile (version);

    // A second barrier besides the text check: the resolved path itself must lie below the updates
    // folder, because handleResponse deletes files in the folder returned here.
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
    // Existing CR LF pairs are reduced to LF first; otherwise their LF would be expanded again.
    // "a\r\nb\n" becomes "a\nb\n", then "a\r\nb\r\n", where the second replacement alone would
    // give "a\r\r\nb\r\n".
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

std::optional<QVXCheckForUpdateJob::Offer> QVXCheckForUpdateJob::parseOffer (const juce::String& body)
{
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, and
    // the next test catches it together with arrays, numbers and other non-objects.
    const auto json = nlohmann::json::parse (body.toStdString(), nullptr, false);
    if (json.is_discarded() || ! json.is_object())
        return std::nullopt;

    const auto version = readString (json, "version");
    if (! version.has_value() || ! isSafeVersionText (*version))
        return std::nullopt;

    // Absent or not a string means no forced update; a string must be a version.
    auto lastForcedVersion = QVXVersionHelpers::NO_VERSION;
    // Tested with findString, not readString: a string holding a NUL must reject the whole offer
    // here, and readString alone would make it look like an absent key.
    if (findString (json, "last_forced_update_version") != nullptr)
    {
        const auto forced = readString (json, "last_forced_update_version");
        if (! forced.has_value() || ! QVXVersionHelpers::isVersionText (*forced))
            return std::nullopt;

        lastForcedVersion = *forced;
    }

    Offer offer;
    offer.version = *version;
    offer.lastForcedVersion = lastForcedVersion;
    // A missing changelog does not reject the offer at this point; handleResponse insists on one
    // only when the offered version is newer than the running one.
    offer.changelog = readString (json, "changelog");
    offer.downloadAddress = readString (json, "download_url_mac");
    return offer;
}

juce::ThreadPoolJob::JobStatus QVXCheckForUpdateJob::runJob()
{
    // Set before the blocking call, so the state reads as checking while the request is under way;
    // handleResponse then replaces it with the outcome.
    recordOutcome (mProcessorInterface, QVXRequestManagerInterface::UpdateCheckState::checking);

    QVXCheckForUpdateRequest request (mProcessorInterface);
    request.successCallback = [] (const QVXRequestResponse&) {};
    request.failureCallback = [] (const QVXRequestResponse&) {};
    handleResponse (request.processBlocking());
    return jobHasFinished;
}

void QVXCheckForUpdateJob::handleResponse (const QVXRequestResponse& response)
{
    using State = QVXRequestManagerInterface::UpdateCheckState;
    auto* processorInterface = mProcessorInterface;
    const auto runningVersion = QVXWebApi::getProductVersion();

    if (! response.hasCode200())
    {
        recordOutcome (processorInterface, State::failed);
        return;
    }

    const auto offer = parseOffer (response.text.value_or (juce::String()));
    const bool offersUpdate = offer.has_value()
                              && QVXVersionHelpers::_newVersionGreater (runningVersion, offer->version, false);

    // An offer that cannot be used changes nothing: no setting, no folder, no notice.
    if (! offer.has_value() || (offersUpdate && ! offer->changelog.has_value()))
    {
        processorInterface->getLogStream() << QVXLogLevel::WARN
                                           << "Update check: the service's answer holds no usable offer";
        recordOutcome (processorInterface, State::failed);
        return;
    }

    recordOutcome (processorInterface, offersUpdate ? State::updateOffered : State::upToDate);

    // Runs for up-to-date answers too, and passes "0.0.0" when the answer names no forced version.
    // It has to come before the forced test below, which reads the stored value back.
    QVXVersionHelpers::setLastForcedVersion (processorInterface, offer->lastForcedVersion);

    // Read before the setting is overwritten: afterwards the offer would be compared with itself
    // and never count as new. With 1.3.0 stored and 1.4.0 offered, this check finds it new; the
    // next check compares 1.4.0 with 1.4.0 and does not.
    const auto lastKnown = QVXVersionHelpers::getLastKnownVersion (processorInterface);
    if (auto* globalInfo = processorInterface->getGlobalInfo())
        globalInfo->setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, offer->version);

    const bool newSinceLastKnown = QVXVersionHelpers::_newVersionGreater (lastKnown, offer->version, false);
    // Forced means the running version is older than the last forced one, whatever the offer's own
    // number: running 1.2.0 with 1.3.0 forced and 1.4.0 offered is forced, running 1.3.0 is not.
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

    // Leftovers are cleared before the changelog is written. The installer and its size record are
    // spared because the choice of notice at the end depends on them; their paths are compared
    // without regard to case.
    for (const auto& entry : juce::RangedDirectoryIterator (*versionFolder, false, "*",
                                                            juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (file.getFullPathName().equalsIgnoreCase (installer.getFullPathName())
            || file.getFullPathName().equalsIgnoreCase (installerRecord.getFullPathName()))
            continue;

        // A writer's temporary file may be a download another instance is still writing: the
        // start-up sweep removes it once its writer has ended and it has lain untouched.
        if (QVXPlatform::isTemporaryFileName (file.getFileName()))
            continue;

        const auto deleted = file.deleteFile();
        // Taken straight after the removal, since a later system call, such as the one behind
        // exists(), may overwrite errno.
        const auto error = errno;   // of the removal that failed; a read-only disk is told as such

        // A file that is gone by now counts as removed. One that remains ends the preparation: the
        // disk issue is queued in place of the update notice, and the changelog is not written.
        if (! deleted && file.exists())
        {
            if (issues != nullptr)
                issues->addActionableIssue (std::make_shared<QVXIssues::DiskPermissionsFailed> (processorInterface,
                                                                                                *versionFolder, error),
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
    // An installer already complete on disk leads straight to the install notice; a missing or
    // partial one leads to the download notice.
    if (QVXInstallerRecord::isWhole (installer))
        notice = std::make_shared<QVXIssues::InstallNewVersion> (processorInterface, installer, offer->version, forced);
    else
        notice = std::make_shared<QVXIssues::DownloadNewVersion> (processorInterface, offer->version, forced);

    // The first flag is true for a version not known before or a forced one, so a repeated check
    // that finds the same optional version passes false.
    issues->addActionableIssue (notice, newSinceLastKnown || forced, true);
}
