#include "framework/platform/QVXPlatform.h"

#include "framework/platform/QVXMachineUuid.h"

#include <juce_cryptography/juce_cryptography.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
juce::String readEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

/** The value after the first "key :" line of /proc/cpuinfo; empty when absent. */
juce::String readCpuInfoField (const juce::String& key)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());

    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim() == key)
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return {};
}

/** A value of the identification category of the locale the environment names (each category from
    LC_ALL, then its own variable, then LANG), as setlocale (LC_ALL, "") would make it: newlocale reads
    the same variables into a locale object of its own, so the process's locale and the host's
    threads that read it are left alone. When the environment names a locale that is not installed,
    setlocale would fail and change nothing: the value is then the current locale's. */
juce::String readEnvironmentLocaleValue (nl_item item)
{
    if (auto locale = ::newlocale (LC_ALL_MASK, "", static_cast<locale_t> (nullptr)))
    {
        const auto value = juce::String::fromUTF8 (::nl_langinfo_l (item, locale));
        ::freelocale (locale);
        return value;
    }

    return juce::String::fromUTF8 (::nl_langinfo (item));
}

std::mutex openerMutex;
QVXPlatform::ExternalOpener externalOpener;

std::mutex supportRootMutex;
juce::File supportRootOverride;

bool startExternal (const juce::StringArray& command)
{
    QVXPlatform::ExternalOpener opener;

    {
        const std::lock_guard<std::mutex> lock (openerMutex);
        opener = externalOpener;
    }

    if (opener)
        return opener (command);

    // Spawned, never forked: a fork write-protects every page of the process for its copy, and the
    // host's audio thread, which may be playing, would then fault on each page it writes. Linux's
    // posix_spawn starts the program from a child that shares the memory and copies none of it. Its
    // output goes nowhere, as the desktop's programs speak to the user themselves.
    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init (&actions) != 0)
        return false;
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto started = ::posix_spawnp (&child, argv.front(), &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy (&actions);

    if (! started)
        return false;

    // Detached on purpose: xdg-open hands over to the desktop and exits; this only collects its end,
    // for a minute at most, so it leaves no finished process behind.
    std::thread ([child]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);
        int status = 0;

        while (::waitpid (child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }).detach();
    return true;
}
} // namespace

namespace QVXPlatform
{
juce::File getSupportRootFolder()
{
    {
        const std::lock_guard<std::mutex> lock (supportRootMutex);

        if (supportRootOverride != juce::File())
            return supportRootOverride;
    }

    const auto overridden = readEnvironment ("QUORVEL_SUPPORT_DIR");

    if (overridden.isNotEmpty() && juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);

    const auto dataHome = readEnvironment ("XDG_DATA_HOME");

    if (dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Quorvel");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".local")
        .getChildFile ("share")
        .getChildFile ("Quorvel");
}

void setSupportRootOverride (const juce::File& root)
{
    const std::lock_guard<std::mutex> lock (supportRootMutex);
    supportRootOverride = root;
}

juce::String getCpuVendor()
{
    const auto vendor = readCpuInfoField ("vendor_id");
    return vendor.isNotEmpty() ? vendor : juce::SystemStats::getCpuVendor().trim();
}

juce::String getCpuModel()
{
    const auto model = readCpuInfoField ("model name");
    return model.isNotEmpty() ? model : juce::SystemStats::getCpuModel().trim();
}

juce::int64 getMemorySizeBytes()
{
    return static_cast<juce::int64> (juce::SystemStats::getMemorySizeInMegabytes()) * 1024 * 1024;
}

juce::String getOperatingSystemName()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/etc/os-release").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("PRETTY_NAME="))
        {
            const auto name = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted().trim();

            if (name.isNotEmpty())
                return name;
        }

    return juce::SystemStats::getOperatingSystemName().trim();
}

// Not juce::SystemStats: it calls setlocale (LC_ALL, "") and "restores" the name that call returned,
// which leaves the whole process (the host) in the user's locale.
juce::String getUserRegion()
{
    return readEnvironmentLocaleValue (_NL_IDENTIFICATION_TERRITORY);
}

juce::String getUserLanguage()
{
    return readEnvironmentLocaleValue (_NL_IDENTIFICATION_LANGUAGE);
}

juce::String getHostName()
{
    return juce::SystemStats::getComputerName();
}
} // namespace QVXPlatform

namespace QVXPlatform
{
bool openUrlInBrowser (const juce::URL& url)
{
    const auto address = url.toString (true);

    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
        return false;

    return startExternal ({ "xdg-open", address });
}

bool revealInFileBrowser (const juce::File& file)
{
    const auto target = file.isDirectory() ? file : file.getParentDirectory();
    return startExternal ({ "xdg-open", target.getFullPathName() });
}

bool canRunDownloadedInstaller() noexcept
{
   #if JUCE_MAC
    return true;
   #else
    return false;
   #endif
}

bool keepLibraryLoaded (const void* codeAddress)
{
    Dl_info info {};
    if (dladdr (codeAddress, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return false;

    // RTLD_NOLOAD only finds the library already loaded; RTLD_NODELETE then makes every later
    // dlclose leave it mapped. The handle's own reference is never given back.
    return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

int getCurrentThreadSystemId() noexcept
{
    return static_cast<int> (::gettid());
}

bool isThreadOfThisProcessRunning (int threadSystemId) noexcept
{
    // Signal 0 only checks that the thread exists; tgkill also checks that it belongs to this process.
    // A thread that ended is gone at once: the threads of a process are never left as zombies.
    return threadSystemId > 0 && ::syscall (SYS_tgkill, ::getpid(), threadSystemId, 0) == 0;
}

bool isThreadOfThisProcessInPoll (int threadSystemId)
{
    if (threadSystemId <= 0)
        return false;

    // The number of the system call the thread waits in, first; "running" while it runs.
    const auto call = juce::File ("/proc/self/task/" + juce::String (threadSystemId) + "/syscall")
                          .loadFileAsString().upToFirstOccurrenceOf (" ", false, false).trim();

    if (call.isEmpty() || ! call.containsOnly ("0123456789"))
        return false;

    const auto number = call.getLargeIntValue();
   #ifdef SYS_poll
    if (number == SYS_poll)
        return true;
   #endif
    return number == SYS_ppoll;
}

void setExternalOpener (ExternalOpener opener)
{
    const std::lock_guard<std::mutex> lock (openerMutex);
    externalOpener = std::move (opener);
}
} // namespace QVXPlatform
