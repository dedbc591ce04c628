# The iconv(3) adapter: a C program on iconv(3), and the system iconv(1) and
# iconv(3) in pieces against icvconv.
add_executable(iconv_cursor_test gconv/iconv_cursor_test.c)
add_executable(iconv_pieces gconv/iconv_pieces.c)
add_executable(iconv_pair_code_test gconv/iconv_pair_code_test.c)
foreach(program iconv_cursor_test iconv_pieces iconv_pair_code_test)
  set_target_properties(${program} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  add_dependencies(${program} icv_gconv icv_modules)
endforeach()
set(icv_gconv_dir "${ICV_GCONV_BUILD_DIR}")

find_package(Threads REQUIRED)
target_link_libraries(iconv_cursor_test PRIVATE Threads::Threads)
add_test(NAME gconv_iconv_calls COMMAND iconv_cursor_test)
set_tests_properties(gconv_iconv_calls PROPERTIES ENVIRONMENT "GCONV_PATH=${icv_gconv_dir}")
add_test(NAME gconv_pair_codes COMMAND iconv_pair_code_test)
set_tests_properties(gconv_pair_codes PROPERTIES ENVIRONMENT "GCONV_PATH=${icv_gconv_dir}")

# The system's iconv(1) carries no sanitizer runtime, so it cannot load
# modules built with one; those builds compare only iconv(3) in pieces.
if(ICV_SANITIZE OR ICV_TSAN)
  set(icv_use_iconv_tool 0)
else()
  set(icv_use_iconv_tool 1)
endif()
# Every module's file, and the variants that have modules both ways.
get_property(icv_pivot GLOBAL PROPERTY ICV_PIVOT_CODE_SET)
icv_pairs(icv_pair_list)
set(icv_module_files "")
foreach(pair ${icv_pair_list})
  icv_pair_get(${pair} NAME name)
  list(APPEND icv_module_files "${name}.so")
endforeach()
icv_code_sets_both_ways(icv_both_ways)
icv_variant_code_sets(icv_variants)
set(icv_variants_both_ways "")
foreach(code_set ${icv_both_ways})
  if("${code_set}" IN_LIST icv_variants)
    list(APPEND icv_variants_both_ways "${code_set}")
  endif()
endforeach()
list(JOIN icv_module_files " " icv_module_files)
list(JOIN icv_both_ways " " icv_both_ways)
list(JOIN icv_variants_both_ways " " icv_variants_both_ways)
add_test(NAME gconv_equals_icvconv
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/gconv/run_iconv_comparison.sh"
          "${ICV_BUILD_BINDIR}" "${icv_gconv_dir}"
          "$<TARGET_FILE:iconv_pieces>" "${CMAKE_SOURCE_DIR}/testdata" ${icv_use_iconv_tool}
          "${icv_module_files}" "${icv_variants_both_ways}")

# The adapter in the C library's own gconv directory, through the cache that
# iconvconfig builds there (in a private mount namespace; skipped without),
# for every code set with modules both ways.
add_test(NAME gconv_system_cache
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/gconv/check_gconv_cache.sh"
          "${icv_gconv_dir}" "${ICV_MODULE_DIR}" "${ICV_MODULE_INSTALL_FULL_DIR}"
          "$<TARGET_FILE:iconv_pieces>" "${icv_both_ways}")
set_tests_properties(gconv_system_cache PROPERTIES SKIP_RETURN_CODE 77)
