#pragma once

#include <juce_core/juce_core.h>

/** Bus message ids posted by the online services (requests, connection state, update check,
    installer download). */
namespace QVXOnlineMessageIDs
{
/** A request that is not silent was handed to the pools while it was the only queued request. */
inline const juce::String NETWORKING_REQUESTS_STARTED { "NETWORKING_REQUESTS_STARTED" };
/** The request manager found a queued request finished; first value: the request id. */
inline const juce::String REQUEST_FINISHED { "REQUEST_FINISHED" };
/** A request-manager tick left the queue empty. */
inline const juce::String ALL_NETWORKING_REQUESTS_COMPLETED { "ALL_NETWORKING_REQUESTS_COMPLETED" };
/** The instance's connection state became connected (or was first set to it). */
inline const juce::String NETWORK_CONNECTION_GAINED { "NETWORK_CONNECTION_GAINED" };
/** The instance's connection state became disconnected (or was first set to it). */
inline const juce::String NETWORK_CONNECTION_LOST { "NETWORK_CONNECTION_LOST" };
/** The instance's update check began or ended (QVXRequestManagerInterface::getUpdateCheckState). */
inline const juce::String UPDATE_CHECK_STATE_CHANGED { "UPDATE_CHECK_STATE_CHANGED" };
/** The installer download starts its transfer. */
inline const juce::String INSTALLER_DOWNLOAD_STARTED { "INSTALLER_DOWNLOAD_STARTED" };
/** The installer is in its folder (downloaded or found there). */
inline const juce::String INSTALLER_DOWNLOAD_FINISHED { "INSTALLER_DOWNLOAD_FINISHED" };
/** Asks the editor to hide its floating notice view. */
inline const juce::String HIDE_ACTIONABLE_ISSUE_POPUP { "HIDE_ACTIONABLE_ISSUE_POPUP" };
} // namespace QVXOnlineMessageIDs
