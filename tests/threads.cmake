# Conversions, and opening and closing, on many threads at once; with the
# transliteration library absent and present (the module builds that
# leak.cmake defines). Under ThreadSanitizer in the tsan preset.
find_package(Threads REQUIRED)

icv_test(threads_test SOURCES threads_test.cpp
  LIBS icv_core_translit_absent Threads::Threads)
target_compile_definitions(threads_test PRIVATE ICV_THREADS_TRANSLIT_PRESENT=0)

icv_test(threads_translit_test SOURCES threads_test.cpp
  LIBS icv_core_translit_present Threads::Threads)
target_compile_definitions(threads_translit_test PRIVATE ICV_THREADS_TRANSLIT_PRESENT=1)
add_dependencies(threads_translit_test icv_leak_translit)
