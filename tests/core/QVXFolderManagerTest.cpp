/*
 * Checks where the folder manager puts its folders, how it lists presets, which file name
 * characters it reports, and how it tests and repairs write access. The folder tests work on real
 * files below a temporary support folder. The access cases come from a table: each row builds a
 * scene as the test's own user, the check then runs under an unprivileged account, and the test
 * compares its result, its log lines and the mode left on disk. Building the scenes gives files to
 * another owner, so that part needs the rights of root.
 */
#include "framework/core/QVXFolderManager.h"

#include "framework/core/QVXLogger.h"
#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXUnprivilegedChild.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& file : files)
        names.add (file.getFileName());

    return names;
}

// Uses lstat, so a link is reported on itself and not its target. The mask 07777 keeps the
// set-user-id bit next to the permission bits, which lets 04555 be told from 0555. A failed call
// gives 0.
mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Changes a link itself rather than what it points to, so a scene sets the owner of each
// separately. A failed assertion leaves only this helper; the caller goes on with the failure
// recorded.
void chownTo (const juce::File& file, QVXUnprivilegedAccount account)
{
    ASSERT_EQ (::lchown (file.getFullPathName().toRawUTF8(), account.uid, account.gid), 0) << file.getFullPathName();
}
} // namespace

class QVXFolderManagerTest : public testing::Test
{
protected:
    QVXTemporarySupportFolder support;
};

TEST_F (QVXFolderManagerTest, CreatesTheFolderLayoutUnderTheSupportRoot)
{
    const auto root = support.getRoot();
    EXPECT_EQ (QVXFolderManager::getRootFolder(), root);

    const std::pair<juce::File, juce::File> cases[] = {
        { QVXFolderManager::getAppFolder(), root.getChildFile ("Tovren") },
        { QVXFolderManager::getPresetsFolder(), root.getChildFile ("Tovren/Presets") },
        { QVXFolderManager::getUpdatesFolder(), root.getChildFile ("Tovren/Updates") },
        { QVXFolderManager::getSubPresetsRootFolder(), root.getChildFile ("Tovren/SubPresets") },
        { QVXFolderManager::getSubPresetsFolder ("Tovren"), root.getChildFile ("Tovren/SubPresets/Tovren") },
        { QVXFolderManager::getUserSubPresetsFolder ("Tovren"), root.getChildFile ("Tovren/SubPresets/Tovren/User") },
    };

    for (const auto& [actual, expected] : cases)
    {
        EXPECT_EQ (actual, expected);
        EXPECT_TRUE (expected.isDirectory()) << expected.getFullPathName();
    }
}

TEST_F (QVXFolderManagerTest, ChangelogPathCreatesTheUpdatesFolderButNotTheVersionFolder)
{
    support.getRoot().deleteRecursively();

    const auto changelog = QVXFolderManager::getUpdateChangelog ("1.4.0");

    EXPECT_EQ (changelog, support.getRoot().getChildFile ("Tovren/Updates/1.4.0/Changelog.txt"));
    EXPECT_TRUE (support.getRoot().getChildFile ("Tovren/Updates").isDirectory());
    EXPECT_FALSE (changelog.getParentDirectory().exists());
}

TEST_F (QVXFolderManagerTest, ListsPresetFoldersInNaturalCaseInsensitiveOrder)
{
    const auto presets = QVXFolderManager::getPresetsFolder();

    for (const auto* name : { "Pad 10", "pad 3", "Pad 2", ".hidden" })
        ASSERT_TRUE (presets.getChildFile (name).createDirectory().wasOk());

    ASSERT_TRUE (presets.getChildFile ("Pad 1.xml").create().wasOk());   // a plain file is no folder

    // Numbers compare by value and case is ignored, so pad 3 stands between Pad 2 and Pad 10;
    // comparing characters would put Pad 10 first among them.
    EXPECT_EQ (namesOf (QVXFolderManager::getPresetFolders()), juce::StringArray ({ ".hidden", "Pad 2", "pad 3", "Pad 10" }));
    EXPECT_TRUE (QVXFolderManager::getSubPresetFolders ("Tovren").isEmpty());
}

TEST_F (QVXFolderManagerTest, FindsPresetFilesInNestedFoldersOrderedByFileNameAlone)
{
    const auto folder = QVXFolderManager::getPresetsFolder().getChildFile ("Pack");

    // Full paths would sort b/Lead 10.xml ahead of the top-level Lead 3.xml when case is ignored;
    // by file name alone 2, 3 and 10 follow each other. Notes.txt and the .xml.bak file must be
    // left out.
    for (const auto* path : { "b/Lead 10.xml", "a/deep/Lead 2.xml", "Lead 3.xml", "a/Notes.txt", "a/Lead 1.xml.bak" })
        ASSERT_TRUE (folder.getChildFile (path).create().wasOk());

    EXPECT_EQ (namesOf (QVXFolderManager::getPresetsForFolder (folder)), juce::StringArray ({ "Lead 2.xml", "Lead 3.xml", "Lead 10.xml" }));
    EXPECT_TRUE (QVXFolderManager::getPresetsForFolder (folder.getChildFile ("missing")).isEmpty());
}

TEST_F (QVXFolderManagerTest, ALinkBackUpTheTreeListsEachPresetOnce)
{
    const auto folder = QVXFolderManager::getPresetsFolder().getChildFile ("Pack");
    ASSERT_TRUE (folder.getChildFile ("a/Lead 1.xml").create().wasOk());
    // Makes a/loop point back to Pack, so a search that followed it would meet the same file again
    // as a/loop/a/Lead 1.xml, and so on.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("a/loop"), true));

    EXPECT_EQ (namesOf (QVXFolderManager::getPresetsForFolder (folder)), juce::StringArray ({ "Lead 1.xml" }));
}

TEST (QVXFolderManagerForbiddenCharacters, ReportsEachOnceInTheFixedOrder)
{
    // The order of the result comes from the fixed list, not from the name, and a repeated
    // character counts once: the doubled one in the third row is reported a single time.
    const std::pair<const char*, const char*> cases[] {
        { "Warm Pad.xml", "" },
        { "My:Preset?.xml", ":?" },
        { "a<<b.xml", "<" },
        { "*?|\\/\":><", "<>:\"/\\|?*" },   // all nine, given backwards
        { "", "" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (QVXFolderManager::findForbiddenCharacters (name), juce::String (expected)) << name;
}

TEST_F (QVXFolderManagerTest, AFileAboutToBeCreatedPassesOnItsFolderWithoutALogLine)
{
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());
    EXPECT_TRUE (QVXFolderManager::verifyReadWriteAccess (QVXFolderManager::getAppFolder().getChildFile ("new.file")));
    EXPECT_TRUE (readLogLines().isEmpty());
}

TEST_F (QVXFolderManagerTest, AFileBelowARegularFileFailsWithTheParentAtError)
{
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());
    const auto plainFile = QVXFolderManager::getAppFolder().getChildFile ("plain");
    ASSERT_TRUE (plainFile.create().wasOk());

    EXPECT_FALSE (QVXFolderManager::verifyReadWriteAccess (plainFile.getChildFile ("inside")));

    const auto lines = readLogLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].endsWith ("[ERROR] PARENT DOES NOT EXIST OR IS NOT DIRECTORY: " + plainFile.getFullPathName())) << lines[0];
}

//==================================================================================================
struct AccessCase
{
    // Also becomes the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits or underscores.
    const char* name;
    /** Builds the scene as the test's own user and returns the path to check. */
    std::function<juce::File (const juce::File& scratch)> setUp;
    bool expectedResult;
    /** Expected log line endings, "{path}" standing for the checked path and "{parent}" for its folder. */
    std::vector<juce::String> expectedLines;
    /** Which entry's mode to check afterwards (relative to scratch), and the mode it must have. */
    const char* modeEntry;
    mode_t expectedMode;
};

// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
static void PrintTo (const AccessCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class QVXFolderAccessRepair : public testing::TestWithParam<AccessCase>
{
protected:
    QVXTemporarySupportFolder support;
};

TEST_P (QVXFolderAccessRepair, ChecksAndRepairsAsAnUnprivilegedUser)
{
    const auto& testCase = GetParam();
    const auto account = QVXUnprivilegedAccount::nobody();
    const auto logFile = QVXLogger::getLogFile();
    ASSERT_TRUE (logFile.create().wasOk());
    const auto scratch = QVXFolderManager::getAppFolder().getChildFile ("scratch");
    ASSERT_TRUE (scratch.createDirectory().wasOk());

    // The unprivileged user owns the support tree, so it can write the log; each scene sets its own owners.
    for (const auto& entry : { support.getRoot(), support.getRoot().getChildFile ("Tovren"), logFile.getParentDirectory(), logFile, scratch })
        chownTo (entry, account);

    const auto target = testCase.setUp (scratch);

    // Root passes write checks whatever the mode bits say, so the call is made under the other
    // account. The answer travels back as the exit code: 1 for granted, 0 for refused, and 99 is
    // kept for a failure to switch accounts.
    const int exitCode = qvxRunUnprivileged ([&target] { return QVXFolderManager::verifyReadWriteAccess (target) ? 1 : 0; });
    ASSERT_NE (exitCode, 99) << "could not drop privileges";
    EXPECT_EQ (exitCode, testCase.expectedResult ? 1 : 0);

    const auto lines = readLogLines();
    // The count is asserted first, so the loop can index both lists alike and an extra log line
    // fails the case.
    ASSERT_EQ (lines.size(), static_cast<int> (testCase.expectedLines.size())) << lines.joinIntoString ("\n");

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto expected = testCase.expectedLines[static_cast<size_t> (i)]
                                  .replace ("{path}", target.getFullPathName())
                                  .replace ("{parent}", target.getParentDirectory().getFullPathName());
        EXPECT_TRUE (lines[i].endsWith (expected)) << lines[i] << "\nexpected ending: " << expected;
    }

    // The mode is read from the named entry, which need not be the checked path: it can be the
    // folder around it or the target of a link.
    EXPECT_EQ (modeOf (scratch.getChildFile (testCase.modeEntry)), testCase.expectedMode);
}

namespace
{
juce::File makeEntry (const juce::File& scratch, const char* path, mode_t mode, bool ownedByNobody, bool isFolder = false)
{
    const auto entry = scratch.getChildFile (path);
    EXPECT_TRUE (isFolder ? entry.createDirectory().wasOk() : entry.create().wasOk());

    if (ownedByNobody)
        chownTo (entry, QVXUnprivilegedAccount::nobody());

    // The mode is set last and explicitly: a change of owner can clear the set-user-id bit, and
    // the umask would cut down a mode given at creation.
    EXPECT_EQ (::chmod (entry.getFullPathName().toRawUTF8(), mode), 0);
    return entry;
}
} // namespace

// A repair adds only the owner's write bit: 0444 becomes 0644 and 0555 becomes 0755. With 04555 it
// also drops the set-user-id bit and ends at 0755. Rows that expect false keep the mode they
// started with, and those that fail on reading expect an error line with no write warning before
// it.
INSTANTIATE_TEST_SUITE_P (Table, QVXFolderAccessRepair, testing::Values (
    AccessCase { "ReadOnlyOwnFileGainsOwnerWriteOnly",
                 [] (const juce::File& s) { return makeEntry (s, "own.txt", 0444, true); },
                 true, { "[WARN ] MISSING WRITE ACCESS: {path}" }, "own.txt", 0644 },
    AccessCase { "SetUserIdIsDroppedOnRepair",
                 [] (const juce::File& s) { return makeEntry (s, "suid.txt", 04555, true); },
                 true, { "[WARN ] MISSING WRITE ACCESS: {path}" }, "suid.txt", 0755 },
    AccessCase { "FileOfAnotherOwnerIsNotTouched",
                 [] (const juce::File& s) { return makeEntry (s, "root.txt", 0444, false); },
                 false, { "[WARN ] MISSING WRITE ACCESS: {path}", "[ERROR] FAILED TO ADD WRITE ACCESS: {path}" }, "root.txt", 0444 },
    AccessCase { "UnreadableFileFails",
                 [] (const juce::File& s) { return makeEntry (s, "secret.txt", 0200, true); },
                 false, { "[ERROR] MISSING READ ACCESS: {path}" }, "secret.txt", 0200 },
    AccessCase { "ReadOnlyOwnFolderGainsOwnerWrite",
                 [] (const juce::File& s) { return makeEntry (s, "ro", 0555, true, true).getChildFile ("new.txt"); },
                 true, { "[WARN ] PARENT MISSING WRITE ACCESS: {parent}" }, "ro", 0755 },
    AccessCase { "ReadOnlyOwnFolderBehindALinkGainsOwnerWrite",
                 [] (const juce::File& s)
                 {
                     // The folder is reached through a link here, and the repair does go through
                     // to it: the log names the path by the link, while the changed mode is found
                     // on kept-elsewhere.
                     const auto target = makeEntry (s, "kept-elsewhere", 0555, true, true);
                     const auto link = s.getChildFile ("linked");
                     EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
                     chownTo (link, QVXUnprivilegedAccount::nobody());
                     return link.getChildFile ("new.txt");
                 },
                 true, { "[WARN ] PARENT MISSING WRITE ACCESS: {parent}" }, "kept-elsewhere", 0755 },
    AccessCase { "FolderOfAnotherOwnerIsNeverWidened",
                 [] (const juce::File& s) { return makeEntry (s, "shared", 0755, false, true).getChildFile ("new.txt"); },
                 false, { "[WARN ] PARENT MISSING WRITE ACCESS: {parent}", "[ERROR] PARENT FAILED TO ADD WRITE ACCESS: {parent}" }, "shared", 0755 },
    AccessCase { "UnreadableFolderFails",
                 [] (const juce::File& s) { return makeEntry (s, "closed", 0711, false, true).getChildFile ("x.txt"); },
                 false, { "[ERROR] PARENT MISSING READ ACCESS: {parent}" }, "closed", 0711 },
    AccessCase { "SymbolicLinkIsNotFollowedWhenRepairing",
                 [] (const juce::File& s)
                 {
                     // Link and target both belong to the unprivileged user, so ownership is not
                     // what stops the repair. The checked path is itself a link, and the target
                     // must stay at 0444.
                     const auto target = makeEntry (s, "real.txt", 0444, true);
                     const auto link = s.getChildFile ("link.txt");
                     EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
                     chownTo (link, QVXUnprivilegedAccount::nobody());
                     return link;
                 },
                 false, { "[WARN ] MISSING WRITE ACCESS: {path}", "[ERROR] FAILED TO ADD WRITE ACCESS: {path}" }, "real.txt", 0444 }),
    [] (const testing::TestParamInfo<AccessCase>& testInfo) { return std::string (testInfo.param.name); });
