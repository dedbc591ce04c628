# CP950 and Big5-HKSCS: table invariants and readers on the encoding
# sources alone, and the four modules end to end, loaded as the host
# loads them.
add_library(icv_big5_variant_encodings STATIC
  ${CMAKE_SOURCE_DIR}/encodings/CP950.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/cp950_tables.cpp
  ${CMAKE_SOURCE_DIR}/encodings/BIG5-HKSCS.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/big5hkscs_tables.cpp)
target_include_directories(icv_big5_variant_encodings PUBLIC ${CMAKE_SOURCE_DIR})
icv_test(big5_variant_table_test SOURCES big5_variant_table_test.cpp
  LIBS icv_big5_variant_encodings)

icv_test(big5_variant_module_test SOURCES big5_variant_module_test.cpp LIBS ${CMAKE_DL_LIBS} icv_big5_variant_encodings)
add_dependencies(big5_variant_module_test icv_modules)

# Each module exports exactly the names of its family's version script.
foreach(pair
    "icv_module_utf8_cp950;cp950" "icv_module_cp950_utf8;cp950"
    "icv_module_utf8_big5hkscs;big5hkscs" "icv_module_big5hkscs_utf8;big5hkscs")
  list(GET pair 0 target)
  list(GET pair 1 family)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_COMMAND}
      -DMODULE=$<TARGET_FILE:${target}>
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/scripts/expected_exports_${family}.txt
      -DNM=${CMAKE_NM}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
endforeach()

icv_test(icvconv_variants_test SOURCES icvconv_variants_test.cpp)
target_compile_definitions(icvconv_variants_test PRIVATE ICVCONV_PATH="$<TARGET_FILE:icvconv>")
add_dependencies(icvconv_variants_test icvconv icv_modules)
