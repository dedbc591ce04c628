# icv_translit_rate: the "?" rate after transliteration on a Simplified
# Chinese sample (bench/make_simplified_sample.py), the module against its
# peers. The module's core loads the transliteration library from its
# build path.
if(TARGET cjkv_translit)
  find_package(ICU REQUIRED COMPONENTS uc i18n data)
  icv_add_core(icv_core_translit_rate "$<TARGET_FILE:cjkv_translit>")
  add_executable(icv_translit_rate translit_rate.cpp)
  target_link_libraries(icv_translit_rate PRIVATE icv_core_translit_rate ICU::i18n ICU::uc ICU::data)
  add_dependencies(icv_translit_rate cjkv_translit)
  if(BUILD_TESTING)
    # The small extract of the sample that the tree keeps: the module's
    # rate must stay within the goal.
    add_test(NAME translit_rate_on_extract
      COMMAND icv_translit_rate --max-rate=0.2
              ${CMAKE_SOURCE_DIR}/testdata/simplified/sample_extract.txt)
  endif()
endif()
if(TARGET icv_translit_rate AND TARGET icvconv_traditional)
  # Rows for icvconv --to-traditional before the module.
  target_link_libraries(icv_translit_rate PRIVATE icvconv_traditional)
endif()
