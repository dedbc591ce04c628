# Leak checks: open, convert and close in a loop, with the transliteration
# library present and absent; and a canary showing that the leak checker
# is active for the test binaries of the sanitizer builds.

# A transliteration library of the tests' own, and two builds of the
# module: one whose compiled-in path finds it, one whose path never
# exists. The thread tests use them too.
add_library(icv_leak_translit SHARED leak_translit_library.cpp)
set_target_properties(icv_leak_translit PROPERTIES
  OUTPUT_NAME leak_translit
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/leak_translit")
icv_add_core(icv_core_translit_present
  "${CMAKE_CURRENT_BINARY_DIR}/leak_translit/libleak_translit.so")
icv_add_core(icv_core_translit_absent "${CMAKE_CURRENT_BINARY_DIR}/no_translit/absent.so")

icv_test(leak_translit_present_test SOURCES leak_test.cpp LIBS icv_core_translit_present)
target_compile_definitions(leak_translit_present_test PRIVATE ICV_LEAK_TRANSLIT_PRESENT=1)
add_dependencies(leak_translit_present_test icv_leak_translit)

icv_test(leak_translit_absent_test SOURCES leak_test.cpp LIBS icv_core_translit_absent)
target_compile_definitions(leak_translit_absent_test PRIVATE ICV_LEAK_TRANSLIT_PRESENT=0)

if(ICV_SANITIZE)
  add_executable(leak_canary leak_canary.cpp)
  add_test(NAME leak_checker_active COMMAND leak_canary)
  set_tests_properties(leak_checker_active PROPERTIES
    PASS_REGULAR_EXPRESSION "LeakSanitizer: detected memory leaks")
endif()
