# JUCE's own source files, which the project's targets compile beside their own: each module's
# top-level sources (the files juce_add_module gives a target that links the module, the plug-in
# wrappers' among them) and the program of JUCE's LV2 helper.
file(GLOB TOVREN_JUCE_SOURCES
    "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.c" "${JUCE_MODULES_DIR}/*/*.mm"
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp")

# `directory` and every folder below it.
function(tovren_collect_directories directory outList)
    set(directories "${directory}")
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        tovren_collect_directories("${subdirectory}" below)
        list(APPEND directories ${below})
    endforeach()
    set(${outList} ${directories} PARENT_SCOPE)
endfunction()

# JUCE's sources compile without warnings, in whichever folder's target compiles them: they are not
# the project's to change, and a user building the plug-in can do nothing about them (GCC 12 finds
# over seventy in JUCE 7.0.5, most of them -Wdangling-pointer in ListenerList's iterator). The
# project's own sources keep every warning, those from JUCE's headers included.
function(tovren_silence_juce_sources)
    tovren_collect_directories("${PROJECT_SOURCE_DIR}" directories)
    set_property(SOURCE ${TOVREN_JUCE_SOURCES} DIRECTORY ${directories} APPEND PROPERTY COMPILE_OPTIONS -w)
endfunction()
