# Declares in a dsp.ttl written by JUCE's LV2 helper that the plug-in's state restore may run beside
# its audio calls (state:threadSafeRestore), so hosts that honour it restore without holding their
# audio thread. Declared as LV2 defines it, an optional feature (what lilv_plugin_has_feature reads,
# as jalv, Ardour and Carla ask), and as JUCE 7.0.5's LV2 host looks for it, as extension data.
# Usage: cmake -D DESCRIPTION=<bundle>/dsp.ttl -P LV2DescriptionThreadSafeRestore.cmake
if(NOT EXISTS "${DESCRIPTION}")
    message(FATAL_ERROR "No LV2 description at '${DESCRIPTION}'")
endif()

file(READ "${DESCRIPTION}" text)

if(text MATCHES "state:threadSafeRestore")
    return()
endif()

# The plug-in's own extension data, as JUCE writes it once in the plug-in's description.
set(anchor "\tlv2:extensionData\n\t\tstate:interface ;\n")
string(FIND "${text}" "${anchor}" first)
string(FIND "${text}" "${anchor}" last REVERSE)
if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "'${DESCRIPTION}' does not name the state interface once as JUCE 7.0.5 writes it: "
                        "the thread-safe restore cannot be declared")
endif()

string(REPLACE "${anchor}"
               "\tlv2:extensionData\n\t\tstate:interface ,\n\t\tstate:threadSafeRestore ;\n\tlv2:optionalFeature\n\t\tstate:threadSafeRestore ;\n"
               declared "${text}")
file(WRITE "${DESCRIPTION}" "${declared}")
