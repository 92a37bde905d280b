# Turns every compiler warning in the project's own sources into an error (option
# TOVREN_WARNINGS_AS_ERRORS; CI switches it on in all three of its trees, one gcc and two clang).
# JUCE's module sources, which the targets compile too, are left out (they compile without warnings:
# cmake/JuceSources.cmake), and files generated into the build tree keep their warnings as warnings:
# they are not ours to change.

# Every target defined in `directory` and the folders below it.
function(tovren_collect_targets directory outList)
    tovren_collect_directories("${directory}" directories)
    set(targets "")
    foreach(folder ${directories})
        get_property(here DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND targets ${here})
    endforeach()
    set(${outList} ${targets} PARENT_SCOPE)
endfunction()

function(tovren_warnings_as_errors)
    set(errorOptions -Werror)
    # CI builds its ThreadSanitizer tree with clang. A developer's gcc tree with
    # -DTOVREN_SANITIZE=thread notes that gcc's ThreadSanitizer does not model standalone fences (the
    # LFO ring's seqlock uses one): that note stays a warning, so such a tree still builds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND errorOptions -Wno-error=tsan)
    endif()
    tovren_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(sourceDir ${target} SOURCE_DIR)
        set(own "")
        foreach(source ${sources})
            if(source MATCHES "^\\$<")    # generator expressions name JUCE's own files
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
            if(path MATCHES "\\.(c|cc|cpp|cxx)$"
               AND path MATCHES "^${PROJECT_SOURCE_DIR}/"
               AND NOT path MATCHES "^${PROJECT_BINARY_DIR}/")
                list(APPEND own "${path}")
            endif()
        endforeach()
        if(own)
            set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${errorOptions})
        endif()
    endforeach()
endfunction()
