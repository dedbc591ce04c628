# icvconv --to-traditional, where OpenCC's library was found.
if(TARGET icvconv_traditional)
  icv_test(to_traditional_test SOURCES to_traditional_test.cpp LIBS icvconv_traditional icv_core)
  target_compile_definitions(to_traditional_test PRIVATE ICVCONV_PATH="$<TARGET_FILE:icvconv>")
  add_dependencies(to_traditional_test icvconv icv_modules)
endif()
