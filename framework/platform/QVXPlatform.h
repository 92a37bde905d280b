#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The Linux layer for what the framework asks of the operating system: one small function each.
    All functions may be called from any thread; none throws. */
namespace QVXPlatform
{
/** The folder all of the maker's products keep their files in, per user:
    $QUORVEL_SUPPORT_DIR when set and not empty (it then is the root itself), else
    $XDG_DATA_HOME/Quorvel when that variable holds an absolute path, else ~/.local/share/Quorvel.
    Nothing is created. */
juce::File getSupportRootFolder();

/** Makes getSupportRootFolder() answer `root` in this process, ahead of the environment; an empty
    File (the default) gives the environment back. Unlike changing the environment, which the C
    library does not guard, this is safe while other threads ask for the folder. */
void setSupportRootOverride (const juce::File& root);

/** The processor vendor, e.g. "GenuineIntel" ("vendor_id" of /proc/cpuinfo); empty when unknown. */
juce::String getCpuVendor();

/** The processor model, e.g. "Intel(R) Core(TM) i7" ("model name" of /proc/cpuinfo, else JUCE's
    SystemStats); trimmed. */
juce::String getCpuModel();

/** Physical memory in bytes; 0 when unknown. */
juce::int64 getMemorySizeBytes();

/** The operating system's name and version, e.g. "Debian GNU/Linux 12 (bookworm)" (PRETTY_NAME of
    /etc/os-release, else JUCE's SystemStats); trimmed. */
juce::String getOperatingSystemName();

/** The territory of the locale the environment names, as the locale's data spells it, e.g.
    "Germany" for LANG=de_DE.UTF-8 ("ISO" in the C locale, empty in C.UTF-8): what JUCE's
    SystemStats::getUserRegion answers. The process's locale is not changed. */
juce::String getUserRegion();

/** The language of the locale the environment names, e.g. "German" for LANG=de_DE.UTF-8 (empty in the
    C locale): what JUCE's SystemStats::getUserLanguage answers. The process's locale is not changed. */
juce::String getUserLanguage();

/** The machine's host name; may be empty. */
juce::String getHostName();

/** Opens an http or https address in the user's default browser ("xdg-open" started with an argument
    list, never through a shell, and spawned, never forked: the host may be playing). False when the
    address has another scheme or nothing could start. */
bool openUrlInBrowser (const juce::URL& url);

/** Shows a file or folder in the user's file browser: a folder is opened, a file's folder is opened
    ("xdg-open" started with the folder's full path as its one argument, never through a shell, so no
    character of the path can change what runs; spawned, never forked). Does not wait. The path need
    not exist. False when nothing could start. */
bool revealInFileBrowser (const juce::File& file);

/** Whether this system runs the installer package the update download fetches (the web API offers
    the macOS package only): true on macOS, false here, where the package can only be shown in its
    folder. The update notices say what happens by this answer. */
bool canRunDownloadedInstaller() noexcept;

/** Keeps the shared library holding the given code address mapped until the process ends, even when
    its last user unloads it: a thread still running its code after that must find it in place. True
    when the library is held so; false when no loaded library holds the address. */
bool keepLibraryLoaded (const void* codeAddress);

/** The operating system's id of the calling thread (Linux's thread id, as /proc/self/task lists it).
    One system call, no lock and no allocation: the audio thread may ask. */
int getCurrentThreadSystemId() noexcept;

/** True while a thread of this process with this system id exists (whatever it is doing); false once it
    has ended, and for ids that are not positive. */
bool isThreadOfThisProcessRunning (int threadSystemId) noexcept;

/** True while that thread of this process sits in a poll system call (poll or ppoll), as
    /proc/self/task/<id>/syscall shows it; false while it runs or waits in any other call, once it
    has ended, and where the system does not tell. */
bool isThreadOfThisProcessInPoll (int threadSystemId);

/** Starts an outside program from its argument list; true when it started. */
using ExternalOpener = std::function<bool (const juce::StringArray& command)>;

/** Replaces how openUrlInBrowser and revealInFileBrowser start a program (tests record the command
    instead of opening a window); an empty function restores the default. Any thread. */
void setExternalOpener (ExternalOpener opener);
} // namespace QVXPlatform
