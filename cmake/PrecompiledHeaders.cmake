# Precompiled JUCE headers (option TOVREN_PRECOMPILED_HEADERS). With clang, parsing JUCE's module
# headers is most of what a project source costs to compile in a Debug tree (about 4.5 of 5 s), and
# every source parses them again. Each library and test suite compiles them once instead.
#
# JUCE's own module sources, which the framework compiles too, define their settings before including
# their headers: they never take the precompiled header, and neither does a source with instruction
# set options of its own (a header compiled for other target options is refused, by clang as an error).

set(TOVREN_PRECOMPILED_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_dsp/juce_dsp.h>)

# JUCE's sources (cmake/JuceSources.cmake), as the top folder's targets list them.
function(tovren_skip_precompiled_headers_for_juce_sources)
    set_source_files_properties(${TOVREN_JUCE_SOURCES} DIRECTORY "${PROJECT_SOURCE_DIR}"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# target compiles the JUCE headers once, plus `extra` headers (e.g. <gtest/gtest.h>).
function(tovren_precompile_juce_headers target)
    if(TOVREN_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${TOVREN_PRECOMPILED_JUCE_HEADERS} ${ARGN})
    endif()
endfunction()

# target takes the precompiled header of `donor`, whose compile options it shares.
function(tovren_reuse_precompiled_headers target donor)
    if(TOVREN_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
endfunction()
