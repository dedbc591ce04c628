# icv_variant_bench: the CP950 and Big5-HKSCS modules against the C
# library's iconv and ICU for the same code sets, in one run, and each
# entry of the writers' priority lists forced.
icv_add_benchmark(icv_variant_bench icv_core
  SOURCES variant_bench.cpp
  ${CMAKE_SOURCE_DIR}/modules/utf8_to_cp950_variants.cpp
  ${CMAKE_SOURCE_DIR}/modules/utf8_to_big5hkscs_variants.cpp
  ${CMAKE_SOURCE_DIR}/encodings/CP950.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/cp950_tables.cpp
  ${CMAKE_SOURCE_DIR}/encodings/BIG5-HKSCS.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/big5hkscs_tables.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/cp950_direct_index.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/big5hkscs_direct_index.cpp
  DEFINITIONS ICV_BENCH_MODULE_DIR="${ICV_MODULE_DIR}")
