# Every source file of this folder, listed by hand.
target_sources(tovren_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterControlBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXValueTreeControlBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXDropdownBase.cpp
    # Modulation container, value readout and XY pad.
    ${CMAKE_CURRENT_LIST_DIR}/QVXModulationContainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXValueReadoutSlider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXXYPad.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXXYPadHelpers.cpp
)
