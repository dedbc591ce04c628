# The transliteration library of translit/: its answers, called directly
# through dlopen, its exports, and a build of the module that loads it
# from its build path.
if(TARGET cjkv_translit)
  find_package(Threads REQUIRED)
  icv_test(translit_library_test SOURCES translit_library_test.cpp
    LIBS icv_core ${CMAKE_DL_LIBS} Threads::Threads)
  target_compile_definitions(translit_library_test PRIVATE
    CJKV_TRANSLIT_LIBRARY="$<TARGET_FILE:cjkv_translit>"
    CJKV_TRANSLIT_REVIEW="${PROJECT_SOURCE_DIR}/translit/generator/semantic_variants_review.txt")
  add_dependencies(translit_library_test cjkv_translit)

  icv_add_core(icv_core_cjkv_translit "$<TARGET_FILE:cjkv_translit>")
  icv_test(translit_library_end_to_end_test SOURCES translit_library_end_to_end_test.cpp
    LIBS icv_core_cjkv_translit)
  add_dependencies(translit_library_end_to_end_test cjkv_translit)

  add_test(NAME translit_library_exports
    COMMAND ${CMAKE_COMMAND}
      -DMODULE=$<TARGET_FILE:cjkv_translit>
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/translit_library_exports.txt
      -DNM=${CMAKE_NM}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
endif()
