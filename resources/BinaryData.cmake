# Embedded resources: the project's own SVG icons and the interface fonts, compiled into one
# binary-data library (namespace BinaryData, header <BinaryData.h>) that tovren_framework links.
# The fonts come from Debian's font packages (scripts/install-deps.sh installs them); their licences
# (SIL Open Font License 1.1, Apache 2.0, Bitstream Vera) are listed in docs/architecture.md.

set(TOVREN_FONT_FILES
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf|fonts-inter"
    "/usr/share/fonts/opentype/league-mono/LeagueMono-ExtendedSemiBold.otf|fonts-league-mono"
    "/usr/share/fonts/opentype/league-mono/LeagueMono-Medium.otf|fonts-league-mono"
    "/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf|fonts-motoya-l-maruberi"
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf|fonts-dejavu-core")

# Splits a "first|second" entry of the lists in this file.
macro(tovren_split_entry entry first second)
    string(REPLACE "|" ";" _tovrenPair "${entry}")
    list(GET _tovrenPair 0 ${first})
    list(GET _tovrenPair 1 ${second})
endmacro()

set(TOVREN_FONT_SOURCES)
foreach(entry IN LISTS TOVREN_FONT_FILES)
    tovren_split_entry("${entry}" fontFile fontPackage)
    if(NOT EXISTS "${fontFile}")
        message(FATAL_ERROR "Font file ${fontFile} is missing: install the Debian package "
                            "'${fontPackage}' (scripts/install-deps.sh installs every package the build needs).")
    endif()
    list(APPEND TOVREN_FONT_SOURCES "${fontFile}")
endforeach()

# Every icon, listed by hand.
set(TOVREN_ICON_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/icons/Arrow_Down.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Auth_Header_Tovren.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Arrow_Icon_Left.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Arrow_Icon_Right.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Broken_Link_Icon_24x24.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Checkbox_Check.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/FX_Power_Button.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Floating_Panel_Exit_Icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Offline_Button_Icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Offline_Button_Tab.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Online_Button_Icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Online_Button_Tab.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Output_Clip_Small.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Phaser_Crossfeed_Icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Question_Effect_Topbar.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Randomize_Effect_Topbar.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Save_Effect_Topbar.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Send_Icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Small_Knob_Gear.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Vantor_TopBar_Global_Settings_Icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/Vantor_TopBar_Notification_Bell.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/actionable_issue_panel_bell_icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/actionable_issue_panel_bell_icon_small.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/actionable_issue_panel_logo_icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/actionable_issue_panel_urgent_icon.svg"
    "${CMAKE_CURRENT_LIST_DIR}/icons/actionable_issue_panel_urgent_icon_small.svg")

# The project's own bitmaps; scripts/draw-backplate.py draws the backplate.
set(TOVREN_IMAGE_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/images/Tovren_Backplate.png")

juce_add_binary_data(tovren_binary_data
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${TOVREN_ICON_SOURCES} ${TOVREN_IMAGE_SOURCES} ${TOVREN_FONT_SOURCES})
set_target_properties(tovren_binary_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
tovren_hide_symbols(tovren_binary_data)
target_link_libraries(tovren_framework PUBLIC tovren_binary_data)

# The fonts' licence texts, copied into a "Licences" folder of every bundle the plug-in target makes
# (VST3: under Contents/Resources; beside the executable for the standalone application). Called with the plug-in's shared target.
set(TOVREN_FONT_LICENCES
    "/usr/share/doc/fonts-inter/copyright|Inter.txt"
    "/usr/share/doc/fonts-league-mono/copyright|LeagueMono.txt"
    "/usr/share/doc/fonts-motoya-l-maruberi/copyright|MotoyaLMaruberi.txt"
    "/usr/share/doc/fonts-dejavu-core/copyright|DejaVuSans.txt"
    "/usr/share/common-licenses/Apache-2.0|Apache-2.0.txt")

function(tovren_copy_font_licences plugin)
    foreach(format VST3 LV2 Standalone)
        set(formatTarget ${plugin}_${format})
        if(NOT TARGET ${formatTarget})
            continue()
        endif()
        get_target_property(bundle ${formatTarget} JUCE_PLUGIN_ARTEFACT_FILE)
        if(format STREQUAL "Standalone")
            set(folder "$<TARGET_FILE_DIR:${formatTarget}>/Licences")
        elseif(format STREQUAL "VST3")
            set(folder "${bundle}/Contents/Resources/Licences")
        else()
            set(folder "${bundle}/Licences")
        endif()
        add_custom_command(TARGET ${formatTarget} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}")
        foreach(entry IN LISTS TOVREN_FONT_LICENCES)
            tovren_split_entry("${entry}" licenceFile licenceName)
            if(NOT EXISTS "${licenceFile}")
                message(FATAL_ERROR "Font licence ${licenceFile} is missing: install the font packages "
                                    "(scripts/install-deps.sh).")
            endif()
            add_custom_command(TARGET ${formatTarget} POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E copy_if_different "${licenceFile}" "${folder}/${licenceName}")
        endforeach()
    endforeach()
endfunction()
