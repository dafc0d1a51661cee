# Third-party packages, all from the system (see scripts/setup.sh).

find_package (JUCE 7.0.5 CONFIG REQUIRED)

# The tests run on the build machine only; a cross build (cmake/toolchains) makes the plug-in and
# its host check.
if (NOT CMAKE_CROSSCOMPILING)
    find_package (GTest REQUIRED)
endif()
find_package (PkgConfig REQUIRED)
