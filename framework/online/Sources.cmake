# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/online/QVXAnalyticsClock.cpp
    framework/online/QVXAnalyticsManager.cpp
    framework/online/QVXCheckForUpdateJob.cpp
    framework/online/QVXCheckForUpdateRequest.cpp
    framework/online/QVXDownloadNewVersion.cpp
    framework/online/QVXDownloadRequest.cpp
    framework/online/QVXDownloadUpdateJob.cpp
    framework/online/QVXEventOutbox.cpp
    framework/online/QVXEventRequest.cpp
    framework/online/QVXForcedVersionDownloadNotification.cpp
    framework/online/QVXHttpTransfer.cpp
    framework/online/QVXForcedVersionInstallerPopup.cpp
    framework/online/QVXFunnelBase.cpp
    framework/online/QVXInstallNewVersion.cpp
    framework/online/QVXInstallNewVersionConfirm.cpp
    framework/online/QVXInstallerRecord.cpp
    framework/online/QVXInstallerDownloadFailed.cpp
    framework/online/QVXNewSessionFunnel.cpp
    framework/online/QVXPingTestRequest.cpp
    framework/online/QVXRequestBase.cpp
    framework/online/QVXRequestLoggingHelpers.cpp
    framework/online/QVXRequestManager.cpp
    framework/online/QVXRequestResponse.cpp
    framework/online/QVXRequestTimer.cpp
    framework/online/QVXWebApi.cpp
)
