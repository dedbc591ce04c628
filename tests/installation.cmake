# Installing and uninstalling the build tree. Both tests install from the
# build tree, whose install manifests they share: never at the same time.
add_test(NAME uninstall_leaves_nothing
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/installation/run_uninstall_test.sh"
          "${CMAKE_BINARY_DIR}" "${ICV_INSTALL_STRIP}")
set_tests_properties(uninstall_leaves_nothing PROPERTIES RESOURCE_LOCK build_tree_install)
if(TEST capi_installed_consumer)
  set_tests_properties(capi_installed_consumer PROPERTIES
    RESOURCE_LOCK build_tree_install ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
endif()
