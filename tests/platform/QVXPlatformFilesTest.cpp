/*
 * Checks on real files how QVXPlatform replaces and reads files and creates folders, and how
 * QVXStreamedFile writes a file in pieces. Each test starts from a fresh folder holding one file
 * with the text "old". Outcomes are judged by the returned result and its errno value, by the
 * target's content and by the list of names in the folder, where a leftover temporary file would
 * show. Failures are brought about through a file size limit, missing write permission and a
 * read-only disk. The last two run their steps in helpers that hand back an exit code, so those
 * lambdas number the step that went wrong.
 */
#include "framework/platform/QVXPlatformFiles.h"
#include "framework/platform/QVXStreamedFile.h"

#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXReadOnlyDisk.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXUnprivilegedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The names in the folder, sorted, joined by ", ". */
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Looks at one level only and takes hidden entries too, since no flag leaves them out: a
    // leftover temporary file shows even if its name starts with a dot.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (file.getFileName());

    // The order in which a folder lists its entries is not fixed, so without sorting the
    // comparisons with a literal list could fail by chance.
    names.sort (false);
    return names.joinIntoString (", ");
}
} // namespace

// gtest builds a new fixture for each test, so what one test leaves in its folder can't reach the
// next.
class QVXPlatformFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests work in a subfolder, so that the exact name lists hold only what they put
        // there themselves.
        folder = support.getRoot().getChildFile ("Shared");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        target = folder.getChildFile ("Keep.xml");
        ASSERT_TRUE (target.replaceWithText ("old"));
    }

    QVXTemporarySupportFolder support;
    // The target starts with known content, so "old" read back later proves that a failed or
    // unfinished write did not touch it.
    juce::File folder, target;
};

TEST_F (QVXPlatformFilesTest, ReplacesTheFileWholeAndReadsItBack)
{
    const auto text = juce::String::repeatedString ("0123456789", 100000);   // beyond any single write
    ASSERT_TRUE (QVXPlatform::replaceFileWithText (target, text).wasOk());
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_EQ (namesIn (folder), "Keep.xml");

    const auto data = QVXPlatform::readWholeFile (target);
    ASSERT_TRUE (data.has_value());
    EXPECT_EQ (data->toString(), text);
    // The text is ASCII, so its 1,000,000 characters are as many bytes; a limit of 999,999 is one
    // too few, and the read must give nothing rather than a shortened file.
    EXPECT_FALSE (QVXPlatform::readWholeFile (target, (size_t) text.length() - 1).has_value()) << "beyond maxBytes";
    EXPECT_FALSE (QVXPlatform::readWholeFile (folder).has_value()) << "a folder";
    EXPECT_FALSE (QVXPlatform::readWholeFile (folder.getChildFile ("missing")).has_value());
}

TEST_F (QVXPlatformFilesTest, APipeAtTheFilesPlaceIsRefusedWithoutWaitingForAWriter)
{
    const auto pipe = folder.getChildFile ("global.settings");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    // Opening a pipe for reading normally blocks until someone opens it for writing. The read
    // therefore runs on a thread of its own, where the test can stop waiting after ten seconds.
    auto read = std::async (std::launch::async, [pipe] { return QVXPlatform::readWholeFile (pipe).has_value(); });

    if (read.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the read waits for a writer";
        juce::FileOutputStream release (pipe);   // opening for writing lets the read end
    }

    // Would block for good on a read still waiting, which is why the branch above first lets it
    // go.
    EXPECT_FALSE (read.get());
}

TEST_F (QVXPlatformFilesTest, AFailedReplaceSaysWhyKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const auto aFile = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (aFile.replaceWithText ("plain"));
    const auto aFolder = folder.getChildFile ("Folder.xml");
    ASSERT_TRUE (aFolder.getChildFile ("inside").create().wasOk());   // a folder that is not empty

    // One way for a replace to fail, with what the caller must be told: a part of the message and
    // the errno value. The target is kept beside the call because the message must also name its
    // parent folder.
    struct FailureCase
    {
        const char* name;
        juce::File target;
        const char* reason;
        int systemError;   // what a caller is given to tell the causes apart
        std::function<juce::Result (int*)> replace;
    };

    const auto replaceWithNew = [] (const juce::File& file)
    {
        // Captures the file by value: the returned function runs in the loop below, long after the
        // reference passed in has ended.
        return [file] (int* error) { return QVXPlatform::replaceFileWithText (file, "<new/>", error); };
    };

    // The message and the errno value tell different things apart. With "Gone" missing, the system
    // says ENOENT. With plain.txt as the parent, the parent exists but is a file: ENOTDIR. With
    // plain.txt/Sub as the parent, the message says it does not exist, yet the errno value is
    // still ENOTDIR, because the path leads through a file. The folder as a target gets as far as
    // the rename, which the system refuses with EISDIR.
    const FailureCase cases[] = {
        { "a folder that does not exist", folder.getChildFile ("Gone/x.xml"), "does not exist", ENOENT,
          replaceWithNew (folder.getChildFile ("Gone/x.xml")) },
        { "a folder that is a file", aFile.getChildFile ("x.xml"), "is not a folder", ENOTDIR,
          replaceWithNew (aFile.getChildFile ("x.xml")) },
        { "a folder below a file", aFile.getChildFile ("Sub/x.xml"), "does not exist", ENOTDIR,
          replaceWithNew (aFile.getChildFile ("Sub/x.xml")) },
        { "a target that is a folder", aFolder, "could not rename", EISDIR, replaceWithNew (aFolder) },
        { "a disk that fills up", target, "could not write", EFBIG, [this] (int* error)
          {
              // The text has 39 bytes, so a limit of 8 stops the write part way. The limit lives
              // only as long as this call, leaving the checks after it free to work normally.
              const QVXFileSizeLimit fullDisk (8);
              return QVXPlatform::replaceFileWithText (target, "<a preset longer than the disk's room/>", error);
          } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Reset for each case, so a value left by the case before can't pass for this one's.
        int systemError = 0;
        const auto result = testCase.replace (&systemError);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (testCase.reason)) << result.getErrorMessage();
        EXPECT_EQ (systemError, testCase.systemError) << std::generic_category().message (systemError);
        EXPECT_TRUE (result.getErrorMessage().contains (testCase.target.getParentDirectory().getFullPathName()))
            << result.getErrorMessage();
        // The cases share one folder, so each must leave it just as it was; otherwise the name
        // lists of the later ones would be off as well.
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_EQ (aFile.loadFileAsString(), "plain");
        EXPECT_EQ (namesIn (folder), "Folder.xml, Keep.xml, plain.txt") << "no temporary file is left";
        EXPECT_EQ (namesIn (aFolder), "inside");
    }
}

TEST_F (QVXPlatformFilesTest, AFolderTheUserMayNotWriteIsRefusedWithTheSystemsReason)
{
    // Readable by all, writable by none; root's own access checks are skipped, hence the child.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    // A gtest failure inside the child would not be counted here, so the lambda answers with a
    // number for the step that went wrong, and the expectation on it comes after the folder is
    // writable again.
    const auto code = qvxRunUnprivileged ([this]
    {
        int systemError = 0;
        const auto result = QVXPlatform::replaceFileWithText (target, "<new/>", &systemError);
        if (result.wasOk())
            return 1;
        if (! result.getErrorMessage().contains ("could not create a temporary file in " + folder.getFullPathName()))
            return 2;
        // Tested before the wording, so 3 means that the errno value was right and only the
        // system's text was missing from the message.
        if (systemError != EACCES)
            return 4;
        return result.getErrorMessage().contains ("Permission denied") ? 0 : 3;
    });

    (void) ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (code, 0) << "1: written, 2: the step not named, 3: the system's reason not given, 4: not given as EACCES";
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (namesIn (folder), "Keep.xml");
}

TEST_F (QVXPlatformFilesTest, AStreamedFileReplacesTheTargetOnlyWholeAndKeepsTheReasonItStopped)
{
    {
        // The inner scope ends the object before the folder is listed, so the list shows what
        // remains after its destructor.
        QVXStreamedFile streamed (target);
        ASSERT_TRUE (streamed.getResult().wasOk()) << streamed.getResult().getErrorMessage();
        EXPECT_TRUE (streamed.write ("new ", 4));
        EXPECT_TRUE (streamed.write ("text", 4));
        EXPECT_EQ (target.loadFileAsString(), "old");   // readers meet the old file until the new one is whole
        EXPECT_TRUE (streamed.putInPlace().wasOk());
    }
    EXPECT_EQ (target.loadFileAsString(), "new text");
    EXPECT_EQ (namesIn (folder), "Keep.xml");

    // The disk fills up part way through a write: the system's reason is kept, the target stays.
    {
        QVXStreamedFile streamed (target);
        // Two chunks of 32 bytes against a limit of 48: the first fits whole, and the second fails
        // after some of its bytes may already be in the file.
        const std::string chunk (32, 'x');
        {
            const QVXFileSizeLimit fullDisk (48);
            EXPECT_TRUE (streamed.write (chunk.data(), chunk.size()));
            EXPECT_FALSE (streamed.write (chunk.data(), chunk.size()));   // 16 bytes fit, the rest does not
        }
        EXPECT_EQ (streamed.getSystemError(), EFBIG) << std::generic_category().message (streamed.getSystemError());
        EXPECT_TRUE (streamed.getResult().getErrorMessage().contains ("could not write")) << streamed.getResult().getErrorMessage();
        // The size limit is gone by now, so this write would have room. It must still fail: after
        // one failed write the content has a gap, and accepting more would let a damaged file be
        // put in place.
        EXPECT_FALSE (streamed.write ("more", 4));
        EXPECT_TRUE (streamed.putInPlace().failed());
    }
    EXPECT_EQ (target.loadFileAsString(), "new text");
    EXPECT_EQ (namesIn (folder), "Keep.xml") << "no temporary file is left";
}

TEST_F (QVXPlatformFilesTest, OnAReadOnlyDiskTheStepsThatWriteSayTheDiskIsReadOnly)
{
    const auto disk = folder.getChildFile ("Read-only disk");
    ASSERT_TRUE (disk.createDirectory().wasOk());

    // Exit codes: each step that did not fail with EROFS names itself.
    const auto run = qvxRunOnReadOnlyDisk (disk, [&disk]
    {
        int error = 0;
        if (QVXPlatform::createFolder (disk.getChildFile ("Updates/1.4.0"), &error).wasOk() || error != EROFS)
            return 1;

        // Nothing is written here: the constructor alone must already fail and keep the reason.
        const QVXStreamedFile streamed (disk.getChildFile ("Installer.pkg"));
        if (streamed.getResult().wasOk() || streamed.getSystemError() != EROFS)
            return 2;

        // Cleared because createFolder has left EROFS in it, which would otherwise satisfy the
        // last check by itself.
        error = 0;
        return QVXPlatform::replaceFileWithText (disk.getChildFile ("Settings.xml"), "<new/>", &error).failed() && error == EROFS ? 0 : 3;
    });

    // Comes before the exit code is looked at, which says nothing if no read-only disk could be
    // made.
    if (run.unavailable.isNotEmpty())
        GTEST_SKIP() << "this system lets the test make no read-only disk (" << run.unavailable << ")";

    EXPECT_EQ (run.exitCode, 0) << "1: creating a folder, 2: a streamed file, 3: a replaced file";
}
