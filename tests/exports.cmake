# Each module exports exactly the names its callers use, nothing else: the
# engine's entry points and the symbols its code sets have in the registry.
icv_pairs(icv_pair_list)
foreach(pair ${icv_pair_list})
  icv_pair_get(${pair} TARGET target)
  icv_pair_exports(${pair} exports)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_COMMAND}
      -DMODULE=$<TARGET_FILE:${target}>
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/scripts/expected_exports.txt
      "-DALSO_EXPECTED=${exports}"
      -DNM=${CMAKE_NM}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
endforeach()
