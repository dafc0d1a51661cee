# PNG and JPEG for MinGW builds. Debian's framework package decodes images with the system's
# libpng and libjpeg, which Debian does not build for MinGW. This swaps the graphics module's
# unit for a copy, made at configure time from the installed module, whose image loaders are
# replaced by source/platform/windows/StbImageFormats.cpp (stb_image, Debian's libstb-dev).
# Copying at configure time keeps the module's other sources exactly as installed.

include_guard (GLOBAL)

# stb's headers sit alone in their folder, so adding it cannot shadow the MinGW system headers.
find_path (TARNWELL_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path (TARNWELL_STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if (NOT TARNWELL_STB_INCLUDE_DIR)
    message (FATAL_ERROR "stb_image.h not found (Debian: libstb-dev)")
endif()

set (tarnwell_graphics_module "${JUCE_MODULES_DIR}/juce_graphics")
set (tarnwell_graphics_unit "${CMAKE_BINARY_DIR}/platform/juce_graphics_stb.cpp")
set (tarnwell_stb_formats "${CMAKE_CURRENT_LIST_DIR}/../source/platform/windows/StbImageFormats.cpp")
get_filename_component (tarnwell_stb_formats "${tarnwell_stb_formats}" ABSOLUTE)

file (READ "${tarnwell_graphics_module}/juce_graphics.cpp" tarnwell_unit)

foreach (loader JPEGLoader PNGLoader)
    set (line "#include \"image_formats/juce_${loader}.cpp\"")
    string (FIND "${tarnwell_unit}" "${line}" found)
    if (found EQUAL -1)
        message (FATAL_ERROR "${tarnwell_graphics_module}/juce_graphics.cpp no longer includes juce_${loader}.cpp")
    endif()
    string (REPLACE "${line}" "" tarnwell_unit "${tarnwell_unit}")
endforeach()

string (REPLACE "#include \"image_formats/juce_GIFLoader.cpp\""
                "#include \"image_formats/juce_GIFLoader.cpp\"\n#include \"${tarnwell_stb_formats}\""
                tarnwell_unit "${tarnwell_unit}")

file (CONFIGURE OUTPUT "${tarnwell_graphics_unit}" CONTENT "${tarnwell_unit}" @ONLY)
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
              "${tarnwell_graphics_module}/juce_graphics.cpp")

# The copy's relative includes resolve through the module folder.
set_source_files_properties ("${tarnwell_graphics_unit}" PROPERTIES
    INCLUDE_DIRECTORIES "${tarnwell_graphics_module};${TARNWELL_STB_INCLUDE_DIR}"
    OBJECT_DEPENDS "${tarnwell_stb_formats}")

get_target_property (tarnwell_graphics_sources juce_graphics INTERFACE_SOURCES)
list (TRANSFORM tarnwell_graphics_sources REPLACE "^.*/juce_graphics/juce_graphics\\.cpp$" "${tarnwell_graphics_unit}")
set_target_properties (juce_graphics PROPERTIES INTERFACE_SOURCES "${tarnwell_graphics_sources}")
