# Every source file of this folder, listed by hand.
target_sources(tovren_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterControlBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXValueTreeControlBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXDropdownBase.cpp
    # Parameter knobs: knob, looks, meters, modulation depth slider, container and labels.
    ${CMAKE_CURRENT_LIST_DIR}/QVXKnobLayerGroupBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterKnob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXRotaryKnobLooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXSliderLooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXSliderMeter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXSliderModulationLines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXPropertyLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXModulationSlider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXKnobContainer.cpp
    # Buttons, their looks, the dropdown and the three-state button.
    ${CMAKE_CURRENT_LIST_DIR}/QVXButtonStyleBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXNeumorphicButtonStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXFlatButtonStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXBrowserButtonStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTabButtonStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXPopupButtonStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXDropdownStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXDropdown.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXThreeStateButton.cpp
    # Modulation container, value readout and XY pad.
    ${CMAKE_CURRENT_LIST_DIR}/QVXModulationContainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXValueReadoutSlider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXXYPad.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXXYPadHelpers.cpp
)
