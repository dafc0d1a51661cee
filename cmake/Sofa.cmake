# libmysofa, which reads SOFA files: for the set reader and the response generator, never for
# the plug-in's module. Linked statically, with zlib, so that the reader a bundle carries needs
# no library that a user's machine may lack. `tarnwell_mysofa` names the target where the build
# has it: a native build takes Debian's libmysofa.a (libmysofa-dev); a cross build the one that
# scripts/build-mysofa-windows.sh builds from the upstream release in ../shared/deps, found
# under TARNWELL_MYSOFA_ROOT, or none (the build then has no set reader, and says so).

include_guard (GLOBAL)

if (CMAKE_CROSSCOMPILING)
    set (TARNWELL_MYSOFA_ROOT "" CACHE PATH "libmysofa built for the target system (scripts/build-mysofa-windows.sh)")
    set (tarnwell_mysofa_search "${TARNWELL_MYSOFA_ROOT}/lib")
    set (tarnwell_mysofa_headers "${TARNWELL_MYSOFA_ROOT}/include")
    set (tarnwell_find_options NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
    set (tarnwell_mysofa_search "")
    set (tarnwell_mysofa_headers "")
    set (tarnwell_find_options "")
endif()

find_library (TARNWELL_MYSOFA_STATIC NAMES libmysofa.a PATHS ${tarnwell_mysofa_search} ${tarnwell_find_options})
find_path (TARNWELL_MYSOFA_INCLUDE_DIR NAMES mysofa.h PATHS ${tarnwell_mysofa_headers} ${tarnwell_find_options})
find_library (TARNWELL_ZLIB_STATIC NAMES libz.a)

if (TARNWELL_MYSOFA_STATIC AND TARNWELL_MYSOFA_INCLUDE_DIR AND TARNWELL_ZLIB_STATIC)
    add_library (tarnwell::mysofa STATIC IMPORTED)
    set_target_properties (tarnwell::mysofa PROPERTIES
                           IMPORTED_LOCATION "${TARNWELL_MYSOFA_STATIC}"
                           INTERFACE_INCLUDE_DIRECTORIES "${TARNWELL_MYSOFA_INCLUDE_DIR}"
                           INTERFACE_LINK_LIBRARIES "${TARNWELL_ZLIB_STATIC}")
    set (tarnwell_mysofa tarnwell::mysofa)
elseif (CMAKE_CROSSCOMPILING)
    message (STATUS "No libmysofa for the target under TARNWELL_MYSOFA_ROOT (\"${TARNWELL_MYSOFA_ROOT}\"): "
                    "no set reader; listeners' own sets cannot be read")
else()
    message (FATAL_ERROR "Static libmysofa and zlib (libmysofa.a, libz.a) not found: apt-get install libmysofa-dev zlib1g-dev")
endif()
