# cmake -DNM=nm -DLIBRARY=lib.so -DEXPECTED="a;b" -P check_exports.cmake
# Fails unless the shared library exports exactly the symbols in EXPECTED:
# the global, weak and unique symbols "nm -D --defined-only" lists. A local
# symbol in the dynamic table is no export (sanitizer builds place some there
# for the relocations of their instrumentation), so it does not count.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(defined)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line ${lines})
  # nm writes the type of a local symbol in lower case, except "u" (unique
  # global), "v" and "w" (weak).
  if(line MATCHES "^([^ ]+) ([A-Zuvw]) ")
    list(APPEND defined ${CMAKE_MATCH_1})
  endif()
endforeach()

set(unexpected ${defined})
list(REMOVE_ITEM unexpected ${EXPECTED})
set(missing ${EXPECTED})
list(REMOVE_ITEM missing ${defined})
if(unexpected OR missing)
  list(LENGTH unexpected unexpected_count)
  list(SUBLIST unexpected 0 20 unexpected_shown)
  message(FATAL_ERROR "${LIBRARY}: exports ${unexpected_count} symbols it should not "
    "(first ones: ${unexpected_shown}); missing entries: ${missing}")
endif()
message(STATUS "${LIBRARY} exports exactly: ${EXPECTED}")
