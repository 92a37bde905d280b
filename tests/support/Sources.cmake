# Every source file of the test support library, listed by hand.
target_sources(tovren_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXTestMessageThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTemporarySupportFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTestProcessor.cpp
)
