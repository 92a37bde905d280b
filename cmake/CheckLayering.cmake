# Checks that the include directives follow the layering (run by CTest as "layering"):
#   cmake -DTOVREN_SOURCE_DIR=<repository root> -P cmake/CheckLayering.cmake
#
# - framework/ never includes product/;
# - a framework folder includes only its own and lower folders, in the order of
#   cmake/FrameworkLayers.cmake (a framework folder missing there is an error, so a new one gets
#   a place);
# - dsp_toolkit/ includes neither the framework, nor the product, nor JUCE;
# - a toolkit folder includes only its own and lower folders, in the order of
#   cmake/ToolkitLayers.cmake, and the root's base headers; the umbrella header stands above them all;
# - no framework source outside framework/constants/ writes the product's name or slug (from
#   cmake/ProductIdentity.cmake) as a word in a string literal: the framework asks the product who it
#   is. Comments may name the product; node and parameter identifiers that merely contain the name
#   ("QVXTovrenNode_Main") are not the name.
# Every offence is printed with its file; the script fails when there is any.

cmake_policy(SET CMP0057 NEW)   # if(... IN_LIST ...)

if(NOT TOVREN_SOURCE_DIR)
    message(FATAL_ERROR "Pass -DTOVREN_SOURCE_DIR=<repository root>")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/FrameworkLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ProductIdentity.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ToolkitLayers.cmake)

# The index of a repository path in a list of layer folders (-1 outside them all).
function(layer_of path layersVar outIndex)
    set(found -1)
    set(index 0)
    foreach(layer ${${layersVar}})
        if(path MATCHES "^${layer}/")
            set(found ${index})
        endif()
        math(EXPR index "${index} + 1")
    endforeach()
    set(${outIndex} ${found} PARENT_SCOPE)
endfunction()

set(faults "")

function(read_includes file outList)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(${outList} "${lines}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE frameworkFiles RELATIVE "${TOVREN_SOURCE_DIR}"
    "${TOVREN_SOURCE_DIR}/framework/*.h" "${TOVREN_SOURCE_DIR}/framework/*.cpp")

foreach(file ${frameworkFiles})
    layer_of("${file}" TOVREN_FRAMEWORK_LAYERS ownLayer)
    if(ownLayer EQUAL -1)
        list(APPEND faults "${file}: its folder has no place in the framework's layers (cmake/FrameworkLayers.cmake)")
        continue()
    endif()

    read_includes("${TOVREN_SOURCE_DIR}/${file}" includes)
    foreach(line ${includes})
        if(NOT line MATCHES "\"([^\"]+)\"")
            continue()
        endif()
        set(target "${CMAKE_MATCH_1}")

        if(target MATCHES "^product/")
            list(APPEND faults "${file}: ${line} (the framework does not know the product)")
        elseif(target MATCHES "^framework/")
            layer_of("${target}" TOVREN_FRAMEWORK_LAYERS targetLayer)
            if(targetLayer GREATER ownLayer)
                list(GET TOVREN_FRAMEWORK_LAYERS ${targetLayer} targetFolder)
                list(APPEND faults "${file}: ${line} (a lower folder includes ${targetFolder})")
            endif()
        endif()
    endforeach()
endforeach()

# The string literals of a C++ source that hold the product's name or slug as a word (not inside a
# longer identifier). Comments are dropped first; a "//" counts as a comment only after a blank or at
# a line's start, so addresses in literals ("https://...") survive. Semicolons are neutralised, as
# CMake would split the text into a list at each.
function(find_product_literals file outList)
    file(READ "${file}" text)
    string(REPLACE ";" "," text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
    string(REGEX REPLACE "(^|[ \t\n])//[^\n]*" "\\1" text "${text}")
    string(REGEX MATCHALL "\"([^\"\\\n]|\\\\.)*\"" literals "${text}")
    set(found "")
    foreach(literal ${literals})
        foreach(word "${TOVREN_PRODUCT_NAME}" "${TOVREN_PRODUCT_SLUG}")
            if(literal MATCHES "[^A-Za-z0-9_]${word}[^A-Za-z0-9_]")
                list(APPEND found "${literal}")
                break()
            endif()
        endforeach()
    endforeach()
    set(${outList} "${found}" PARENT_SCOPE)
endfunction()

if(NOT TOVREN_PRODUCT_NAME OR NOT TOVREN_PRODUCT_SLUG)
    message(FATAL_ERROR "cmake/ProductIdentity.cmake names no product")
endif()

foreach(file ${frameworkFiles})
    if(file MATCHES "^framework/constants/")
        continue()
    endif()
    find_product_literals("${TOVREN_SOURCE_DIR}/${file}" literals)
    foreach(literal ${literals})
        list(APPEND faults "${file}: ${literal} (the framework asks the product for its name and slug)")
    endforeach()
endforeach()

file(GLOB_RECURSE toolkitFiles RELATIVE "${TOVREN_SOURCE_DIR}"
    "${TOVREN_SOURCE_DIR}/dsp_toolkit/*.h" "${TOVREN_SOURCE_DIR}/dsp_toolkit/*.cpp")

# The umbrella header sits just below the examples, above every folder it gathers.
list(LENGTH TOVREN_TOOLKIT_LAYERS numToolkitLayers)
math(EXPR umbrellaLayer "${numToolkitLayers} - 1")
# The root's other headers (export mark, shared value types) lie below every folder.
set(toolkitBaseHeaders "dsp_toolkit/ToolkitExport.h" "dsp_toolkit/ToolkitTypes.h")
set(toolkitUmbrellaHeader "dsp_toolkit/DspToolkit.h")

function(toolkit_layer_of path outIndex)
    if(path STREQUAL toolkitUmbrellaHeader)
        set(${outIndex} ${umbrellaLayer} PARENT_SCOPE)
    else()
        layer_of("${path}" TOVREN_TOOLKIT_LAYERS found)
        if(found GREATER_EQUAL umbrellaLayer)
            math(EXPR found "${found} + 1")
        endif()
        set(${outIndex} ${found} PARENT_SCOPE)
    endif()
endfunction()

foreach(file ${toolkitFiles})
    if(file IN_LIST toolkitBaseHeaders)
        continue()
    endif()
    toolkit_layer_of("${file}" ownLayer)
    if(ownLayer EQUAL -1 AND NOT file MATCHES "/tools/")
        list(APPEND faults "${file}: its folder has no place in the toolkit's layers (cmake/ToolkitLayers.cmake)")
        continue()
    endif()

    read_includes("${TOVREN_SOURCE_DIR}/${file}" includes)
    foreach(line ${includes})
        if(line MATCHES "[<\"](framework|product)/" OR line MATCHES "<juce_")
            list(APPEND faults "${file}: ${line} (the DSP toolkit stands alone)")
        elseif(line MATCHES "\"(dsp_toolkit/[^\"]+)\"")
            set(target "${CMAKE_MATCH_1}")
            if(NOT target IN_LIST toolkitBaseHeaders)
                toolkit_layer_of("${target}" targetLayer)
                if(targetLayer GREATER ownLayer)
                    list(APPEND faults "${file}: ${line} (a lower toolkit folder includes a higher one)")
                endif()
            endif()
        endif()
    endforeach()
endforeach()

list(LENGTH frameworkFiles numFramework)
if(numFramework EQUAL 0)
    message(FATAL_ERROR "No framework sources below ${TOVREN_SOURCE_DIR}")
endif()

if(faults)
    foreach(fault ${faults})
        message("${fault}")
    endforeach()
    list(LENGTH faults numFaults)
    message(FATAL_ERROR "${numFaults} fault(s) break the layering")
endif()

list(LENGTH toolkitFiles numToolkit)
message("Layering kept: ${numFramework} framework files, ${numToolkit} toolkit files")
