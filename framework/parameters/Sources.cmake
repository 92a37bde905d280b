# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXMappingHelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParamInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterCustomCurve_Hz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterMappingConversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameterRamp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXParameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXSessionInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTextToValue.cpp
)
