# The LV2 plug-in and the standalone application, tested from outside as hosts and users meet
# them: tarnwell_lv2_tests runs Debian's lilv tools on the bundle and hosts it in-process with
# lilv; tarnwell_standalone_tests starts the application on a JACK server of its own.
# Included from tests/CMakeLists.txt, so paths are relative to tests/.

if (NOT TARGET Tarnwell_LV2)
    return()
endif()

pkg_check_modules (TARNWELL_LILV REQUIRED IMPORTED_TARGET lilv-0)
pkg_check_modules (TARNWELL_JACK REQUIRED IMPORTED_TARGET jack)

add_library (tarnwell_format_test_support STATIC formats/AudioFiles.cpp formats/ChildProgram.cpp)
target_link_libraries (tarnwell_format_test_support PUBLIC tarnwell_test_support)

add_tarnwell_test (tarnwell_lv2_tests formats/Lv2ApplyTest.cpp formats/Lv2HostedTest.cpp formats/Lv2TestHost.cpp
                   ui/DisplaySupport.cpp)
target_link_libraries (tarnwell_lv2_tests PRIVATE
    tarnwell_format_test_support tarnwell_host_support PkgConfig::TARNWELL_LILV ${CMAKE_DL_LIBS})
target_compile_definitions (tarnwell_lv2_tests PRIVATE
    TARNWELL_LV2_BUNDLE="${TARNWELL_LV2_BUNDLE}"
    TARNWELL_RENDER_PROGRAM="$<TARGET_FILE:tarnwell_render>")
add_dependencies (tarnwell_lv2_tests Tarnwell_LV2 tarnwell_render)

add_tarnwell_test (tarnwell_standalone_tests formats/StandaloneSmokeTest.cpp)
target_link_libraries (tarnwell_standalone_tests PRIVATE tarnwell_format_test_support PkgConfig::TARNWELL_JACK)
target_compile_definitions (tarnwell_standalone_tests PRIVATE
    TARNWELL_STANDALONE_PROGRAM="$<TARGET_FILE:Tarnwell_Standalone>"
    TARNWELL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies (tarnwell_standalone_tests Tarnwell_Standalone)

# The package layout of cmake --install, checked while the folders are the defaults.
if (NOT TARNWELL_INSTALL_FOR_USER AND TARNWELL_VST3_INSTALL_DIR STREQUAL "" AND TARNWELL_LV2_INSTALL_DIR STREQUAL ""
    AND TARNWELL_BIN_INSTALL_DIR STREQUAL "")
    add_test (NAME InstallLayout.EachFormatLandsWhereItsHostsLook
              COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSCRATCH=${CMAKE_BINARY_DIR}/install-check
                      -DLV2_URI=${TARNWELL_LV2_URI} -P "${CMAKE_CURRENT_SOURCE_DIR}/formats/InstallCheck.cmake")
endif()
