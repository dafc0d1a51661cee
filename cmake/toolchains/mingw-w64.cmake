# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (scripts/build-windows.sh).
#
#     cmake -G Ninja -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake \
#           -DTARNWELL_HOST_IR_GENERATOR=<natively built tarnwell_ir_generator>

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (tarnwell_mingw_prefix x86_64-w64-mingw32)

# The -posix variants: the -win32 thread model has no std::thread, which JUCE needs.
set (CMAKE_C_COMPILER   ${tarnwell_mingw_prefix}-gcc-posix)
set (CMAKE_CXX_COMPILER ${tarnwell_mingw_prefix}-g++-posix)
set (CMAKE_ASM_COMPILER ${tarnwell_mingw_prefix}-gcc-posix)
set (CMAKE_RC_COMPILER  ${tarnwell_mingw_prefix}-windres)

set (CMAKE_FIND_ROOT_PATH /usr/${tarnwell_mingw_prefix})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built for Windows that the build or ctest runs go through Wine. Debian keeps the
# 64-bit loader out of PATH.
find_program (TARNWELL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program (TARNWELL_WINE64 NAMES wine64)
if (TARNWELL_WINE64)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${TARNWELL_WINE64}")
endif()

# Debian's JUCE package is architecture-independent source plus a native juceaide, which serves
# the cross build as it is; the package root above hides it from find_package.
set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE CMake package")

# JUCE's unity sources exceed COFF's default section count.
set (CMAKE_C_FLAGS_INIT   "-Wa,-mbig-obj")
set (CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

# The module and the host programs carry the C++ runtime and winpthreads inside them, so that
# they need only Windows' own DLLs (a host machine has no MinGW runtime).
set (CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
