# Compiler settings shared by every target of the project.

if (NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set (CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (CMAKE_C_COMPILER_LAUNCHER   "${CCACHE_PROGRAM}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Position-independent code everywhere: the shared-code library ends up inside a loadable module.
set (CMAKE_POSITION_INDEPENDENT_CODE ON)

# A sanitizer build of everything: "address,undefined" or "thread" (scripts/sanitize.sh).
set (TARNWELL_SANITIZE "" CACHE STRING "Sanitizers to build every target with")

if (TARNWELL_SANITIZE)
    add_compile_options (-fsanitize=${TARNWELL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options (-fsanitize=${TARNWELL_SANITIZE})
endif()

# A libFuzzer build (clang only): every target instrumented for coverage and checked by
# AddressSanitizer, plus the fuzz targets in tests/fuzz (scripts/fuzz.sh).
option (TARNWELL_FUZZ "Build the fuzz targets" OFF)

if (TARNWELL_FUZZ)
    add_compile_options (-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)
endif()
