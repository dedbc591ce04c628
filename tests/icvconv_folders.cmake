# icvconv on folders of files: --in-place, --detect, -f auto, -r.
find_package(Threads REQUIRED)
icv_test(icvconv_in_place_test SOURCES icvconv_in_place_test.cpp)
target_compile_definitions(icvconv_in_place_test PRIVATE ICVCONV_PATH="$<TARGET_FILE:icvconv>")
target_link_libraries(icvconv_in_place_test PRIVATE Threads::Threads)
add_dependencies(icvconv_in_place_test icvconv icv_modules)

icv_test(icvconv_detect_test SOURCES icvconv_detect_test.cpp LIBS icvconv_folders)
add_dependencies(icvconv_detect_test icv_modules)

add_test(NAME icvconv_folder_completion
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/icvconv_folder_completion.sh"
          "${CMAKE_SOURCE_DIR}/tools/icvconv/icvconv.bash" "$<TARGET_FILE:icvconv>" "${CMAKE_CURRENT_BINARY_DIR}")
