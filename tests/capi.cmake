# libicv, the C API: a C99 program and a CMake consumer built against the
# installed files in a temporary prefix.
set(icv_capi_consumer_flags "")
if(ICV_SANITIZE)
  set(icv_capi_consumer_flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
elseif(ICV_TSAN)
  set(icv_capi_consumer_flags "-fsanitize=thread")
endif()
add_test(NAME capi_installed_consumer
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/installation/run_capi_install_test.sh"
          "${CMAKE_BINARY_DIR}" "${CMAKE_C_COMPILER}" "${icv_capi_consumer_flags}" "${CMAKE_GENERATOR}")
# libicv exports its calls under its version node, nothing else.
add_test(NAME capi_exports
  COMMAND ${CMAKE_COMMAND}
    -DMODULE=$<TARGET_FILE:icv>
    -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/scripts/expected_libicv_exports.txt
    -DNM=${CMAKE_NM}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)

# libicv's flag values and control requests are the engine's.
icv_test(flag_values_test SOURCES flag_values_test.cpp)
