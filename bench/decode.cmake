# icv_decode_bench: reading Big5, the Big5 to UTF-8 module (linked and
# loaded) against the C library's iconv and ICU, on the Big5 forms of the
# same inputs, in one run.
add_executable(icv_decode_bench decode_bench.cpp bench_inputs.cpp gzip_file.cpp
  module_converters.cpp)
target_include_directories(icv_decode_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(icv_decode_bench PRIVATE icv_core_big5_utf8 benchmark::benchmark ICU::uc
                      ICU::data ${CMAKE_DL_LIBS})
target_compile_definitions(icv_decode_bench PRIVATE
  ICV_BENCH_DATA_DIR="${CMAKE_SOURCE_DIR}/testdata/bench" ICV_BENCH_MODULE_DIR="${ICV_MODULE_DIR}")
if(ZLIB_FOUND)
  target_link_libraries(icv_decode_bench PRIVATE ZLIB::ZLIB)
  target_compile_definitions(icv_decode_bench PRIVATE ICV_BENCH_HAVE_ZLIB)
endif()
add_dependencies(icv_decode_bench icv_modules)
if(BUILD_TESTING)
  add_test(NAME icv_decode_bench_output_check COMMAND icv_decode_bench --check-only)
endif()
