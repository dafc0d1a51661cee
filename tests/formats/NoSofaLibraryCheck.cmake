# A plug-in module holds nothing of the SOFA library, neither linked against its shared library
# nor with its code inside: SOFA files are read by the set reader, a program of its own.
#   cmake -DMODULE=<file> -P NoSofaLibraryCheck.cmake

execute_process (COMMAND readelf -d "${MODULE}" RESULT_VARIABLE result OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "readelf cannot read ${MODULE}: ${errors}")
endif()

if (dynamic MATCHES "libmysofa")
    message (FATAL_ERROR "${MODULE} needs the SOFA library's shared library")
endif()

execute_process (COMMAND nm --format=posix "${MODULE}" RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)

if (NOT result EQUAL 0 OR symbols STREQUAL "")
    message (FATAL_ERROR "nm cannot read the symbols of ${MODULE}: ${errors}")
endif()

string (REGEX MATCHALL "[^\n]*mysofa[^\n]*" found "${symbols}")

if (found)
    list (SUBLIST found 0 5 shown)
    message (FATAL_ERROR "${MODULE} holds the SOFA library's code: ${shown}")
endif()

message (STATUS "${MODULE} holds nothing of the SOFA library")
