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
    -P ${CMAKE_CURRENT_SOURCE_DIR}/registry/check_added_pair.cmake)
set_tests_properties(registry_added_pair_reaches_every_list PROPERTIES TIMEOUT 900)
