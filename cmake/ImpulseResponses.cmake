# The impulse-response library: tarnwell_ir_generator (tools/ir_generator) builds the 414 WAV
# files at build time from the measured data in TARNWELL_DATA_DIR (resources/measured unless
# another folder is given), or from a simulated room around TARNWELL_FALLBACK_SOFA when a folder
# given instead lacks that data, and the static library
# tarnwell_impulse_responses embeds them with .incbin. Link that library and include
# "ImpulseResponseIndex.inc" (on its include path) to list the resources.

include_guard (GLOBAL)

enable_language (ASM)

set (tarnwell_repository_data_dir "${CMAKE_SOURCE_DIR}/resources/measured")
set (TARNWELL_DATA_DIR "${tarnwell_repository_data_dir}"
     CACHE PATH "Measured room and head-related responses the impulse-response library is built from")
set (TARNWELL_FALLBACK_SOFA "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"
     CACHE FILEPATH "Head-related SOFA set for the simulated room, used when TARNWELL_DATA_DIR has no data")

# --- The generator: plain C++, libmysofa and FFTW -------------------------------------------------

# The generator runs at build time, so it must be a program of the build machine. A cross build
# takes one built natively beforehand (scripts/build-windows.sh builds it in build-windows-tools/)
# rather than running a Windows build of it through the emulator: that would be slower, and
# would make the library's bytes depend on a second compiler and C library.
set (TARNWELL_HOST_IR_GENERATOR "" CACHE FILEPATH
     "Natively built tarnwell_ir_generator that a cross build runs to make the impulse-response library")

if (CMAKE_CROSSCOMPILING)
    if (NOT EXISTS "${TARNWELL_HOST_IR_GENERATOR}")
        message (FATAL_ERROR "A cross build needs TARNWELL_HOST_IR_GENERATOR, a native build of tarnwell_ir_generator "
                             "(scripts/build-windows.sh makes one)")
    endif()

    set (tarnwell_ir_generator_command "${TARNWELL_HOST_IR_GENERATOR}")
else()
    set (tarnwell_ir_generator_dir "${CMAKE_CURRENT_LIST_DIR}/../tools/ir_generator")

    add_executable (tarnwell_ir_generator
        "${tarnwell_ir_generator_dir}/EmbeddingWriter.cpp"
        "${tarnwell_ir_generator_dir}/HeadTrackingLibrary.cpp"
        "${tarnwell_ir_generator_dir}/LibraryBuilder.cpp"
        "${tarnwell_ir_generator_dir}/LibraryTables.cpp"
        "${tarnwell_ir_generator_dir}/LibraryWriter.cpp"
        "${tarnwell_ir_generator_dir}/RoomResponses.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/Sha256.cpp"
        "${tarnwell_ir_generator_dir}/SimulatedRoom.cpp"
        "${tarnwell_ir_generator_dir}/WavWriter.cpp"
        "${tarnwell_ir_generator_dir}/main.cpp"
        # The resampler the plug-in brings responses to the processing rate with, where it finds
        # their onsets, and the head-related sets, grid and spectral tools that the plug-in reads
        # personal sets with too.
        "${CMAKE_CURRENT_LIST_DIR}/../source/dsp/BandLimitedResampler.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/dsp/DirectSoundWindow.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/DoubleRealFft.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/SpectralTools.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/HeadTrackingData.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/ResponseAlignment.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/SofaFileReader.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/SofaHrirSet.cpp"
        # The steps a listener's own room shares with the library: the splice of a direct sound,
        # the low-frequency speakers' low-pass, the pink-noise calibration and the WAV reader.
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/DirectSoundSplicer.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/LinkwitzRileyLowPass.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/PinkNoiseCalibrator.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../source/sets/WavReader.cpp")

    # Double precision: the generator's transforms, unlike the renderer's, run on 64-bit samples.
    find_package (PkgConfig QUIET)

    if (PKG_CONFIG_FOUND)
        pkg_check_modules (TARNWELL_FFTW3 QUIET IMPORTED_TARGET fftw3)
    endif()

    if (NOT TARGET PkgConfig::TARNWELL_FFTW3)
        message (FATAL_ERROR "FFTW in double precision (fftw3) not found (Debian: libfftw3-dev)")
    endif()

    target_compile_features (tarnwell_ir_generator PRIVATE cxx_std_17)
    target_include_directories (tarnwell_ir_generator PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../source")
    target_link_libraries (tarnwell_ir_generator PRIVATE ${tarnwell_mysofa} PkgConfig::TARNWELL_FFTW3)

    # The generator runs in every clean build: optimise it whatever the build type, and keep the
    # compiler from fusing multiply-adds so that every machine computes the same bytes.
    if (CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options (tarnwell_ir_generator PRIVATE -O2 -ffp-contract=off -Wall -Wextra)
    endif()

    set (tarnwell_ir_generator_command tarnwell_ir_generator)
endif()

# --- Running it -----------------------------------------------------------------------------------

set (TARNWELL_IR_DIR "${CMAKE_BINARY_DIR}/resources/impulse_responses")

file (GLOB tarnwell_ir_inputs CONFIGURE_DEPENDS "${TARNWELL_DATA_DIR}/bbcrd-brirs/*.wav" "${TARNWELL_DATA_DIR}/thk-ku100-hrir/*.sofa")

if (tarnwell_ir_inputs)
    message (STATUS "Impulse responses: measured data in ${TARNWELL_DATA_DIR}")
elseif (TARNWELL_DATA_DIR STREQUAL tarnwell_repository_data_dir)
    # The simulated room is for folders a user names; a clone without its own data is broken
    # and must not quietly ship a plug-in that sounds different.
    message (FATAL_ERROR "Impulse responses: the repository's measured data is missing from ${TARNWELL_DATA_DIR}; "
                         "restore resources/measured (git checkout -- resources/measured)")
else()
    message (WARNING "Impulse responses: no measured data in ${TARNWELL_DATA_DIR}; "
                     "the library will be built from a SIMULATED room around ${TARNWELL_FALLBACK_SOFA}")

    if (NOT EXISTS "${TARNWELL_FALLBACK_SOFA}")
        message (FATAL_ERROR "Impulse responses: fallback SOFA set ${TARNWELL_FALLBACK_SOFA} not found (Debian: libmysofa1)")
    endif()

    set (tarnwell_ir_inputs "${TARNWELL_FALLBACK_SOFA}")
endif()

set (tarnwell_ir_outputs
    "${TARNWELL_IR_DIR}/impulse_responses.S"
    "${TARNWELL_IR_DIR}/ImpulseResponseIndex.inc"
    "${TARNWELL_IR_DIR}/EmbeddedDataIndex.inc"
    "${TARNWELL_IR_DIR}/library-digest.txt"
    "${TARNWELL_IR_DIR}/head-tracking-digest.txt")

add_custom_command (
    OUTPUT ${tarnwell_ir_outputs}
    COMMAND ${tarnwell_ir_generator_command}
            --data-dir "${TARNWELL_DATA_DIR}"
            --fallback-sofa "${TARNWELL_FALLBACK_SOFA}"
            --output-dir "${TARNWELL_IR_DIR}"
    DEPENDS ${tarnwell_ir_generator_command} ${tarnwell_ir_inputs}
    COMMENT "Generating the impulse-response library"
    VERBATIM)

# --- Embedding ------------------------------------------------------------------------------------

add_library (tarnwell_impulse_responses STATIC "${TARNWELL_IR_DIR}/impulse_responses.S")
target_include_directories (tarnwell_impulse_responses PUBLIC "${TARNWELL_IR_DIR}")

# .incbin hides the embedded files from dependency scanning; the digests change whenever any of
# them does, so the object is re-assembled exactly then.
set_source_files_properties ("${TARNWELL_IR_DIR}/impulse_responses.S" PROPERTIES
                             GENERATED TRUE
                             OBJECT_DEPENDS "${TARNWELL_IR_DIR}/library-digest.txt;${TARNWELL_IR_DIR}/head-tracking-digest.txt")
