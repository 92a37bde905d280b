/*
 * Checks what QVXPlatform reports about the user's folders, the machine, its threads and the
 * locale, and which commands it would run to open an address or a folder. Process-wide state is
 * controlled by helpers: ScopedEnvironment changes a variable and restores it, and RecordingOpener
 * takes the place of the external opener, so commands are noted and not run. The locale test goes
 * further and starts a child process for each environment. The disabled test at the end is the
 * child's half: it receives its host locale and expected answers through environment variables and
 * reports back through its exit code.
 */
#include "framework/platform/QVXPlatform.h"

#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXCommaLocale.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
/** Sets or unsets an environment variable for one scope and puts the old value back. */
class ScopedEnvironment
{
public:
    // An empty optional unsets the variable, while an empty string sets it to nothing; the support
    // folder cases need both.
    ScopedEnvironment (const char* variableName, std::optional<juce::String> value)
        : name (variableName)
    {
        // The old value is copied before the change, since the pointer from getenv may no longer
        // be valid after setenv or unsetenv.
        if (const char* old = std::getenv (name))
            previous = juce::String (old);

        if (value.has_value())
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name;
    // Empty if the variable was not set before: the destructor then unsets it, as setting it to ""
    // would not be the same state.
    std::optional<juce::String> previous;
};

// Stands in for the external opener during one test and keeps the commands in the order they came.
// The opener is shared by the whole process, so two of these must not overlap.
class RecordingOpener
{
public:
    RecordingOpener()
    {
        QVXPlatform::setExternalOpener ([this] (const juce::StringArray& command)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            commands.add (command);
            // Answers that the command was started, so the calling function goes on to report
            // success.
            return true;
        });
    }

    // The installed function holds a pointer to this object, so it is replaced before the mutex
    // and the list go.
    ~RecordingOpener() { QVXPlatform::setExternalOpener ({}); }

    // Returns a copy made under the lock, which a later command can't change while the test reads
    // it.
    juce::Array<juce::StringArray> get()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return commands;
    }

private:
    std::mutex mutex;
    juce::Array<juce::StringArray> commands;
};
} // namespace

TEST (QVXPlatformTest, SupportRootFollowsTheOverrideThenXdgThenHome)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> overrideDir, xdgDataHome;
        juce::String expected;
    };

    // The override is taken as it stands, while "Quorvel" is added below the XDG folder and below
    // .local/share in the home folder. A value that can't be used falls through to the next
    // source: an empty override to XDG, a relative XDG path to HOME.
    const Case cases[] = {
        { "override wins", juce::String ("/tmp/qvx-override"), juce::String ("/tmp/xdg"), "/tmp/qvx-override" },
        { "xdg", std::nullopt, juce::String ("/tmp/xdg"), "/tmp/xdg/Quorvel" },
        { "empty override is ignored", juce::String (""), juce::String ("/tmp/xdg"), "/tmp/xdg/Quorvel" },
        { "relative xdg is ignored", std::nullopt, juce::String ("relative/data"), "/tmp/qvx-home/.local/share/Quorvel" },
        { "home", std::nullopt, std::nullopt, "/tmp/qvx-home/.local/share/Quorvel" },
    };

    // Fixed for all the cases, so the expected paths don't depend on who runs the test.
    const ScopedEnvironment home ("HOME", juce::String ("/tmp/qvx-home"));

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Both variables are set or unset in each round, so values from the tester's own
        // environment can't decide a case.
        const ScopedEnvironment overrideDir ("QUORVEL_SUPPORT_DIR", testCase.overrideDir);
        const ScopedEnvironment xdg ("XDG_DATA_HOME", testCase.xdgDataHome);
        EXPECT_EQ (QVXPlatform::getSupportRootFolder().getFullPathName(), testCase.expected);
    }

    EXPECT_FALSE (juce::File ("/tmp/qvx-home").exists());   // finding the root creates nothing
}

TEST (QVXPlatformTest, DescribesTheMachine)
{
    EXPECT_TRUE (QVXPlatform::getOperatingSystemName().isNotEmpty());
    EXPECT_EQ (QVXPlatform::getOperatingSystemName(), QVXPlatform::getOperatingSystemName().trim());
    EXPECT_TRUE (QVXPlatform::getCpuModel().isNotEmpty());
    // The 64-bit type keeps the product and the comparison in 64 bits. The floor is 67,108,864
    // bytes, which also catches a wrong unit: 32 GiB given in KiB would be 33,554,432 and fail.
    EXPECT_GT (QVXPlatform::getMemorySizeBytes(), juce::int64 { 64 } * 1024 * 1024);
}

// The stall-safe audio device touches the PCMs a device's thread waits on only while that thread
// sits in a poll: a thread in poll is seen there; one waiting on a condition, one running, and one
// that has ended are not.
TEST (QVXPlatformTest, TellsWhetherAThreadOfTheProcessSitsInAPoll)
{
    int wake[2] = { -1, -1 };
    ASSERT_EQ (::pipe (wake), 0);
    // 0 means that the thread has not yet stored its id.
    std::atomic<int> pollingId { 0 }, waitingId { 0 };
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;   // under lock

    std::thread polling ([&]
    {
        // The id is stored before the poll starts, so there is a moment when it is known but the
        // thread is not yet in the poll; the test therefore waits for the answer to become true
        // instead of asking once.
        pollingId = QVXPlatform::getCurrentThreadSystemId();
        pollfd descriptor { wake[0], POLLIN, 0 };
        ::poll (&descriptor, 1, 60000);
    });
    std::thread waiting ([&]
    {
        waitingId = QVXPlatform::getCurrentThreadSystemId();
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::seconds (60), [&] { return done; });
    });

    EXPECT_TRUE (qvxWaitUntil ([&] { return QVXPlatform::isThreadOfThisProcessInPoll (pollingId); }));
    // Without this wait the next check could ask about id 0 and pass without looking at the thread
    // at all. It need not wait for the thread to reach its condition, as the answer must be false
    // while it runs, too.
    ASSERT_TRUE (qvxWaitUntil ([&] { return waitingId != 0; }));
    EXPECT_FALSE (QVXPlatform::isThreadOfThisProcessInPoll (waitingId));
    EXPECT_FALSE (QVXPlatform::isThreadOfThisProcessInPoll (QVXPlatform::getCurrentThreadSystemId()));

    const char byte = 1;
    // One byte makes the read end readable, so the poll returns long before its 60 seconds are
    // over.
    EXPECT_EQ (::write (wake[1], &byte, 1), 1);
    polling.join();
    EXPECT_FALSE (QVXPlatform::isThreadOfThisProcessInPoll (pollingId));

    {
        // Set under the lock the waiting thread uses for its check; otherwise the change could
        // fall between that check and its sleep, and the wake-up would be lost.
        const std::lock_guard<std::mutex> guard (lock);
        done = true;
    }
    changed.notify_all();
    waiting.join();
    ::close (wake[0]);
    ::close (wake[1]);
}

TEST (QVXPlatformTest, OpensOnlyWebAddressesAndPassesThemAsOneArgument)
{
    RecordingOpener opener;

    EXPECT_FALSE (QVXPlatform::openUrlInBrowser (juce::URL ("file:///etc/passwd")));
    EXPECT_FALSE (QVXPlatform::openUrlInBrowser (juce::URL ("javascript:alert(1)")));
    // A refused address must not reach the opener at all; a false result alone would not show
    // that.
    EXPECT_TRUE (opener.get().isEmpty());

    // A shell would end the command at the semicolon. The address must arrive whole, as the single
    // argument after the program's name.
    EXPECT_TRUE (QVXPlatform::openUrlInBrowser (juce::URL ("https://quorvel.example/a;b")));
    ASSERT_EQ (opener.get().size(), 1);
    EXPECT_EQ (opener.get()[0], juce::StringArray ({ "xdg-open", "https://quorvel.example/a;b" }));
}

TEST (QVXPlatformTest, RevealOpensAFoldersOwnWindowAndAFilesFolder)
{
    RecordingOpener opener;
    // A new name for each run keeps runs at the same time, or remains of an earlier one, from
    // getting in each other's way.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qvx-reveal-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("a file.txt");
    ASSERT_TRUE (file.create().wasOk());

    EXPECT_TRUE (QVXPlatform::revealInFileBrowser (folder));
    EXPECT_TRUE (QVXPlatform::revealInFileBrowser (file));

    const auto commands = opener.get();
    ASSERT_EQ (commands.size(), 2);
    EXPECT_EQ (commands[0], juce::StringArray ("xdg-open", folder.getFullPathName().toRawUTF8()));
    // The same command as for the folder itself: for a file, its parent folder is opened and the
    // file's name is not passed on.
    EXPECT_EQ (commands[1], juce::StringArray ("xdg-open", folder.getFullPathName().toRawUTF8()));
    folder.deleteRecursively();
}

// The region and language of the locale the environment names, each environment in a child of its
// own: its locale and environment are then its own. Whatever locale the process is in (the host's),
// it is the same after the reads.
TEST (QVXPlatformTest, ReadsTheRegionAndLanguageTheEnvironmentNamesLeavingTheProcessLocaleAlone)
{
    const auto& comma = QVXCommaLocale::get();

    if (! comma.isAvailable())
        GTEST_SKIP() << comma.getSkipReason();

    const std::string german = QVXCommaLocale::name;

    // One environment for a child, the locale its host had set before the reads, and the two
    // answers expected from it.
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> localeVariables;
        std::string hostLocale;   // what the host set before (empty: nothing, the process is in "C")
        const char* language;
        const char* region;
    };

    // The values are the locale data's own, as JUCE's SystemStats answered them.
    const Case cases[] = {
        { "LC_ALL", { { "LC_ALL", german } }, "", "German", "Germany" },
        { "LANG", { { "LANG", german } }, "", "German", "Germany" },
        { "LC_ALL before LANG", { { "LANG", german }, { "LC_ALL", "C" } }, "", "", "ISO" },
        { "the category's own before LANG", { { "LANG", "C" }, { "LC_IDENTIFICATION", german } }, "", "German", "Germany" },
        { "nothing set", {}, "", "", "ISO" },
        { "POSIX", { { "LANG", "POSIX" } }, "", "", "ISO" },
        { "C.UTF-8", { { "LANG", "C.UTF-8" } }, "", "", "" },
        { "a host in a locale of its own", { { "LANG", "C" } }, german, "", "ISO" },
        // A locale that is not installed: setlocale fails and changes nothing, so the current one answers.
        { "a locale not installed", { { "LANG", "xx_YY.UTF-8" } }, "", "", "ISO" },
        { "a locale not installed, the host's own", { { "LANG", "xx_YY.UTF-8" } }, german, "German", "Germany" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        auto variables = comma.environment (testCase.localeVariables);
        // The child is a separate process and can't see testCase, so the host's locale and the
        // expected answers travel in its environment.
        variables["QVX_TEST_HOST_LOCALE"] = testCase.hostLocale;
        variables["QVX_TEST_EXPECTED_LANGUAGE"] = testCase.language;
        variables["QVX_TEST_EXPECTED_REGION"] = testCase.region;

        // The DISABLED_ prefix keeps an ordinary test run from executing the child's half, which
        // would find none of these variables set.
        QVXChildTestProcess child ("QVXPlatformTest.DISABLED_ChildReadsTheRegionAndLanguage", variables);
        ASSERT_TRUE (child.isRunning());
        // The child's own failed checks show here only as an exit code other than 0.
        EXPECT_EQ (child.waitForExitCode(), 0);
    }
}

TEST (QVXPlatformTest, DISABLED_ChildReadsTheRegionAndLanguage)
{
    // A variable that is not set reads as an empty string, because building a std::string from a
    // null pointer is not allowed.
    const auto variable = [] (const char* name) { const char* value = std::getenv (name); return std::string (value != nullptr ? value : ""); };

    // With no host locale given, the process stays in the "C" locale, in which a program starts.
    if (const auto hostLocale = variable ("QVX_TEST_HOST_LOCALE"); ! hostLocale.empty())
    {
        ASSERT_NE (std::setlocale (LC_ALL, hostLocale.c_str()), nullptr) << hostLocale;
    }

    // A null locale only asks for the current one. The answer is copied, as later setlocale calls
    // may overwrite the text it points to.
    const std::string before = std::setlocale (LC_ALL, nullptr);
    const auto language = QVXPlatform::getUserLanguage();
    const auto region = QVXPlatform::getUserRegion();
    // Must come before the calls to JUCE below, which may change the locale themselves and would
    // hide or fake a change made by QVXPlatform.
    EXPECT_EQ (std::setlocale (LC_ALL, nullptr), before);

    EXPECT_EQ (language, juce::String (variable ("QVX_TEST_EXPECTED_LANGUAGE")));
    EXPECT_EQ (region, juce::String (variable ("QVX_TEST_EXPECTED_REGION")));

    // The same as JUCE's own, which is free to move this child's locale.
    EXPECT_EQ (language, juce::SystemStats::getUserLanguage());
    EXPECT_EQ (region, juce::SystemStats::getUserRegion());
}
