# The writers' flat direct indexes of CP950 and Big5-HKSCS against their tables.
icv_test(big5_variant_direct_index_test SOURCES big5_variant_direct_index_test.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/cp950_direct_index.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/big5hkscs_direct_index.cpp
  LIBS icv_big5_variant_encodings)
