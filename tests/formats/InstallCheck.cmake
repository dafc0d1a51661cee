# Installs the build as a package would (DESTDIR, prefix /usr) into a scratch folder and checks
# that every format lands in its own folder, that an LV2 host finds the installed bundle, and
# that the installed renderer renders with the installed VST 3 bundle.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DLV2_URI=... -P InstallCheck.cmake

file (REMOVE_RECURSE "${SCRATCH}")
set (ENV{DESTDIR} "${SCRATCH}")
execute_process (COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "cmake --install failed")
endif()

foreach (expected "lib/vst3/Tarnwell.vst3/Contents/x86_64-linux/Tarnwell.so" "lib/lv2/Tarnwell.lv2/libTarnwell.so"
                  "lib/lv2/Tarnwell.lv2/manifest.ttl" "lib/lv2/Tarnwell.lv2/dsp.ttl" "lib/lv2/Tarnwell.lv2/ui.ttl"
                  "bin/tarnwell" "bin/tarnwell-render" "share/doc/tarnwell/tarnwell-render.md")
    if (NOT EXISTS "${SCRATCH}/usr/${expected}")
        message (FATAL_ERROR "not installed: /usr/${expected}")
    endif()
endforeach()

execute_process (COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${SCRATCH}/usr/lib/lv2" lv2info "${LV2_URI}"
                 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)

if (NOT result EQUAL 0 OR NOT errors STREQUAL "" OR NOT output MATCHES "Bundle: +file://${SCRATCH}/usr/lib/lv2/Tarnwell.lv2/")
    message (FATAL_ERROR "lv2info does not find the installed bundle:\n${output}${errors}")
endif()

execute_process (COMMAND "${SCRATCH}/usr/bin/tarnwell-render" --demo Stereo "${SCRATCH}/demo.wav"
                 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)

if (NOT result EQUAL 0 OR NOT output MATCHES "Plug-in: +Tarnwell [0-9.]+ \\(${SCRATCH}/usr/lib/vst3/Tarnwell.vst3\\)")
    message (FATAL_ERROR "the installed renderer does not render with the installed bundle:\n${output}${errors}")
endif()

file (REMOVE_RECURSE "${SCRATCH}")
