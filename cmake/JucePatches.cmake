# A small mend of the framework's VST 3 client, for the one framework version it was made for
# (cmake/patches/juce-7.0.5-vst3-client.patch says what and why). At configure time the two
# installed files it touches are copied into the build folder and patched there, and the
# client's compilation unit is swapped for one that includes the patched wrapper; the installed
# framework stays as it is. Another framework version builds its client unchanged.

include_guard (GLOBAL)

set (tarnwell_vst3_client_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-client.patch")

if (NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
    message (STATUS "Framework ${JUCE_VERSION}: its VST 3 client is built as installed "
                    "(${tarnwell_vst3_client_patch} is for 7.0.5 only)")
    return()
endif()

find_program (TARNWELL_PATCH_PROGRAM patch)

if (NOT TARNWELL_PATCH_PROGRAM)
    message (FATAL_ERROR "patch not found (Debian: patch)")
endif()

set (tarnwell_patched_dir "${CMAKE_BINARY_DIR}/juce-patched")
set (tarnwell_patching_dir "${CMAKE_BINARY_DIR}/juce-patching")
set (tarnwell_patched_files
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_processors/format_types/juce_VST3Common.h)

# Patched in a scratch folder, then copied only where it changed, so that configuring again
# does not rebuild the client.
file (REMOVE_RECURSE "${tarnwell_patching_dir}")

foreach (file IN LISTS tarnwell_patched_files)
    get_filename_component (folder "${tarnwell_patching_dir}/${file}" DIRECTORY)
    file (COPY "${JUCE_MODULES_DIR}/${file}" DESTINATION "${folder}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JUCE_MODULES_DIR}/${file}")
endforeach()

execute_process (COMMAND "${TARNWELL_PATCH_PROGRAM}" --batch --forward --quiet -p1
                         -d "${tarnwell_patching_dir}" -i "${tarnwell_vst3_client_patch}"
                 RESULT_VARIABLE tarnwell_patch_result
                 OUTPUT_VARIABLE tarnwell_patch_output
                 ERROR_VARIABLE tarnwell_patch_output)

if (NOT tarnwell_patch_result EQUAL 0)
    message (FATAL_ERROR "${tarnwell_vst3_client_patch} does not apply to the framework in "
                         "${JUCE_MODULES_DIR}:\n${tarnwell_patch_output}")
endif()

foreach (file IN LISTS tarnwell_patched_files)
    get_filename_component (folder "${tarnwell_patched_dir}/${file}" DIRECTORY)
    file (MAKE_DIRECTORY "${folder}")
    file (COPY_FILE "${tarnwell_patching_dir}/${file}" "${tarnwell_patched_dir}/${file}" ONLY_IF_DIFFERENT)
endforeach()

file (REMOVE_RECURSE "${tarnwell_patching_dir}")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tarnwell_vst3_client_patch}")
message (STATUS "Framework 7.0.5: its VST 3 client is built with ${tarnwell_vst3_client_patch} "
                "(patched copies in ${tarnwell_patched_dir})")

set (tarnwell_vst3_unit "${tarnwell_patched_dir}/juce_audio_plugin_client_VST3.cpp")
file (CONFIGURE OUTPUT "${tarnwell_vst3_unit}" CONTENT
      "// The framework's VST 3 client unit, with its wrapper patched (cmake/JucePatches.cmake).\n#include \"${tarnwell_patched_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp\"\n")

# The wrapper's own relative includes ("../utility/...") resolve through its installed folder.
set_source_files_properties ("${tarnwell_vst3_unit}" PROPERTIES
    INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3"
    OBJECT_DEPENDS "${tarnwell_vst3_client_patch}")

get_target_property (tarnwell_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM tarnwell_vst3_sources REPLACE "^.*/juce_audio_plugin_client/juce_audio_plugin_client_VST3\\.cpp$"
                                              "${tarnwell_vst3_unit}")
set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${tarnwell_vst3_sources}")
