# Compiler settings shared by every target of the project.

if (NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set (CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    # Paths inside the source tree are hashed relative to the build folder, so a fresh clone in
    # another place (CI) or a second build folder of the same depth reuses the cache.
    set (tarnwell_ccache_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "${CCACHE_PROGRAM}")
    set (CMAKE_C_COMPILER_LAUNCHER   ${tarnwell_ccache_launcher})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${tarnwell_ccache_launcher})
endif()

# Position-independent code everywhere: the shared-code library ends up inside a loadable module.
set (CMAKE_POSITION_INDEPENDENT_CODE ON)

# A sanitizer build of everything: "address,undefined" or "thread" (scripts/sanitize.sh).
set (TARNWELL_SANITIZE "" CACHE STRING "Sanitizers to build every target with")

if (TARNWELL_SANITIZE)
    add_compile_options (-fsanitize=${TARNWELL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options (-fsanitize=${TARNWELL_SANITIZE})

    # The plug-in module is a shared library linked with --no-undefined, so with clang it needs
    # the sanitizer runtime as a shared library too; the programs then share that one.
    if (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND TARNWELL_SANITIZE MATCHES "address")
        execute_process (COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                         OUTPUT_VARIABLE tarnwell_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component (tarnwell_asan_runtime_dir "${tarnwell_asan_runtime}" DIRECTORY)
        add_compile_options (-fno-sanitize=vptr)
        add_link_options (-shared-libasan "LINKER:-rpath,${tarnwell_asan_runtime_dir}")
    endif()
endif()

# A libFuzzer build (clang only): every target instrumented for coverage, plus the fuzz targets
# in tests/fuzz. Used together with TARNWELL_SANITIZE=address,undefined (scripts/configure-asan.sh).
option (TARNWELL_FUZZ "Build the fuzz targets" OFF)

if (TARNWELL_FUZZ)
    add_compile_options (-fsanitize=fuzzer-no-link)
endif()
