# Embedded assets, one group per family, each with its own namespace. The images are our own
# artwork (tools/artwork draws them); the typeface comes from the system's Roboto package.

set (TARNWELL_FONT_FILE "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"
     CACHE FILEPATH "Roboto Medium typeface embedded into the plug-in")

if (NOT EXISTS "${TARNWELL_FONT_FILE}")
    message (FATAL_ERROR "Roboto Medium not found at ${TARNWELL_FONT_FILE} (scripts/setup.sh installs it)")
endif()

function (tarnwell_add_resource_group target namespace directory)
    file (GLOB files CONFIGURE_DEPENDS "${directory}/*.png" "${directory}/*.ttf")
    list (SORT files)
    list (APPEND files ${ARGN})

    if (NOT files)
        # A group whose artwork is not drawn yet still answers lookups, with nothing.
        set (folder "${CMAKE_CURRENT_BINARY_DIR}/empty_resources_${target}")
        file (WRITE "${folder}/${namespace}.h"
              "#pragma once\nnamespace ${namespace}\n{\n"
              "    inline const char* getNamedResource (const char*, int& size) { size = 0; return nullptr; }\n}\n")
        add_library (${target} INTERFACE)
        target_include_directories (${target} INTERFACE "${folder}")
        return()
    endif()

    juce_add_binary_data (${target} NAMESPACE ${namespace} HEADER_NAME ${namespace}.h SOURCES ${files})
endfunction()

set (TARNWELL_RESOURCES "${CMAKE_CURRENT_SOURCE_DIR}/resources")

tarnwell_add_resource_group (tarnwell_active_icons   ActiveSpeakerIcons   "${TARNWELL_RESOURCES}/speaker_icons/active")
tarnwell_add_resource_group (tarnwell_inactive_icons InactiveSpeakerIcons "${TARNWELL_RESOURCES}/speaker_icons/inactive")
tarnwell_add_resource_group (tarnwell_ui_images      UiImages             "${TARNWELL_RESOURCES}/ui")
tarnwell_add_resource_group (tarnwell_fonts          Fonts                "${TARNWELL_RESOURCES}/fonts" "${TARNWELL_FONT_FILE}")
