# The variants of Big5 (the registry's code sets beside the core pair's):
# table invariants and readers on the encoding sources with the readers'
# tables, and their modules end to end, loaded as the host loads them.
icv_variant_sources(icv_variant_encoding_sources SOURCES)
icv_variant_sources(icv_variant_reader_sources READER)
add_library(icv_big5_variant_encodings STATIC ${icv_variant_encoding_sources}
  ${icv_variant_reader_sources})
target_include_directories(icv_big5_variant_encodings PUBLIC ${CMAKE_SOURCE_DIR})
# Big5's tables beside them from the module that reads Big5.
icv_test(big5_variant_table_test SOURCES big5_variant_table_test.cpp
  LIBS icv_big5_variant_encodings icv_core_reverse)

icv_test(big5_variant_module_test SOURCES big5_variant_module_test.cpp LIBS ${CMAKE_DL_LIBS} icv_big5_variant_encodings)
add_dependencies(big5_variant_module_test icv_modules)

icv_test(icvconv_variants_test SOURCES icvconv_variants_test.cpp)
target_compile_definitions(icvconv_variants_test PRIVATE ICVCONV_PATH="$<TARGET_FILE:icvconv>")
add_dependencies(icvconv_variants_test icvconv icv_modules)
