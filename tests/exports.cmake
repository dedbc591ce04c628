# The module exports exactly the names its callers use, nothing else.
add_test(NAME module_exports
  COMMAND ${CMAKE_COMMAND}
    -DMODULE=$<TARGET_FILE:icv_module>
    -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/scripts/expected_exports.txt
    -DNM=${CMAKE_NM}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
