#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>

/** A locale that writes numbers with a decimal comma: German ("de_DE.UTF-8"), compiled by localedef
    into a temporary folder once per test program, for child processes whose environment points
    LOCPATH there (the test program's own locale and environment stay as they are). Unavailable, with
    the reason, where localedef or the locale's sources (Debian's "locales" package) are missing. */
class QVXCommaLocale
{
public:
    static constexpr const char* name = "de_DE.UTF-8";

    /** Any thread; the first call compiles the locale (about two seconds). */
    static const QVXCommaLocale& get()
    {
        static const QVXCommaLocale locale;
        return locale;
    }

    bool isAvailable() const noexcept { return skipReason.isEmpty(); }
    /** Why the locale could not be made; empty when it is available. */
    const juce::String& getSkipReason() const noexcept { return skipReason; }

    /** A child's environment: LOCPATH at the compiled locale, every locale variable empty (as good as
        unset) except those given. */
    std::map<std::string, std::string> environment (const std::map<std::string, std::string>& localeVariables) const
    {
        // glibc's newlocale keeps the search path it builds from LOCPATH (a few bytes a call, which
        // JUCE and the C++ library make too): LeakSanitizer is told it is glibc's.
        const char* leakOptions = std::getenv ("LSAN_OPTIONS");
        std::map<std::string, std::string> variables {
            { "LOCPATH", folder.getFullPathName().toStdString() },
            { "LSAN_OPTIONS", std::string (leakOptions != nullptr ? leakOptions : "") + ":suppressions="
                                  + folder.getChildFile ("glibc-leaks.supp").getFullPathName().toStdString() }
        };

        for (const char* variable : { "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                      "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                      "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG", "LANGUAGE" })
            variables[variable] = "";

        for (const auto& [variable, value] : localeVariables)
            variables[variable] = value;

        return variables;
    }

    ~QVXCommaLocale() { folder.deleteRecursively(); }

    QVXCommaLocale (const QVXCommaLocale&) = delete;
    QVXCommaLocale& operator= (const QVXCommaLocale&) = delete;

private:
    QVXCommaLocale()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qvx-locales-" + juce::Uuid().toString()))
    {
        const juce::File source ("/usr/share/i18n/locales/de_DE");

        if (! source.existsAsFile())
        {
            skipReason = "no source of the de_DE locale (" + source.getFullPathName() + "; Debian's \"locales\" package)";
            return;
        }

        if (! folder.createDirectory().wasOk())
        {
            skipReason = "cannot create " + folder.getFullPathName();
            return;
        }

        juce::ChildProcess localedef;
        const auto target = folder.getChildFile (name).getFullPathName();

        if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target }, 0))
        {
            skipReason = "localedef cannot be started";
            return;
        }

        // A bound against a hang only: it takes about two seconds.
        if (! localedef.waitForProcessToFinish (120000) || localedef.getExitCode() != 0
            || ! folder.getChildFile (name).getChildFile ("LC_NUMERIC").existsAsFile())
            skipReason = "localedef could not compile " + juce::String (name) + " into " + target;
        else if (! folder.getChildFile ("glibc-leaks.supp").replaceWithText ("leak:argz_add_sep\n"))
            skipReason = "cannot write into " + folder.getFullPathName();
    }

    juce::File folder;
    juce::String skipReason;
};
