# Installing and uninstalling the build tree. These tests install from the
# build tree, whose install manifests they share: never at the same time.
add_test(NAME uninstall_leaves_nothing
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/installation/run_uninstall_test.sh"
          "${CMAKE_BINARY_DIR}" "${ICV_INSTALL_STRIP}")
set_tests_properties(uninstall_leaves_nothing PROPERTIES RESOURCE_LOCK build_tree_install)
if(TEST capi_installed_consumer)
  # Needs the C API test's compiler and flags.
  add_test(NAME installation_tests_keep_install_records
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/installation/run_keeps_records_test.sh"
            "${CMAKE_BINARY_DIR}" "${CMAKE_C_COMPILER}" "${icv_capi_consumer_flags}" "${CMAKE_GENERATOR}"
            "${ICV_INSTALL_STRIP}")
  set_tests_properties(installation_tests_keep_install_records PROPERTIES
    RESOURCE_LOCK build_tree_install ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
  set_tests_properties(capi_installed_consumer PROPERTIES
    RESOURCE_LOCK build_tree_install ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
endif()
# The installed binaries name no build directory and find the installed modules.
# A sanitizer build records the file of every global, the generated sources
# of the build tree among them: shown as skipped, with the reason.
if(TARGET iconv_pieces AND (ICV_SANITIZE OR ICV_TSAN))
  add_test(NAME installed_binaries_name_no_build_tree
    COMMAND sh -c "echo 'sanitizer builds name the build tree in their globals, by design; release builds are checked'; exit 77")
  set_tests_properties(installed_binaries_name_no_build_tree PROPERTIES SKIP_RETURN_CODE 77)
elseif(TARGET iconv_pieces)
  add_test(NAME installed_binaries_name_no_build_tree
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/installation/run_no_build_path_test.sh"
            "${CMAKE_BINARY_DIR}" "${CMAKE_OBJCOPY}" "$<TARGET_FILE:iconv_pieces>")
  set_tests_properties(installed_binaries_name_no_build_tree PROPERTIES RESOURCE_LOCK build_tree_install)
endif()
