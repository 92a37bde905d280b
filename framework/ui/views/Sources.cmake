# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QVXEditorBase.cpp
)
