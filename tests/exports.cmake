# The module exports exactly the names its callers use, nothing else.
add_test(NAME module_exports
  COMMAND ${CMAKE_COMMAND}
    -DMODULE=$<TARGET_FILE:icv_module>
    -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/scripts/expected_exports.txt
    -DNM=${CMAKE_NM}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
# The Big5 to UTF-8 module exports the same names.
add_test(NAME module_exports_big5_utf8
  COMMAND ${CMAKE_COMMAND}
    -DMODULE=$<TARGET_FILE:icv_module_big5_utf8>
    -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/scripts/expected_exports.txt
    -DNM=${CMAKE_NM}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
