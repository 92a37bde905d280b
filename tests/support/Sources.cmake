# Every source file of the test support library, listed by hand.
target_sources(tovren_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXAlsaLikeAudioDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXLoopbackHttpServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXLoopbackWebApi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXMockAudioDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXOverlap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXProcessorFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXStalledAlsaPcm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTemporarySupportFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTestMessageThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTestProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QVXTestServices.cpp
)

# Nothing calls into it: it works while the process starts, so it is linked as an object of every
# suite whose tests open windows, never left in the archive.
add_library(tovren_test_bare_display OBJECT ${CMAKE_CURRENT_LIST_DIR}/QVXBareDisplayAtoms.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/QVXTolerantXErrors.cpp)
find_package(X11 REQUIRED)
target_link_libraries(tovren_test_bare_display PUBLIC X11::X11)
