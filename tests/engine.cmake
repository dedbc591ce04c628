# The engine, the UTF-8 side and the module's lifecycle.
icv_test(engine_tests
  SOURCES encoding_common_test.cpp utf8_reader_test.cpp utf8_writer_test.cpp engine_loop_test.cpp
  LIBS icv_core)
icv_test(lifecycle_tests SOURCES lifecycle_test.cpp LIBS icv_core)
target_link_options(lifecycle_tests PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc)
# The writers of the Big5 variants per instruction set, beside Big5's own
# (which every module core has), compiled once.
icv_variant_sources(icv_variant_writer_sources WRITER)
add_library(icv_variant_writer_objects OBJECT ${icv_variant_writer_sources})
target_compile_options(icv_variant_writer_objects PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(icv_variant_writer_objects PRIVATE icv_big5_variant_encodings icv_core)
# icv_add_variant_writers(<name> <core>): those writers on the engine and
# UTF-8 side of the module core <core>.
function(icv_add_variant_writers name core)
  add_library(${name} STATIC $<TARGET_OBJECTS:icv_variant_writer_objects>)
  target_link_libraries(${name} PUBLIC icv_big5_variant_encodings ${core})
endfunction()
icv_add_variant_writers(icv_big5_variant_writers icv_core)
icv_test(fast_path_tests SOURCES fast_path_test.cpp fast_path_bounds_test.cpp
  LIBS icv_big5_variant_writers icv_core)
icv_test(three_byte_code_point_test SOURCES three_byte_code_point_test.cpp LIBS icv_core)
