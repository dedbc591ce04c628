# Adding a pair is one line of cmake/code_sets.cmake: a scratch configure
# with a copy of a pair registered under another name.
add_test(NAME registry_added_pair_reaches_every_list
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/added_pair
    -DGENERATOR=${CMAKE_GENERATOR}
    -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    -DC_COMPILER=${CMAKE_C_COMPILER}
    -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCTEST=${CMAKE_CTEST_COMMAND}
    -DBENCH=${ICV_BENCH}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/registry/check_added_pair.cmake)
set_tests_properties(registry_added_pair_reaches_every_list PROPERTIES TIMEOUT 900)

# The writers of the forced-variant tests are the registry's, by ID.
get_property(icv_pivot GLOBAL PROPERTY ICV_PIVOT_CODE_SET)
icv_pairs(icv_pair_list)
set(icv_writer_ids "")
foreach(pair ${icv_pair_list})
  icv_pair_get(${pair} FROM from)
  icv_pair_get(${pair} TO to)
  if(from STREQUAL icv_pivot)
    icv_code_set_get("${to}" ID id)
    list(APPEND icv_writer_ids ${id})
  endif()
endforeach()
list(REMOVE_DUPLICATES icv_writer_ids)
list(JOIN icv_writer_ids "," icv_writer_ids)
icv_test(registry_writers_test SOURCES registry_writers_test.cpp
  LIBS icv_big5_variant_writers icv_core)
target_compile_definitions(registry_writers_test PRIVATE ICV_REGISTRY_WRITER_IDS="${icv_writer_ids}")
