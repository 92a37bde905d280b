#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXThreadPoolJobBase.h"
#include "framework/online/QVXRequestResponse.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The once-per-instance update check: asks the web API for the latest version, keeps what it
    learned in the per-machine settings and, when a newer version is offered, prepares
    Updates/<version>/ with its changelog and queues an install notice (for an installer recorded as
    whole, QVXInstallerRecord) or a download notice. Preparing the folder removes the files in it
    (not below it) but the installer, its size record and the writers' temporary files, which may be
    downloads of other instances under way (the start-up sweep removes those of ended writers).

    Everything the service sends is checked before it is used: the offered version must be a version
    (QVXVersionHelpers::isVersionText) with every part spelled out before it names a folder or file,
    a forced version given as a string must be a version, and a response that fails the check is
    treated as a failed request (nothing stored, nothing written). The instance's request manager
    keeps how far the check got, for the notice view's default card. */
class QVXCheckForUpdateJob : public QVXThreadPoolJobBase,
                             public QVXProcessorAccess
{
public:
    /** What the latest-version call offers, after checking. */
    struct Offer
    {
        juce::String version;
        /** "0.0.0" when absent or not a string. */
        juce::String lastForcedVersion;
        std::optional<juce::String> changelog;
        std::optional<juce::String> downloadAddress;
    };

    /** Any thread. Job "Update Job", pool type 0. */
    explicit QVXCheckForUpdateJob (QVXProcessorInterface* processorInterface);

    /** Pool thread. The check; always reports the job finished. */
    JobStatus runJob() override;

    /** The thread that ran the latest-version call (a pool thread). Acts on its outcome: anything but
        HTTP 200 with a usable offer changes nothing but the check's recorded state (failed);
        otherwise records the state (up to date, or an update offered), stores what the offer says
        and, for a newer version, prepares its folder and changelog and queues the notice. */
    void handleResponse (const QVXRequestResponse& response);

    /** Any thread. The body of the latest-version call when it is a JSON object whose "version" is a
        safe version text and whose "last_forced_update_version", when a string, is a version;
        nullopt for anything else. A string holding a NUL counts as no string. Never throws. */
    static std::optional<Offer> parseOffer (const juce::String& body);

    /** A version (QVXVersionHelpers::isVersionText) whose three parts are all spelled out: the only
        version texts allowed to name a folder or file. */
    static bool isSafeVersionText (const juce::String& version);

    /** Updates/<version>/ when the version is safe and the folder lies inside "Updates"; nullopt
        otherwise. Creates the updates folder, not the version folder. */
    static std::optional<juce::File> getVersionFolder (const juce::String& version);

    /** Updates/<version>/Tovren v<version>.pkg; an invalid juce::File for an unsafe version. */
    static juce::File getInstallerFile (const juce::String& version);

    /** The changelog text as stored: every line feed becomes CR LF (an existing CR LF stays one). */
    static juce::String toCrLf (const juce::String& text);

    /** Other products of the maker that never start the check; this product is not among them. */
    static const juce::StringArray NO_AUTO_UPDATE;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCheckForUpdateJob)
};
