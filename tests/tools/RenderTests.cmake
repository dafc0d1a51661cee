# tarnwell_render_tests: runs the built tarnwell-render on files it writes into a scratch folder.
# tarnwell_ardour_check: renders sessions through Ardour 7.3 and compares them with tarnwell-render
# (tools/ardour); not a ctest test, scripts/ardour-check.sh runs it.
# Included from tests/CMakeLists.txt, so paths are relative to tests/.

pkg_check_modules (TARNWELL_RENDER_TEST_FLAC REQUIRED IMPORTED_TARGET flac)  # writes the FLAC inputs
pkg_check_modules (TARNWELL_RENDER_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)  # CAF inputs, FLAC and CAF outputs

add_tarnwell_test (tarnwell_render_tests tools/RenderToolTest.cpp)
target_link_libraries (tarnwell_render_tests PRIVATE PkgConfig::TARNWELL_RENDER_TEST_FLAC PkgConfig::TARNWELL_RENDER_TEST_SNDFILE)
target_compile_definitions (tarnwell_render_tests PRIVATE
    TARNWELL_RENDER_PROGRAM="$<TARGET_FILE:tarnwell_render>"
    TARNWELL_VST3_BUNDLE="${TARNWELL_VST3_BUNDLE}"
    TARNWELL_DATA_DIR="${TARNWELL_DATA_DIR}"
    TARNWELL_FALLBACK_SOFA="${TARNWELL_FALLBACK_SOFA}")
add_dependencies (tarnwell_render_tests tarnwell_render Tarnwell_VST3)

add_executable (tarnwell_ardour_check tools/ArdourCheck.cpp)
target_link_libraries (tarnwell_ardour_check PRIVATE tarnwell_test_support)
target_compile_definitions (tarnwell_ardour_check PRIVATE
    TARNWELL_RENDER_PROGRAM="$<TARGET_FILE:tarnwell_render>"
    TARNWELL_VST3_BUNDLE="${TARNWELL_VST3_BUNDLE}"
    TARNWELL_LV2_BUNDLE="${TARNWELL_LV2_BUNDLE}"
    TARNWELL_ARDOUR_SCRIPTS="${CMAKE_CURRENT_SOURCE_DIR}/tools/ardour")
add_dependencies (tarnwell_ardour_check tarnwell_render Tarnwell_VST3 Tarnwell_LV2)
