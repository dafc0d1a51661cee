# A plug-in module defines, in its dynamic symbol table, its entry points and nothing else.
#   cmake -DMODULE=<file> -DALLOWED=<symbol,symbol...> -P ModuleExportsCheck.cmake

string (REPLACE "," ";" ALLOWED "${ALLOWED}")

execute_process (COMMAND nm -D --defined-only --format=posix "${MODULE}"
                 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "nm cannot read ${MODULE}: ${errors}")
endif()

string (REPLACE "\n" ";" lines "${output}")
set (exported "")

foreach (line IN LISTS lines)
    if (line MATCHES "^([^ ]+) ")
        list (APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()

set (unexpected "${exported}")
list (REMOVE_ITEM unexpected ${ALLOWED})
set (missing "${ALLOWED}")
list (REMOVE_ITEM missing ${exported})
list (LENGTH unexpected numUnexpected)

if (unexpected OR missing)
    list (SUBLIST unexpected 0 20 shown)
    message (FATAL_ERROR "${MODULE}\n  exports ${numUnexpected} symbols beyond its entry points, among them: ${shown}\n"
                         "  lacks entry points: ${missing}")
endif()

message (STATUS "${MODULE} exports only ${exported}")
