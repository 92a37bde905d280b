# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXStackBlur.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXLayerCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXNewShadows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXComponentShadow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXGraphicHelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXSvg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXScaledImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXLoadingAnimation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXBlendLines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXMouseClicks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXGlobalSettingsPopupMenuBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXGlobalSettingsPopupMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTextEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXCPUMeter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXAudioSettingsSizeNote.cpp
)
