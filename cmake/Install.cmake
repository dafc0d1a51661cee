# cmake --install: each format where its hosts look for it. Under the prefix by default, as a
# distribution packages it (DESTDIR=... cmake --install build --prefix /usr):
#   <prefix>/lib/vst3/Tarnwell.vst3, <prefix>/lib/lv2/Tarnwell.lv2, <prefix>/bin/tarnwell,
#   <prefix>/bin/tarnwell-render and its manual, <prefix>/share/doc/tarnwell/tarnwell-render.md
# (the formats' own folders, which hosts search, not the multiarch library folder). With
# TARNWELL_INSTALL_FOR_USER, for the user who configures the build instead:
#   ~/.vst3/Tarnwell.vst3, ~/.lv2/Tarnwell.lv2, ~/.local/bin/tarnwell, ~/.local/bin/tarnwell-render,
#   ~/.local/share/doc/tarnwell/tarnwell-render.md
# TARNWELL_VST3_INSTALL_DIR, TARNWELL_LV2_INSTALL_DIR and TARNWELL_BIN_INSTALL_DIR override
# either choice (a relative folder is under the prefix). The installed renderer loads the
# installed VST 3 bundle; run from the build folder, it loads the one built there.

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

if (TARNWELL_INSTALL_FOR_USER)
    set (tarnwell_doc_install_dir "$ENV{HOME}/.local/share/doc/tarnwell")
else()
    set (tarnwell_doc_install_dir "share/doc/tarnwell")
endif()

install (DIRECTORY "${TARNWELL_VST3_BUNDLE}" DESTINATION "${TARNWELL_VST3_INSTALL_DIR_USED}" USE_SOURCE_PERMISSIONS)

if (TARGET Tarnwell_LV2)
    install (DIRECTORY "${TARNWELL_LV2_BUNDLE}" DESTINATION "${TARNWELL_LV2_INSTALL_DIR_USED}" USE_SOURCE_PERMISSIONS)
endif()

if (TARGET Tarnwell_Standalone)
    install (TARGETS Tarnwell_Standalone RUNTIME DESTINATION "${TARNWELL_BIN_INSTALL_DIR_USED}")
endif()

if (TARGET tarnwell_render)
    install (TARGETS tarnwell_render RUNTIME DESTINATION "${TARNWELL_BIN_INSTALL_DIR_USED}")
    install (FILES "${PROJECT_SOURCE_DIR}/docs/tarnwell-render.md" DESTINATION "${tarnwell_doc_install_dir}")

    # Where the installed renderer finds the installed bundle: relative to its own folder when
    # both folders are under the prefix, which may still change at install time.
    if (IS_ABSOLUTE "${TARNWELL_VST3_INSTALL_DIR_USED}")
        set (tarnwell_installed_bundle "${TARNWELL_VST3_INSTALL_DIR_USED}/Tarnwell.vst3")
    elseif (IS_ABSOLUTE "${TARNWELL_BIN_INSTALL_DIR_USED}")
        set (tarnwell_installed_bundle "${CMAKE_INSTALL_PREFIX}/${TARNWELL_VST3_INSTALL_DIR_USED}/Tarnwell.vst3")
    else()
        file (RELATIVE_PATH tarnwell_installed_bundle "/prefix/${TARNWELL_BIN_INSTALL_DIR_USED}"
              "/prefix/${TARNWELL_VST3_INSTALL_DIR_USED}/Tarnwell.vst3")
    endif()

    target_compile_definitions (tarnwell_render PRIVATE
        TARNWELL_INSTALLED_BUNDLE="${tarnwell_installed_bundle}"
        TARNWELL_BUILD_TOOLS_DIR="$<TARGET_FILE_DIR:tarnwell_render>")
endif()
