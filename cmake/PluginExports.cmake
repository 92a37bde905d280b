# What a plug-in binary exports: its format's entry points and the DSP toolkit's marked operations
# (dsp_toolkit/ToolkitExport.h), nothing else. Hosts load each plug-in with RTLD_LOCAL, yet the dynamic
# linker binds a symbol of unique binding (g++ gives it to the static data of inline functions and
# templates) to the first definition loaded anywhere in the process, and any name the host or a
# library loaded globally defines takes the place of the binary's own: two binaries carrying JUCE and
# the framework, such as this plug-in's LV2 and VST3 in one session, would run each other's code on
# each other's data. Everything linked into the binaries is compiled with hidden visibility, inline
# functions included; the linker's version script below keeps the rest local too (the standard
# library's templates, which its headers mark visible, and whatever a library marks by hand, such as
# the entry points of JUCE's LV2 wrapper, renamed behind the plug-in's own).
#
# The toolkit's names as the compiler mangles them: its namespaces icstdsp and hiir, its class PolyBLEP
# (with its type information and virtual table) and the reverb's C functions. A pattern exports only
# what is visible: the toolkit's own internals are hidden when they are compiled.
set(TOVREN_TOOLKIT_EXPORT_PATTERNS
    "_ZN7icstdsp*" "_ZNK7icstdsp*" "_ZT[ISV]N7icstdsp*"
    "_ZN4hiir*" "_ZNK4hiir*" "_ZT[ISV]N4hiir*"
    "_ZN8PolyBLEP*" "_ZNK8PolyBLEP*" "_ZT[ISV]8PolyBLEP"
    "DattorroVerb_*")

# target exports the symbols named after it (its format's entry points) and the toolkit's.
function(tovren_export_only target)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
    list(JOIN ARGN ";\n        " entryPoints)
    list(JOIN TOVREN_TOOLKIT_EXPORT_PATTERNS ";\n        " toolkit)
    file(WRITE "${script}.in"
        "{\n    global:\n        ${entryPoints};\n        ${toolkit};\n    local:\n        *;\n};\n")
    # Rewritten only when it changes, so an unchanged configure relinks nothing.
    configure_file("${script}.in" "${script}" COPYONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

# Hidden visibility for a library whose code the plug-in binaries carry (the format targets and
# JUCE's shared plug-in code have it from JUCE already).
function(tovren_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
