# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXMessageListener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXMessageManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXStringHelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXThreadPoolManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXVersion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXVersionHelpers.cpp
    framework/core/QVXLogLevel.cpp
    framework/core/QVXLoggerStream.cpp
    framework/core/QVXLogger.cpp
    framework/core/QVXFolderManager.cpp
    framework/core/QVXCrashReporter.cpp
    framework/core/QVXGlobalInfo.cpp
    framework/core/QVXIssues.cpp
    framework/core/QVXActionableIssueManager.cpp
    framework/core/QVXSafeNumber.cpp
    framework/core/QVXSafeText.cpp
    framework/core/QVXThrottledCount.cpp
    framework/core/QVXJsonWrap.cpp
    framework/core/QVXProcessorSettings.cpp
    framework/core/QVXProductIdentity.cpp
)
