#pragma once

#include <juce_core/juce_core.h>

/** Where the plug-in keeps its files, and whether it may read and write them.

    Stateless; every function may be called from any thread. Each folder getter creates the missing
    folders from the support root down before it returns (a folder that cannot be created is not
    reported: the returned file names a folder that does not exist). */
class QVXFolderManager
{
public:
    /** Why an access check failed; the value selects the log text and level. */
    enum class ReadWriteErrorReason : int
    {
        DOES_NOT_EXIST_OR_NOT_DIRECTORY = 0,  // ERROR
        MISSING_READ_ACCESS = 1,              // ERROR
        MISSING_WRITE_ACCESS = 2,             // WARN
        FAILED_TO_ADD_WRITE_ACCESS = 3        // ERROR
    };

    /** The support root (see QVXPlatform::getSupportRootFolder). */
    static juce::File getRootFolder();
    /** root / the product's name. */
    static juce::File getAppFolder();
    /** The application folder's path, without creating any folder. */
    static juce::File getAppFolderPath();
    /** application folder / "Presets". */
    static juce::File getPresetsFolder();
    /** application folder / "Updates". */
    static juce::File getUpdatesFolder();
    /** updates folder / version / "Changelog.txt"; creates the updates folder, not the version folder. */
    static juce::File getUpdateChangelog (const juce::String& version);
    /** application folder / "SubPresets". */
    static juce::File getSubPresetsRootFolder();
    /** sub-presets root / kind. */
    static juce::File getSubPresetsFolder (juce::String kind);
    /** sub-presets folder of the kind / "User". */
    static juce::File getUserSubPresetsFolder (juce::String kind);

    /** Creates the folder (and its parents) when shouldCreate is set and it does not exist; returns it
        unchanged either way. */
    static juce::File val (juce::File folder, bool shouldCreate);

    /** True when the path names a folder (links followed) that this process may enter; false for a
        path that is empty, missing, a regular file or a folder closed to this process. */
    static bool isUsableFolder (const juce::File& folder);

    /** Removes the temporary files that writers which ended midway left in the folders the product
        replaces files in: the application folder (settings), its "Logs", "Updates" and each version
        folder in it, and each folder one below a sub-preset group (where presets are saved). Each
        folder's entries are read once, none below them, and nothing is created. Only files no write
        has touched for a while and whose writer's process no longer runs go (see
        QVXPlatform::removeTemporaryFilesOfEndedWriters). Returns how many were removed. Any thread. */
    static int removeTemporaryFilesOfEndedWriters();

    /** The direct sub-folders of the presets folder, in natural name order. */
    static juce::Array<juce::File> getPresetFolders();
    /** The direct sub-folders of the sub-presets folder of the kind, in natural name order. */
    static juce::Array<juce::File> getSubPresetFolders (juce::String kind);
    /** Every "*.xml" file in the folder and below, in natural order of the file names alone. */
    static juce::Array<juce::File> getPresetsForFolder (juce::File folder);

    /** True when the file (existing or about to be created) can be read and written. A missing write
        permission on the file or its folder is logged at WARN and repaired when the process owns the
        entry: the repair adds write permission for the owner only (never for group or others), drops
        set-user-id and set-group-id, and does not follow a link that is the file itself (a folder that
        is a link is repaired where it leads). Each failure is logged by the static writer. When
        systemError is given, a failure stores there the system's error number of the check that failed
        (EACCES, EROFS for a read-only disk, ENOENT or ENOTDIR for a missing folder, ...). Never throws. */
    static bool verifyReadWriteAccess (const juce::File& file, int* systemError = nullptr);

    /** Any thread. The characters of name that file names may not hold on some platform, each once, in
        the order < > : " / \ | ? * (so "My:Preset?" gives ":?"); empty when there are none. */
    static juce::String findForbiddenCharacters (const juce::String& name);

    /** Writes one line: "PARENT " (when isParent), the reason's text, ": ", the path. */
    static void _logReadWriteError (const juce::File& file, ReadWriteErrorReason reason, bool isParent);

    /** The log text of a reason, e.g. "MISSING WRITE ACCESS". */
    static const char* getReasonText (ReadWriteErrorReason reason) noexcept;
};

/** Orders files by their names (the last path component with its extension): runs of digits by value,
    letters without regard to case, so "Pad 2" comes before "pad 3" and "Pad 10". */
class QVXFileNameComparator
{
public:
    static int compareElements (const juce::File& first, const juce::File& second);
    /** Puts the files in that order, each name taken once (a browser menu sorts thousands); files of
        equal names keep their order. */
    static void sort (juce::Array<juce::File>& files);
};
