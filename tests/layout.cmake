# Which files a generator owns shows in the tree: generated/ folders.
add_test(NAME generated_sources_layout
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/layout/check_generated_layout.cmake)
