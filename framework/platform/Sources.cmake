# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/platform/QVXAlsaOpenedPcms.cpp
    framework/platform/QVXBlockSizeAdaptation.cpp
    framework/platform/QVXFallbackTypeface.cpp
    framework/platform/QVXFileLock.cpp
    framework/platform/QVXFontFaces.cpp
    framework/platform/QVXKeyCompose.cpp
    framework/platform/QVXLineAppend.cpp
    framework/platform/QVXMachineUuid.cpp
    framework/platform/QVXNativeWindowSize.cpp
    framework/platform/QVXPlatform.cpp
    framework/platform/QVXPlatformFiles.cpp
    framework/platform/QVXPrefault.cpp
    framework/platform/QVXStallSafeAudioDevice.cpp
    framework/platform/QVXStallSafeAudioDeviceType.cpp
    framework/platform/QVXStreamedFile.cpp
    framework/platform/QVXUnforkedPages.cpp
    framework/platform/QVXVectorOps.cpp
    framework/platform/QVXXlibEventQueue.cpp
)
# They take JUCE's X declarations, which the precompiled JUCE headers leave out.
set_source_files_properties(framework/platform/QVXXlibEventQueue.cpp framework/platform/QVXKeyCompose.cpp
    framework/platform/QVXNativeWindowSize.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# The key compose loads libxkbcommon at run time, as JUCE loads Xlib: only its declarations are needed.
pkg_check_modules(XKBCOMMON REQUIRED xkbcommon)
target_include_directories(tovren_framework PRIVATE ${XKBCOMMON_INCLUDE_DIRS})
