# The Big5 to UTF-8 module: its complete reverse table and the module's
# behaviour with Big5 as the source.
icv_test(big5_unicode_tab_test SOURCES big5_unicode_tab_test.cpp LIBS icv_core_reverse)
icv_test(big5_utf8_module_test SOURCES big5_utf8_module_test.cpp LIBS icv_core_reverse)
icv_test(big5_utf8_end_to_end_test SOURCES big5_utf8_end_to_end_test.cpp LIBS icv_core_reverse)
# Both modules, loaded as a host loads them: the lossless round trip.
find_package(ZLIB REQUIRED)
icv_test(big5_round_trip_test SOURCES big5_round_trip_test.cpp LIBS ${CMAKE_DL_LIBS} ZLIB::ZLIB)
add_dependencies(big5_round_trip_test icv_modules)
icv_test(big5_utf8_fast_path_test SOURCES big5_utf8_fast_path_test.cpp LIBS icv_core_reverse)
