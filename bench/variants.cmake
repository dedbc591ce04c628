# icv_variant_bench: the CP950 and Big5-HKSCS modules against the C
# library's iconv and ICU for the same code sets, in one run.
add_executable(icv_variant_bench variant_bench.cpp bench_inputs.cpp gzip_file.cpp module_converters.cpp)
target_include_directories(icv_variant_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(icv_variant_bench PRIVATE icv_core benchmark::benchmark ICU::uc ICU::data
                      ${CMAKE_DL_LIBS})
target_compile_definitions(icv_variant_bench PRIVATE
  ICV_BENCH_DATA_DIR="${CMAKE_SOURCE_DIR}/testdata/bench"
  ICV_BENCH_MODULE_DIR="${ICV_MODULE_DIR}")
if(ZLIB_FOUND)
  target_link_libraries(icv_variant_bench PRIVATE ZLIB::ZLIB)
  target_compile_definitions(icv_variant_bench PRIVATE ICV_BENCH_HAVE_ZLIB)
endif()
add_dependencies(icv_variant_bench icv_modules)
if(BUILD_TESTING)
  add_test(NAME icv_variant_bench_output_check COMMAND icv_variant_bench --check-only)
endif()
