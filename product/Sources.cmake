# Every source file of this folder, listed by hand.
target_sources(tovren_product PRIVATE
    product/QVXTovren.cpp
    product/QVXTovrenBlendLines.cpp
    product/QVXTovrenNode.cpp
    product/QVXTovrenNotchDisplay.cpp
    product/QVXTovrenStageBank.cpp
    product/TovrenAudioProcessor.cpp
    product/TovrenAudioProcessorEditor.cpp
    product/TovrenProductIdentity.cpp
    product/QVXTovrenView.cpp
)
