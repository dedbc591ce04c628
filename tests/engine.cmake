# The engine, the UTF-8 side and the module's lifecycle.
icv_test(engine_tests
  SOURCES encoding_common_test.cpp utf8_reader_test.cpp utf8_writer_test.cpp engine_loop_test.cpp
  LIBS icv_core)
icv_test(lifecycle_tests SOURCES lifecycle_test.cpp LIBS icv_core)
target_link_options(lifecycle_tests PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc)
# The writers of the Big5 variants per instruction set, on the module core's
# engine and UTF-8 side, beside Big5's own.
add_library(icv_big5_variant_writers STATIC
  ${CMAKE_SOURCE_DIR}/modules/utf8_to_cp950_variants.cpp
  ${CMAKE_SOURCE_DIR}/modules/utf8_to_big5hkscs_variants.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/cp950_direct_index.cpp
  ${CMAKE_SOURCE_DIR}/encodings/generated/big5hkscs_direct_index.cpp)
target_compile_options(icv_big5_variant_writers PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(icv_big5_variant_writers PUBLIC icv_big5_variant_encodings icv_core)
icv_test(fast_path_tests SOURCES fast_path_test.cpp fast_path_bounds_test.cpp
  LIBS icv_big5_variant_writers icv_core)
