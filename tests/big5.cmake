# The Big5 side: table invariants, lookup, readers and writers, the dense
# wide-character form, and the whole module on real text.
icv_test(big5_table_test SOURCES big5_table_test.cpp LIBS icv_core)
icv_test(big5_lookup_test SOURCES big5_lookup_test.cpp LIBS icv_core)
icv_test(big5_direct_index_test SOURCES big5_direct_index_test.cpp LIBS icv_core)
icv_test(big5_codec_test SOURCES big5_codec_test.cpp LIBS icv_core)
icv_test(dense_big5_test SOURCES dense_big5_test.cpp LIBS icv_core)
icv_test(big5_end_to_end_test SOURCES big5_end_to_end_test.cpp LIBS icv_core)
