# Behaviour flags and control requests, illegal and non-identical
# handling, transliteration, one-shot string conversion and hex escape
# restoration.

# The tests' own transliteration library, and a build of the module that
# loads it from its compiled-in path.
set(HANDLING_TRANSLIT_LIBRARY "${CMAKE_CURRENT_BINARY_DIR}/libtest_translit.so")
add_library(test_translit SHARED translit_stub.cpp)
target_include_directories(test_translit PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(test_translit PROPERTIES
  OUTPUT_NAME test_translit
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
icv_add_core(icv_core_test_translit "${HANDLING_TRANSLIT_LIBRARY}")

# A build of the module whose transliteration library never exists.
icv_add_core(icv_core_no_translit "${CMAKE_CURRENT_BINARY_DIR}/no_such_translit.so")

# The tables also run through every variant of every writer, on that build.
icv_add_variant_writers(icv_big5_variant_writers_no_translit icv_core_no_translit)
icv_test(handling_test SOURCES handling_test.cpp
  LIBS icv_big5_variant_writers_no_translit icv_core_no_translit)
target_compile_definitions(handling_test PRIVATE
  TEST_TRANSLIT_LIBRARY="${HANDLING_TRANSLIT_LIBRARY}")
add_dependencies(handling_test test_translit)

icv_test(handling_translit_test SOURCES handling_translit_test.cpp LIBS icv_core_test_translit)
target_compile_definitions(handling_translit_test PRIVATE
  TEST_TRANSLIT_LIBRARY="${HANDLING_TRANSLIT_LIBRARY}")
add_dependencies(handling_translit_test test_translit)

# Its requests and conversions also run through every variant of every writer.
icv_test(ctl_test SOURCES ctl_test.cpp LIBS icv_big5_variant_writers icv_core)
# Both directions, through the built modules.
icv_test(ctl_held_escape_test SOURCES ctl_held_escape_test.cpp LIBS ${CMAKE_DL_LIBS})
add_dependencies(ctl_held_escape_test icv_modules)

# Its table also runs through every variant of every writer.
icv_test(iconvstr_test SOURCES iconvstr_test.cpp LIBS icv_big5_variant_writers icv_core)
# Reaches the state that the one-shot conversion opens for itself.
icv_test(iconvstr_open_test SOURCES iconvstr_open_test.cpp LIBS icv_core)
target_link_options(iconvstr_open_test PRIVATE "-Wl,--wrap=_icv_open")

# Its tables of calls also run through every variant of every writer.
icv_test(hex_restore_test SOURCES hex_restore_test.cpp LIBS icv_big5_variant_writers icv_core)
icv_test(hex_restore_round_trip_test SOURCES hex_restore_round_trip_test.cpp LIBS icv_core)
