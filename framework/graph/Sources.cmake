# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/graph/QVXCurrentPresetInfo.cpp
    framework/graph/QVXDiskPresetFavorites.cpp
    framework/graph/QVXDiskPresetTags.cpp
    framework/graph/QVXPresetActions.cpp
    framework/graph/QVXPresetFileWriter.cpp
    framework/graph/QVXPresetManager.cpp
    framework/graph/QVXSubPresetActions.cpp
    framework/graph/QuorvelAudioGraphIOProcessor.cpp
    framework/graph/QuorvelAudioProcessorGraph.cpp
    framework/graph/QuorvelGraphRenderSequence.cpp
    framework/graph/QuorvelRenderSequenceBuilder.cpp
    framework/graph/QVXAudioGraphManager.cpp
    framework/graph/QVXCircularBuffer.cpp
    framework/graph/QVXNodeHandler_Parameters.cpp
    framework/graph/QVXProcessorGroup.cpp
    framework/graph/QVXProcessorNodeBase.cpp
    framework/graph/QVXTreeValueParsing.cpp
    framework/graph/QVXModulationHighlightState.cpp
    framework/graph/QVXModulationManager.cpp
    framework/graph/QVXModulationMatrixState.cpp
    framework/graph/QVXModulationPanelState.cpp
    framework/graph/QVXParameterManager.cpp
)
