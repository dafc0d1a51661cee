# Third-party packages, all from the system (see scripts/setup.sh).

find_package (JUCE 7.0.5 CONFIG REQUIRED)
find_package (GTest REQUIRED)
find_package (PkgConfig REQUIRED)
