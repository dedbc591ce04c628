# The iconv(3) adapter: a C program on iconv(3), and the system iconv(1) and
# iconv(3) in pieces against icvconv.
add_executable(iconv_cursor_test gconv/iconv_cursor_test.c)
add_executable(iconv_pieces gconv/iconv_pieces.c)
add_executable(iconv_pair_code_test gconv/iconv_pair_code_test.c)
foreach(program iconv_cursor_test iconv_pieces iconv_pair_code_test)
  set_target_properties(${program} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  add_dependencies(${program} icv_gconv icv_module)
  foreach(module icv_module_big5_utf8 icv_module_utf8_cp950 icv_module_cp950_utf8
                 icv_module_utf8_big5hkscs icv_module_big5hkscs_utf8)
    if(TARGET ${module})
      add_dependencies(${program} ${module})
    endif()
  endforeach()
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
add_test(NAME gconv_equals_icvconv
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/gconv/run_iconv_comparison.sh"
          "${ICV_BUILD_BINDIR}" "${icv_gconv_dir}"
          "$<TARGET_FILE:iconv_pieces>" "${CMAKE_SOURCE_DIR}/testdata" ${icv_use_iconv_tool})
