# Removes the maker's e-mail line from a dsp.ttl written by JUCE's LV2 helper when its address is
# empty: `foaf:mbox <>` is a relative reference, which LV2 hosts resolve to the file itself.
# Usage: cmake -D DESCRIPTION=<bundle>/dsp.ttl -P LV2DescriptionWithoutEmptyAddress.cmake
if(NOT EXISTS "${DESCRIPTION}")
    message(FATAL_ERROR "No LV2 description at '${DESCRIPTION}'")
endif()

file(READ "${DESCRIPTION}" text)
string(REGEX REPLACE "[ \t]*foaf:mbox[ \t]*<>[ \t]*;[ \t]*\n" "" fixed "${text}")

if(NOT fixed STREQUAL text)
    file(WRITE "${DESCRIPTION}" "${fixed}")
endif()
