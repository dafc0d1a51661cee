# cmake --install: each format where its hosts look for it. Under the prefix by default, as a
# distribution packages it (DESTDIR=... cmake --install build --prefix /usr):
#   <prefix>/lib/vst3/Tarnwell.vst3, <prefix>/lib/lv2/Tarnwell.lv2, <prefix>/bin/tarnwell
# (the formats' own folders, which hosts search, not the multiarch library folder). With
# TARNWELL_INSTALL_FOR_USER, for the user who configures the build instead:
#   ~/.vst3/Tarnwell.vst3, ~/.lv2/Tarnwell.lv2, ~/.local/bin/tarnwell
# TARNWELL_VST3_INSTALL_DIR, TARNWELL_LV2_INSTALL_DIR and TARNWELL_BIN_INSTALL_DIR override
# either choice (a relative folder is under the prefix).

option (TARNWELL_INSTALL_FOR_USER "cmake --install puts the plug-ins in ~/.vst3 and ~/.lv2 and the application in ~/.local/bin" OFF)

set (TARNWELL_VST3_INSTALL_DIR "" CACHE STRING "Where cmake --install puts Tarnwell.vst3 (empty: the default)")
set (TARNWELL_LV2_INSTALL_DIR "" CACHE STRING "Where cmake --install puts Tarnwell.lv2 (empty: the default)")
set (TARNWELL_BIN_INSTALL_DIR "" CACHE STRING "Where cmake --install puts the standalone application (empty: the default)")

function (tarnwell_install_folder variable systemFolder userFolder)
    if (NOT "${${variable}}" STREQUAL "")
        set (folder "${${variable}}")
    elseif (TARNWELL_INSTALL_FOR_USER)
        set (folder "${userFolder}")
    else()
        set (folder "${systemFolder}")
    endif()

    set (${variable}_USED "${folder}" PARENT_SCOPE)
endfunction()

tarnwell_install_folder (TARNWELL_VST3_INSTALL_DIR "lib/vst3" "$ENV{HOME}/.vst3")
tarnwell_install_folder (TARNWELL_LV2_INSTALL_DIR "lib/lv2" "$ENV{HOME}/.lv2")
tarnwell_install_folder (TARNWELL_BIN_INSTALL_DIR "bin" "$ENV{HOME}/.local/bin")

install (DIRECTORY "${TARNWELL_VST3_BUNDLE}" DESTINATION "${TARNWELL_VST3_INSTALL_DIR_USED}" USE_SOURCE_PERMISSIONS)

if (TARGET Tarnwell_LV2)
    install (DIRECTORY "${TARNWELL_LV2_BUNDLE}" DESTINATION "${TARNWELL_LV2_INSTALL_DIR_USED}" USE_SOURCE_PERMISSIONS)
endif()

if (TARGET Tarnwell_Standalone)
    install (TARGETS Tarnwell_Standalone RUNTIME DESTINATION "${TARNWELL_BIN_INSTALL_DIR_USED}")
endif()
