# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/processor/QVXFunctionalFadeOut.cpp
    framework/processor/QVXGlobalFormatManager.cpp
    framework/processor/QVXHostStateFrame.cpp
    framework/processor/QVXProcessorBase.cpp
    framework/processor/QVXProcessorChannelHandler.cpp
    framework/processor/QVXProcessorManagers.cpp
    framework/processor/QVXProcessorOverrides.cpp
    framework/processor/QVXProcessorOversampling.cpp
    framework/processor/QVXProcessorTestAudio.cpp
)
