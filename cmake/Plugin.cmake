# The VST 3 plug-in. juce_add_plugin makes two targets: the module "Tarnwell_VST3" and the static
# shared-code library "Tarnwell", which holds the JUCE modules and all of source/. The tools, tests
# and benchmarks link that same library, so the JUCE modules compile once.

set (TARNWELL_VENDOR_URL "https://velnor.example" CACHE STRING "Vendor web address in the VST 3 factory")
set (TARNWELL_VENDOR_EMAIL "support@velnor.example" CACHE STRING "Vendor e-mail address in the VST 3 factory")
set (TARNWELL_DOCUMENTATION_URL "https://velnor.example/tarnwell/manual" CACHE STRING
     "Documentation page that the editor's help button opens")

juce_add_plugin (Tarnwell
    PRODUCT_NAME "Tarnwell"
    COMPANY_NAME "Velnor"
    COMPANY_WEBSITE "${TARNWELL_VENDOR_URL}"
    COMPANY_EMAIL "${TARNWELL_VENDOR_EMAIL}"
    VERSION ${PROJECT_VERSION}
    DESCRIPTION "Binaural rendering of loudspeaker layouts for headphones"
    FORMATS VST3
    PLUGIN_MANUFACTURER_CODE Veln
    PLUGIN_CODE Trnw
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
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
    PUBLIC
        tarnwell_impulse_responses
        tarnwell_active_icons
        tarnwell_inactive_icons
        tarnwell_ui_images
        tarnwell_fonts
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Consumers of the library (tools, tests) need the JUCE headers and settings it was built with,
# without compiling the modules' sources a second time.
target_include_directories (Tarnwell
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source"
    INTERFACE $<TARGET_PROPERTY:Tarnwell,INCLUDE_DIRECTORIES>)
target_compile_definitions (Tarnwell INTERFACE $<TARGET_PROPERTY:Tarnwell,COMPILE_DEFINITIONS>)

set (TARNWELL_VST3_BUNDLE "$<TARGET_GENEX_EVAL:Tarnwell_VST3,$<TARGET_PROPERTY:Tarnwell_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
