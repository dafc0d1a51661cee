# tarnwell_render_tests: runs the built tarnwell-render on files it writes into a scratch folder,
# and renders its demo through a second host when the system has one (tools/ardour).
# Included from tests/CMakeLists.txt, so paths are relative to tests/.

pkg_check_modules (TARNWELL_RENDER_TEST_FLAC REQUIRED IMPORTED_TARGET flac)  # writes the FLAC inputs

add_tarnwell_test (tarnwell_render_tests tools/RenderToolTest.cpp)
target_link_libraries (tarnwell_render_tests PRIVATE PkgConfig::TARNWELL_RENDER_TEST_FLAC)
target_compile_definitions (tarnwell_render_tests PRIVATE
    TARNWELL_RENDER_PROGRAM="$<TARGET_FILE:tarnwell_render>"
    TARNWELL_VST3_BUNDLE="${TARNWELL_VST3_BUNDLE}"
    TARNWELL_ARDOUR_SCRIPTS="${CMAKE_CURRENT_SOURCE_DIR}/tools/ardour")
add_dependencies (tarnwell_render_tests tarnwell_render Tarnwell_VST3)
