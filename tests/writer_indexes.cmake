# The writers' flat direct indexes of the Big5 variants against their tables.
icv_test(big5_variant_direct_index_test SOURCES big5_variant_direct_index_test.cpp
  LIBS icv_big5_variant_writers icv_big5_variant_encodings)
