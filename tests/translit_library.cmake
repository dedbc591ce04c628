# The transliteration library of translit/: its answers, called directly
# through dlopen, its exports, and a build of the module that loads it
# from its build path.
if(TARGET cjkv_translit)
  find_package(Threads REQUIRED)
  # The table is compiled in as well, to ask the library for each record.
  icv_test(translit_library_test
    SOURCES translit_library_test.cpp ${PROJECT_SOURCE_DIR}/translit/generated/translit_table.cpp
    LIBS icv_core icv_big5_variant_encodings ${CMAKE_DL_LIBS} Threads::Threads)
  target_compile_definitions(translit_library_test PRIVATE
    CJKV_TRANSLIT_LIBRARY="$<TARGET_FILE:cjkv_translit>"
    CJKV_TRANSLIT_REVIEW="${PROJECT_SOURCE_DIR}/translit/generator/semantic_variants_review.txt")
  add_dependencies(translit_library_test cjkv_translit)

  icv_add_core(icv_core_cjkv_translit "$<TARGET_FILE:cjkv_translit>")
  icv_test(translit_library_end_to_end_test SOURCES translit_library_end_to_end_test.cpp
    LIBS icv_core_cjkv_translit)
  add_dependencies(translit_library_end_to_end_test cjkv_translit)

  # The writers of the Big5 variants with the library.
  icv_pairs_besides_core(icv_writer_pairs WRITERS)
  foreach(pair ${icv_writer_pairs})
    icv_pair_get(${pair} TO code_set)
    icv_pair_get(${pair} TARGET module)
    string(TOLOWER "${code_set}" short)
    string(REPLACE "-" "" short "${short}")
    string(MAKE_C_IDENTIFIER "${short}" short)
    icv_add_core(icv_core_${short}_translit "$<TARGET_FILE:cjkv_translit>" MODULE ${module})
    icv_test(translit_${short}_end_to_end_test SOURCES translit_variants_end_to_end_test.cpp
      LIBS icv_core_${short}_translit)
    target_compile_definitions(translit_${short}_end_to_end_test PRIVATE
      ICV_TEST_TARGET="${code_set}")
    add_dependencies(translit_${short}_end_to_end_test cjkv_translit)
  endforeach()

  add_test(NAME translit_library_exports
    COMMAND ${CMAKE_COMMAND}
      -DMODULE=$<TARGET_FILE:cjkv_translit>
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/translit_library_exports.txt
      -DNM=${CMAKE_NM}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
endif()

# The flags of libicv's "//TRANSLIT//IGNORE".
icv_test(translit_ignore_names_test
  SOURCES translit_ignore_names_test.cpp ${PROJECT_SOURCE_DIR}/capi/names.cpp LIBS icv_host)
