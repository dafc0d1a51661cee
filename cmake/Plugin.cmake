# The plug-in. juce_add_plugin makes one target per format ("Tarnwell_VST3", "Tarnwell_LV2",
# "Tarnwell_Standalone") and the static shared-code library "Tarnwell", which holds the JUCE
# modules and all of source/. The formats, tools, tests and benchmarks link that same library, so
# the JUCE modules compile once.

set (TARNWELL_VENDOR_URL "https://velnor.example" CACHE STRING "Vendor web address in the VST 3 factory")
set (TARNWELL_VENDOR_EMAIL "support@velnor.example" CACHE STRING "Vendor e-mail address in the VST 3 factory")
set (TARNWELL_DOCUMENTATION_URL "https://velnor.example/tarnwell/manual" CACHE STRING
     "Documentation page that the editor's help button opens")

# LV2 and the standalone application are built for Linux; the Windows cross build makes the VST 3
# module, which is what scripts/windows-check.sh proves under Wine.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set (TARNWELL_FORMATS VST3 LV2 Standalone)
else()
    set (TARNWELL_FORMATS VST3)
endif()

# Hosts keep LV2 plug-ins in their sessions by this URI: it must never change, whatever the vendor
# address is set to.
set (TARNWELL_LV2_URI "https://velnor.example/plugins/tarnwell")

juce_add_plugin (Tarnwell
    PRODUCT_NAME "Tarnwell"
    COMPANY_NAME "Velnor"
    COMPANY_WEBSITE "${TARNWELL_VENDOR_URL}"
    COMPANY_EMAIL "${TARNWELL_VENDOR_EMAIL}"
    VERSION ${PROJECT_VERSION}
    DESCRIPTION "Binaural rendering of loudspeaker layouts for headphones"
    FORMATS ${TARNWELL_FORMATS}
    LV2URI "${TARNWELL_LV2_URI}"
    PLUGIN_MANUFACTURER_CODE Veln
    PLUGIN_CODE Trnw
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Spatial Fx Up-Downmix
    COPY_PLUGIN_AFTER_BUILD FALSE)

# JUCE's helper always moves "Fx" to the front of the category list; hosts sort plug-ins by this
# string, so put the categories back in our order.
foreach (property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property (definitions Tarnwell ${property})
    list (TRANSFORM definitions REPLACE "^JucePlugin_Vst3Category=.*$"
                                        "JucePlugin_Vst3Category=\"Spatial|Fx|Up-Downmix\"")
    set_target_properties (Tarnwell PROPERTIES ${property} "${definitions}")
endforeach()

add_subdirectory (source)

# The set reader (tools/set-reader) beside each module that runs it, in each bundle and beside
# the application.
if (TARGET tarnwell_set_preparation)
    foreach (format IN LISTS TARNWELL_FORMATS)
        add_dependencies (Tarnwell_${format} tarnwell_set_reader)
        add_custom_command (TARGET Tarnwell_${format} POST_BUILD
                            COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:tarnwell_set_reader>"
                                    "$<TARGET_FILE_DIR:Tarnwell_${format}>"
                            VERBATIM)
    endforeach()
endif()

include (JucePatches)              # the framework's VST 3 client, mended

if (MINGW)
    include (WindowsImageFormats)  # PNG and JPEG without libpng and libjpeg
endif()

target_compile_definitions (Tarnwell
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        TARNWELL_DOCUMENTATION_URL="${TARNWELL_DOCUMENTATION_URL}")

# The standalone application plays through JACK (and so through PipeWire's JACK server) as well
# as ALSA; the framework loads libjack when it starts and needs only its headers to build.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions (Tarnwell PUBLIC JUCE_JACK=1)
endif()

# Debian's framework checks for the LV2 URI in every format's client and, where only the LV2
# client's generated header defines it, warns and falls back to the product name; every client
# gets the one URI instead.
if ("LV2" IN_LIST TARNWELL_FORMATS)
    target_compile_definitions (Tarnwell PUBLIC JucePlugin_LV2URI="${TARNWELL_LV2_URI}")
endif()

# FFTW runs the convolution engine's transforms (source/dsp/RealFft), 12 to 28 times faster than
# the framework's built-in FFT. cmake/Fftw.cmake finds the static library: the system's, or for
# Windows the one built from Debian's source package.
include (Fftw)
target_link_libraries (Tarnwell PUBLIC tarnwell::fftw3f)

target_link_libraries (Tarnwell
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_osc
    PUBLIC
        tarnwell_impulse_responses
        tarnwell_active_icons
        tarnwell_inactive_icons
        tarnwell_ui_images
        tarnwell_fonts
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Consumers of the library (tools, tests) need the JUCE headers and settings it was built with,
# without compiling the modules' sources a second time. The library is built with every format's
# switch on; each format's target sets its own, and must not get the others too, or every module
# would carry every format's client (the LV2 module a VST 3 factory and the application's main).
target_include_directories (Tarnwell
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source"
    INTERFACE $<TARGET_PROPERTY:Tarnwell,INCLUDE_DIRECTORIES>)
target_compile_definitions (Tarnwell INTERFACE
    $<FILTER:$<TARGET_PROPERTY:Tarnwell,COMPILE_DEFINITIONS>,EXCLUDE,^JucePlugin_Build_>)

set (TARNWELL_VST3_BUNDLE "$<TARGET_GENEX_EVAL:Tarnwell_VST3,$<TARGET_PROPERTY:Tarnwell_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
if ("LV2" IN_LIST TARNWELL_FORMATS)
    set (TARNWELL_LV2_BUNDLE "$<TARGET_GENEX_EVAL:Tarnwell_LV2,$<TARGET_PROPERTY:Tarnwell_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
endif()

# The LV2 module: the framework's client does the work, compiled with its entry points renamed so
# that ours (source/formats/lv2) stand in front of them. They let hosts without the features the
# client insists on run it (lv2apply), add ports that set the parameters at the first activation
# for hosts that keep no state, and write the bundle's description of the ports.
if ("LV2" IN_LIST TARNWELL_FORMATS)
    get_target_property (TARNWELL_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties (
        "${TARNWELL_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
        TARGET_DIRECTORY Tarnwell_LV2
        PROPERTIES COMPILE_DEFINITIONS
            "lv2_descriptor=tarnwellFrameworkLv2Descriptor;lv2ui_descriptor=tarnwellFrameworkLv2UiDescriptor")

    target_sources (Tarnwell_LV2 PRIVATE
        source/formats/lv2/Lv2Description.cpp
        source/formats/lv2/Lv2EntryPoints.cpp
        source/formats/lv2/Lv2HostFeatures.cpp
        source/formats/lv2/Lv2Instance.cpp
        source/formats/lv2/Lv2StartupSettings.cpp
        source/formats/lv2/Lv2UridMap.cpp)
endif()

# A module exports its entry points and nothing else. A host that has loaded a library the
# plug-in links statically (FFTW; Ardour loads it) would otherwise have the plug-in's calls bound
# to its own copy, outside the plug-in's planner lock, and the plug-in's own symbols would clash
# with those of other plug-ins built on the same framework.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach (format IN ITEMS VST3 LV2)
        if (TARGET Tarnwell_${format})
            set (tarnwell_exports "${CMAKE_CURRENT_SOURCE_DIR}/cmake/exports/${format}.map")
            target_link_options (Tarnwell_${format} PRIVATE "LINKER:--version-script=${tarnwell_exports}" "LINKER:--exclude-libs,ALL")
            set_property (TARGET Tarnwell_${format} APPEND PROPERTY LINK_DEPENDS "${tarnwell_exports}")
        endif()
    endforeach()
elseif (MINGW)
    target_link_options (Tarnwell_VST3 PRIVATE "LINKER:--exclude-libs,ALL")
endif()

# The standalone application is ours (source/formats/standalone) around the framework's window.
if ("Standalone" IN_LIST TARNWELL_FORMATS)
    target_sources (Tarnwell_Standalone PRIVATE source/formats/standalone/StandaloneApplication.cpp)
    target_compile_definitions (Tarnwell_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    set_target_properties (Tarnwell_Standalone PROPERTIES OUTPUT_NAME tarnwell)
endif()
