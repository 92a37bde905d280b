# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/processor/QVXAudioDeviceWatch.cpp
    framework/processor/QVXBypassDelayLine.cpp
    framework/processor/QVXDesktopBeforeAudio.cpp
    framework/processor/QVXFunctionalFadeOut.cpp
    framework/processor/QVXGlobalFormatManager.cpp
    framework/processor/QVXHostStateFrame.cpp
    framework/processor/QVXMidiRoadLane.cpp
    framework/processor/QVXProcessorAudioRoad.cpp
    framework/processor/QVXProcessorBase.cpp
    framework/processor/QVXProcessorChannelHandler.cpp
    framework/processor/QVXProcessorHostState.cpp
    framework/processor/QVXProcessorManagers.cpp
    framework/processor/QVXProcessorOverrides.cpp
    framework/processor/QVXProcessorOversampling.cpp
    framework/processor/QVXProcessorPreparation.cpp
    framework/processor/QVXProcessorTestAudio.cpp
    framework/processor/QVXStateChangeWatch.cpp
)
