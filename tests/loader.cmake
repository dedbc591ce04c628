# The module loader as libicv, the host layer and icvconv use it: loaded
# once, kept, checked along the resolved path; and libicv's own promises.
find_package(Threads REQUIRED)
# A stand-in module that cannot allocate its state, in a directory of its own.
set(icv_nomem_module_dir "${CMAKE_CURRENT_BINARY_DIR}/nomem_module")
add_library(fake_NOMEM MODULE host_fake_module.cpp)
target_include_directories(fake_NOMEM PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(fake_NOMEM PRIVATE FAKE_OPEN_NOMEM)
set_target_properties(fake_NOMEM PROPERTIES
  PREFIX "" OUTPUT_NAME "FAKE%NOMEM" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY "${icv_nomem_module_dir}")
icv_owner_writable_only(fake_NOMEM "${icv_nomem_module_dir}")

icv_test(libicv_test SOURCES libicv_test.cpp LIBS icv Threads::Threads)
target_compile_definitions(libicv_test PRIVATE ICV_NOMEM_MODULE_DIR="${icv_nomem_module_dir}")
add_dependencies(libicv_test icv_modules fake_NOMEM)

icv_test(module_loader_test SOURCES module_loader_test.cpp LIBS icv_host Threads::Threads)
target_compile_definitions(module_loader_test PRIVATE ICV_FAKE_MODULE_DIR="${ICV_FAKE_MODULE_DIR}"
  ICVCONV_PATH="$<TARGET_FILE:icvconv>")
add_dependencies(module_loader_test icv_modules icvconv fake_UCS-2BE)

# The iconv(3) adapter under the same checks.
add_test(NAME adapter_module_trust
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/loader/check_adapter_trust.sh"
          "${ICV_GCONV_BUILD_DIR}" "${ICV_MODULE_DIR}" "$<TARGET_FILE:iconv_pieces>")
