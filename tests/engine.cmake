# The engine, the UTF-8 side and the module's lifecycle.
icv_test(engine_tests
  SOURCES encoding_common_test.cpp utf8_reader_test.cpp utf8_writer_test.cpp engine_loop_test.cpp
  LIBS icv_core)
icv_test(lifecycle_tests SOURCES lifecycle_test.cpp LIBS icv_core)
target_link_options(lifecycle_tests PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc)
icv_test(fast_path_tests SOURCES fast_path_test.cpp fast_path_bounds_test.cpp LIBS icv_core)
