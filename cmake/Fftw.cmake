# FFTW 3 in single precision, linked statically so that the plug-in module needs no extra library
# at run time: the imported target tarnwell::fftw3f.
#
# A native build takes the system's libfftw3f.a (Debian's libfftw3-dev). A cross build must not
# pick up the build machine's library, and Debian has no FFTW for MinGW: it takes the one that
# scripts/build-fftw-windows.sh builds from Debian's source package, found under
# TARNWELL_FFTW3F_ROOT (lib/libfftw3f.a, include/fftw3.h), which scripts/build-windows.sh passes.

if (TARGET tarnwell::fftw3f)
    return()
endif()

if (CMAKE_CROSSCOMPILING)
    set (TARNWELL_FFTW3F_ROOT "" CACHE PATH "FFTW 3 single precision built for the target system (scripts/build-fftw-windows.sh)")
    if (NOT EXISTS "${TARNWELL_FFTW3F_ROOT}/lib/libfftw3f.a" OR NOT EXISTS "${TARNWELL_FFTW3F_ROOT}/include/fftw3.h")
        message (FATAL_ERROR "Cross build: no FFTW under TARNWELL_FFTW3F_ROOT (\"${TARNWELL_FFTW3F_ROOT}\"); "
                             "scripts/build-windows.sh builds it (scripts/build-fftw-windows.sh) and passes it")
    endif()
    set (TARNWELL_FFTW3F_STATIC "${TARNWELL_FFTW3F_ROOT}/lib/libfftw3f.a")
    set (tarnwell_fftw3f_include_dir "${TARNWELL_FFTW3F_ROOT}/include")
else()
    find_library (TARNWELL_FFTW3F_STATIC NAMES libfftw3f.a)
    find_path (TARNWELL_FFTW3F_INCLUDE_DIR NAMES fftw3.h)
    if (NOT TARNWELL_FFTW3F_STATIC OR NOT TARNWELL_FFTW3F_INCLUDE_DIR)
        message (FATAL_ERROR "Static FFTW single precision (libfftw3f.a, fftw3.h) not found: apt-get install libfftw3-dev")
    endif()
    set (tarnwell_fftw3f_include_dir "${TARNWELL_FFTW3F_INCLUDE_DIR}")
endif()

add_library (tarnwell::fftw3f STATIC IMPORTED)
set_target_properties (tarnwell::fftw3f PROPERTIES
    IMPORTED_LOCATION "${TARNWELL_FFTW3F_STATIC}"
    INTERFACE_INCLUDE_DIRECTORIES "${tarnwell_fftw3f_include_dir}")

# The same library in double precision, for the spectral tools that prepare listeners' sets in
# the set reader (tarnwell::fftw3): the system's libfftw3.a, or for Windows the one built beside
# the single-precision library, where it was.
if (CMAKE_CROSSCOMPILING)
    set (tarnwell_fftw3_static "${TARNWELL_FFTW3F_ROOT}/lib/libfftw3.a")
else()
    find_library (TARNWELL_FFTW3_STATIC NAMES libfftw3.a)
    set (tarnwell_fftw3_static "${TARNWELL_FFTW3_STATIC}")
endif()

if (EXISTS "${tarnwell_fftw3_static}")
    add_library (tarnwell::fftw3 STATIC IMPORTED)
    set_target_properties (tarnwell::fftw3 PROPERTIES
        IMPORTED_LOCATION "${tarnwell_fftw3_static}"
        INTERFACE_INCLUDE_DIRECTORIES "${tarnwell_fftw3f_include_dir}")
endif()
