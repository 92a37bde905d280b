# Every source file of this folder, listed by hand.
target_sources(tovren_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterControlBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXValueTreeControlBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXDropdownBase.cpp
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
)
