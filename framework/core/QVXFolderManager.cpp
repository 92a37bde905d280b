#include "framework/core/QVXFolderManager.h"

#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace
{
bool pathExists (const juce::String& path)
{
    return path.isNotEmpty() && ::access (path.toRawUTF8(), F_OK) == 0;
}

/** The path up to its last separator: "/" when that is the first character, the path itself when
    there is none. */
juce::String parentPathOf (const juce::String& path)
{
    const auto lastSeparator = path.lastIndexOfChar ('/');

    if (lastSeparator < 0)
        return path;

    if (lastSeparator == 0)
        return "/";

    return path.substring (0, lastSeparator);
}

/** 0 when the path is an existing folder, else the system's reason: ENOTDIR for something else,
    what stat said when nothing is reached there. */
int notADirectoryError (const juce::String& path)
{
    struct stat info {};

    if (path.isEmpty())
        return ENOENT;

    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno;

    return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;
}

bool isExistingDirectory (const juce::String& path)
{
    return notADirectoryError (path) == 0;
}

/** Adds write permission for the owner of a regular file or folder that this process owns, dropping
    set-user-id and set-group-id on the way. Works on a descriptor opened without following a symbolic
    link, so a link swapped in after the checks cannot redirect the change. Group and others never
    gain anything. */
bool addOwnerWriteAccess (const juce::String& path)
{
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info {};
    bool repaired = false;

    if (::fstat (fd, &info) == 0
        && (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode))
        && info.st_uid == ::geteuid())
    {
        const auto newMode = static_cast<mode_t> ((info.st_mode & 07777 & ~static_cast<mode_t> (S_ISUID | S_ISGID)) | S_IWUSR);
        repaired = ::fchmod (fd, newMode) == 0;
    }

    ::close (fd);
    return repaired;
}

/** The path with every symbolic link in it resolved; the path itself when that fails. */
juce::String withLinksResolved (const juce::String& path)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? juce::String::fromUTF8 (resolved.get()) : path;
}

juce::Array<juce::File> listSubFolders (const juce::File& folder)
{
    juce::Array<juce::File> folders;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (entry.isDirectory())
            folders.add (entry.getFile());

    QVXFileNameComparator::sort (folders);

    return folders;
}

// A writer of the product touches its temporary file at least this often while it lives: a settings or
// preset write takes well under a second, a download ends after 60 s without data. Older temporary
// files of processes this one does not see are left by writers that ended.
constexpr int TEMPORARY_FILE_QUIET_MINUTES = 10;
} // namespace

juce::File QVXFolderManager::getRootFolder()
{
    return val (QVXPlatform::getSupportRootFolder(), true);
}

juce::File QVXFolderManager::getAppFolder()
{
    return val (getRootFolder().getChildFile (QVXProductIdentity::getName()), true);
}

juce::File QVXFolderManager::getAppFolderPath()
{
    return QVXPlatform::getSupportRootFolder().getChildFile (QVXProductIdentity::getName());
}

juce::File QVXFolderManager::getPresetsFolder()
{
    return val (getAppFolder().getChildFile ("Presets"), true);
}

juce::File QVXFolderManager::getUpdatesFolder()
{
    return val (getAppFolder().getChildFile ("Updates"), true);
}

juce::File QVXFolderManager::getUpdateChangelog (const juce::String& version)
{
    return getUpdatesFolder().getChildFile (version).getChildFile ("Changelog.txt");
}

juce::File QVXFolderManager::getSubPresetsRootFolder()
{
    return val (getAppFolder().getChildFile ("SubPresets"), true);
}

juce::File QVXFolderManager::getSubPresetsFolder (juce::String kind)
{
    return val (getSubPresetsRootFolder().getChildFile (kind), true);
}

juce::File QVXFolderManager::getUserSubPresetsFolder (juce::String kind)
{
    return val (getSubPresetsFolder (kind).getChildFile ("User"), true);
}

juce::File QVXFolderManager::val (juce::File folder, bool shouldCreate)
{
    if (shouldCreate && ! pathExists (folder.getFullPathName()))
        (void) folder.createDirectory();

    return folder;
}

bool QVXFolderManager::isUsableFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return isExistingDirectory (path) && ::access (path.toRawUTF8(), X_OK) == 0;
}

int QVXFolderManager::removeTemporaryFilesOfEndedWriters()
{
    const auto app = getAppFolderPath();
    const auto updates = app.getChildFile ("Updates");
    juce::Array<juce::File> folders { app, app.getChildFile ("Logs"), updates };
    folders.addArray (listSubFolders (updates));

    for (const auto& group : listSubFolders (app.getChildFile ("SubPresets")))
        folders.addArray (listSubFolders (group));

    int removed = 0;

    for (const auto& folder : folders)
        removed += QVXPlatform::removeTemporaryFilesOfEndedWriters (folder, juce::RelativeTime::minutes (TEMPORARY_FILE_QUIET_MINUTES));

    return removed;
}

juce::Array<juce::File> QVXFolderManager::getPresetFolders()
{
    return listSubFolders (getPresetsFolder());
}

juce::Array<juce::File> QVXFolderManager::getSubPresetFolders (juce::String kind)
{
    return listSubFolders (getSubPresetsFolder (kind));
}

juce::Array<juce::File> QVXFolderManager::getPresetsForFolder (juce::File folder)
{
    juce::Array<juce::File> presets;

    // noCycles: a link pointing back up the tree would otherwise list the same presets over and over.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.xml", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        presets.add (entry.getFile());

    QVXFileNameComparator::sort (presets);

    return presets;
}

bool QVXFolderManager::verifyReadWriteAccess (const juce::File& file, int* systemError)
{
    const auto path = file.getFullPathName();
    const auto parentPath = parentPathOf (path);
    const juce::File parent (parentPath.isNotEmpty() && juce::File::isAbsolutePath (parentPath) ? juce::File (parentPath)
                                                                                                  : juce::File());

    // The reason of the check that failed is taken before anything is logged, which may change errno.
    const auto fail = [systemError] (int error)
    {
        if (systemError != nullptr)
            *systemError = error;

        return false;
    };

    if (const auto error = notADirectoryError (parentPath); error != 0)
    {
        _logReadWriteError (parent, ReadWriteErrorReason::DOES_NOT_EXIST_OR_NOT_DIRECTORY, true);
        return fail (error);
    }

    if (::access (parentPath.toRawUTF8(), R_OK) != 0)
    {
        const auto error = errno;
        _logReadWriteError (parent, ReadWriteErrorReason::MISSING_READ_ACCESS, true);
        return fail (error);
    }

    if (::access (parentPath.toRawUTF8(), W_OK) != 0)
    {
        const auto error = errno;
        _logReadWriteError (parent, ReadWriteErrorReason::MISSING_WRITE_ACCESS, true);

        // A folder that is a link (a preset folder kept on another disk) is repaired where it leads,
        // as the folder it stands for. The repair itself still follows no link: one swapped in after
        // the resolution is refused.
        if (! addOwnerWriteAccess (withLinksResolved (parentPath)))
        {
            _logReadWriteError (parent, ReadWriteErrorReason::FAILED_TO_ADD_WRITE_ACCESS, true);
            return fail (error);
        }
    }

    if (! pathExists (path))
        return true;

    if (::access (path.toRawUTF8(), R_OK) != 0)
    {
        const auto error = errno;
        _logReadWriteError (file, ReadWriteErrorReason::MISSING_READ_ACCESS, false);
        return fail (error);
    }

    if (::access (path.toRawUTF8(), W_OK) == 0)
        return true;

    const auto error = errno;
    _logReadWriteError (file, ReadWriteErrorReason::MISSING_WRITE_ACCESS, false);

    if (! addOwnerWriteAccess (path))
    {
        _logReadWriteError (file, ReadWriteErrorReason::FAILED_TO_ADD_WRITE_ACCESS, false);
        return fail (error);
    }

    return true;
}

void QVXFolderManager::_logReadWriteError (const juce::File& file, ReadWriteErrorReason reason, bool isParent)
{
    juce::String text;

    if (isParent)
        text << "PARENT ";

    text << getReasonText (reason) << ": " << file.getFullPathName();

    QVXLogger::writeToLogStatic (text, reason == ReadWriteErrorReason::MISSING_WRITE_ACCESS ? QVXLogLevel::WARN
                                                                                          : QVXLogLevel::ERROR);
}

const char* QVXFolderManager::getReasonText (ReadWriteErrorReason reason) noexcept
{
    switch (reason)
    {
        case ReadWriteErrorReason::DOES_NOT_EXIST_OR_NOT_DIRECTORY:  return "DOES NOT EXIST OR IS NOT DIRECTORY";
        case ReadWriteErrorReason::MISSING_READ_ACCESS:              return "MISSING READ ACCESS";
        case ReadWriteErrorReason::MISSING_WRITE_ACCESS:             return "MISSING WRITE ACCESS";
        case ReadWriteErrorReason::FAILED_TO_ADD_WRITE_ACCESS:       return "FAILED TO ADD WRITE ACCESS";
    }

    return "UNKNOWN";
}

juce::String QVXFolderManager::findForbiddenCharacters (const juce::String& name)
{
    static const juce::String forbidden { "<>:\"/\\|?*" };

    juce::String found;
    for (const auto character : forbidden)
        if (name.containsChar (character))
            found += character;

    return found;
}

int QVXFileNameComparator::compareElements (const juce::File& first, const juce::File& second)
{
    return first.getFileName().compareNatural (second.getFileName());
}

void QVXFileNameComparator::sort (juce::Array<juce::File>& files)
{
    if (files.size() < 2)
        return;

    std::vector<std::pair<juce::String, int>> names;
    names.reserve (static_cast<size_t> (files.size()));
    for (int i = 0; i < files.size(); ++i)
        names.emplace_back (files.getReference (i).getFileName(), i);

    std::stable_sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return a.first.compareNatural (b.first) < 0; });

    juce::Array<juce::File> sorted;
    sorted.ensureStorageAllocated (files.size());
    for (const auto& name : names)
        sorted.add (files.getReference (name.second));
    files.swapWith (sorted);
}
