# Compares the dynamic symbols that MODULE defines with the names of the
# file EXPECTED and the list ALSO_EXPECTED, leaving out the version nodes
# of its version script.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${nm_out}")
set(actual "")
foreach(line ${lines})
  # Version nodes are absolute symbols, and nm tools print them differently.
  if(line MATCHES " A ")
    continue()
  endif()
  string(REGEX MATCH "[^ ]+$" name "${line}")
  if(name)
    list(APPEND actual ${name})
  endif()
endforeach()
list(SORT actual)
file(STRINGS ${EXPECTED} expected)
list(APPEND expected ${ALSO_EXPECTED})
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  actual:   ${actual}")
endif()
