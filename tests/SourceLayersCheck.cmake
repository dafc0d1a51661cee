# The folders of source/ depend on each other one way only: each includes only folders below it
# in this order, so there is no cycle between them.
#   cmake -DSOURCE_DIR=<source> -P SourceLayersCheck.cmake

set (layers formats ui core session headphones sets input dsp parameters metering layouts platform)

file (GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set (violations "")

foreach (file IN LISTS files)
    string (REGEX MATCH "^[^/]+" folder "${file}")
    list (FIND layers "${folder}" level)

    if (level LESS 0)
        string (APPEND violations "\n  ${file}: the folder ${folder} has no place in the order")
        continue()
    endif()

    file (STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")

    foreach (line IN LISTS includes)
        string (REGEX MATCH "\"([a-z]+)/" _ "${line}")
        set (target "${CMAKE_MATCH_1}")
        list (FIND layers "${target}" targetLevel)

        if (target STREQUAL folder)
            continue()
        endif()

        if (targetLevel LESS_EQUAL level)
            string (APPEND violations "\n  ${file} (${folder}) includes ${target}: ${line}")
        endif()
    endforeach()
endforeach()

if (violations)
    message (FATAL_ERROR "Includes against the folders' order (${layers}):${violations}")
endif()

message (STATUS "Each source folder includes only those below it: ${layers}")
