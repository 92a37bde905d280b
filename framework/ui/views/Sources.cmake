# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXActionableIssueView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXChangelogViewport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXCoreEffectLfoPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXEditorBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXEffectMorphingLFODisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXEffectPanelBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXEffectPanelBackplate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXEffectPanelMiniMeter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXEffectPanelPresetBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXFloatingPanelBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXMainView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXMainViewBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTooltipWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTopBarAnimatedButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTopBarNotificationButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTopBarRandomPresetButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTopBarSaveButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTopBarSettingsButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTopBarTooltipButton.cpp
)
