#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class QVXProcessorInterface;

/** The maker's web API as the client sees it: base addresses, paths and the address rules.

    The four base addresses come from the build (TOVREN_API_BASE_PRODUCTION and friends); the
    per-machine setting "POINT_TO_STAGING" picks the staging ones. The test executables replace them
    at run time with bases on 127.0.0.1, so that a test can point the real request code at a server of
    its own; nothing else can, and the override never names another address. */
class QVXWebApi
{
public:
    struct BaseAddresses
    {
        juce::String apiProduction, apiStaging, eventsProduction, eventsStaging;
    };

    /** Any thread. The API base (no trailing slash) for the given choice of service. */
    static juce::String getApiBase (bool pointToStaging);
    /** Any thread. The events base (no trailing slash) for the given choice of service. */
    static juce::String getEventsBase (bool pointToStaging);
    /** Any thread. The API base the instance's "POINT_TO_STAGING" setting selects; production when
        the settings are not available. */
    static juce::String getApiBase (QVXProcessorInterface* processorInterface);
    /** Any thread. The events base the instance's "POINT_TO_STAGING" setting selects. */
    static juce::String getEventsBase (QVXProcessorInterface* processorInterface);

    /** Any thread. Replaces the four bases (nullopt restores the built-in ones). Only bases of the
        form http://127.0.0.1[:port][/path] are taken; anything else is refused and changes nothing.
        Returns whether the bases were replaced. Called by the test executables only. */
    static bool overrideBaseAddresses (std::optional<BaseAddresses> bases);

    /** Any thread. True while the bases are overridden with loopback ones (in the test executables
        only): then plain http:// on the loopback interface is accepted as well. */
    static bool isLoopbackHttpAllowed() noexcept;

    /** Any thread. True when an address handed out by the service may be fetched: https:// with a
        host, or, while the bases are overridden with loopback ones, http:// to 127.0.0.1 or
        localhost. Anything else (another scheme, no host, blanks or control characters) is refused. */
    static bool isAcceptableDownloadAddress (const juce::String& address);

    /** The running version ("1.3.0"), from the build. */
    static juce::String getProductVersion();
    static constexpr const char* HEALTH_PATH = "/api/v1/health";
    static constexpr const char* EVENTS_PATH = "/api/v2/events";
    static constexpr const char* PRODUCT_VERSION_QUERY_KEY = "product_version";

    /** "/api/v2/products/" + slug + "/versions/latest". */
    static juce::String getLatestVersionPath();
};
