/*
 * Supplies the base addresses and paths for requests and decides which download addresses may be
 * fetched. A getter resolves the production or staging choice, takes a copy of the four bases (the
 * override if one is set, else the build's macros) and strips trailing slashes.
 * overrideBaseAddresses() sets the bases behind a mutex together with an atomic flag; that flag
 * alone decides whether the download check accepts plain http on the loopback interface.
 */
#include "framework/online/QVXWebApi.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"

#include <atomic>
#include <mutex>

namespace
{
// A function-local static is built on first use, thread-safely, so a caller running during static
// initialisation still finds a constructed mutex.
std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and written only with overrideMutex() held; nullopt means the built-in bases apply.
std::optional<QVXWebApi::BaseAddresses>& overrideBases()
{
    static std::optional<QVXWebApi::BaseAddresses> bases;
    return bases;
}

// Set only together with overrideBases(), whose bases are all on the loopback interface.
std::atomic<bool> loopbackOverride { false };

// "http://127.0.0.1", then nothing, a port or a path: the one place an override may point.
bool isLoopbackBase (const juce::String& base)
{
    const juce::String prefix ("http://127.0.0.1");
    if (! base.startsWith (prefix))
        return false;

    const auto rest = base.substring (prefix.length());
    if (rest.isEmpty() || rest.startsWithChar ('/'))
        return true;
    if (! rest.startsWithChar (':'))
        return false;

    // ":8080/x" yields "8080" and passes; a bare ":" yields an empty port and fails.
    const auto port = rest.substring (1).upToFirstOccurrenceOf ("/", false, false);
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789");
}

QVXWebApi::BaseAddresses currentBases()
{
    {
        // The bases are copied out under the lock, so the caller works on its own set while
        // another thread replaces the override.
        const std::lock_guard<std::mutex> lock (overrideMutex());
        if (overrideBases().has_value())
            return *overrideBases();
    }

    return { TOVREN_API_BASE_PRODUCTION, TOVREN_API_BASE_STAGING,
             TOVREN_EVENTS_BASE_PRODUCTION, TOVREN_EVENTS_BASE_STAGING };
}

// The paths begin with a slash, so a base that kept its own would double it when joined.
juce::String withoutTrailingSlash (juce::String base)
{
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return base;
}

bool isPointingToStaging (QVXProcessorInterface* processorInterface)
{
    if (processorInterface == nullptr)
        return false;

    if (auto* globalInfo = processorInterface->getGlobalInfo())
        return globalInfo->isPointingToStaging();

    return false;
}
} // namespace

juce::String QVXWebApi::getApiBase (bool pointToStaging)
{
    const auto bases = currentBases();
    return withoutTrailingSlash (pointToStaging ? bases.apiStaging : bases.apiProduction);
}

juce::String QVXWebApi::getEventsBase (bool pointToStaging)
{
    const auto bases = currentBases();
    return withoutTrailingSlash (pointToStaging ? bases.eventsStaging : bases.eventsProduction);
}

juce::String QVXWebApi::getApiBase (QVXProcessorInterface* processorInterface)
{
    return getApiBase (isPointingToStaging (processorInterface));
}

juce::String QVXWebApi::getEventsBase (QVXProcessorInterface* processorInterface)
{
    return getEventsBase (isPointingToStaging (processorInterface));
}

bool QVXWebApi::overrideBaseAddresses (std::optional<BaseAddresses> bases)
{
    // All four are checked before anything is stored, so one refused base leaves the previous
    // state whole.
    if (bases.has_value())
        for (const auto* base : { &bases->apiProduction, &bases->apiStaging, &bases->eventsProduction, &bases->eventsStaging })
            if (! isLoopbackBase (*base))
                return false;

    const std::lock_guard<std::mutex> lock (overrideMutex());
    loopbackOverride.store (bases.has_value());
    overrideBases() = std::move (bases);
    return true;
}

bool QVXWebApi::isLoopbackHttpAllowed() noexcept
{
    return loopbackOverride.load();
}

bool QVXWebApi::isAcceptableDownloadAddress (const juce::String& address)
{
    // Printable ASCII only: blanks, controls and non-ASCII have no place in an address we fetch.
    for (auto character : address)
        if (character <= 0x20 || character >= 0x7f)
            return false;

    // Scheme and host are compared without regard to case; only this copy is lowered.
    const auto lower = address.toLowerCase();
    juce::String rest;
    bool plainHttp = false;

    if (lower.startsWith ("https://"))
        rest = lower.substring (8);
    else if (lower.startsWith ("http://"))
    {
        rest = lower.substring (7);
        plainHttp = true;
    }
    else
        return false;

    // The host part ends at the first of the three marks: "host?x=/a" becomes "host?x=", then
    // "host".
    auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                         .upToFirstOccurrenceOf ("?", false, false)
                         .upToFirstOccurrenceOf ("#", false, false);

    // A user-info part ("name@host") hides the real host from a reader of the address.
    if (authority.containsChar ('@'))
        return false;

    // An IPv6 host contains colons itself, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]", while "localhost:8080" is cut at the colon.
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);
    if (host.isEmpty())
        return false;

    if (! plainHttp)
        return true;

    return isLoopbackHttpAllowed() && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

juce::String QVXWebApi::getLatestVersionPath()
{
    return juce::String ("/api/v2/products/") + QVXProductIdentity::getSlug() + "/versions/latest";
}

juce::String QVXWebApi::getProductVersion()
{
    return TOVREN_VERSION_STRING;
}
