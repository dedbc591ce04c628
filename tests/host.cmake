# Host layer and icvconv tests.

# Stand-in modules, each breaking at most one promise, in a directory of their own.
set(ICV_FAKE_MODULE_DIR "${CMAKE_CURRENT_BINARY_DIR}/fake_modules")
function(icv_fake_module name)
  add_library(fake_${name} MODULE host_fake_module.cpp)
  target_include_directories(fake_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(fake_${name} PRIVATE ${ARGN})
  set_target_properties(fake_${name} PROPERTIES
    PREFIX "" OUTPUT_NAME "FAKE%${name}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${ICV_FAKE_MODULE_DIR}")
endfunction()
icv_fake_module(UCS-2BE)
icv_fake_module(V2 FAKE_VERSION=2)
icv_fake_module(NOVERSION FAKE_NO_VERSION)
icv_fake_module(NOCTL FAKE_NO_ICONVCTL)
# A file that is named like a module but is not a shared object.
file(WRITE "${ICV_FAKE_MODULE_DIR}/FAKE%TEXT.so" "not a shared object\n")

icv_test(host_test SOURCES host_test.cpp LIBS icv_host)
target_compile_definitions(host_test PRIVATE ICV_FAKE_MODULE_DIR="${ICV_FAKE_MODULE_DIR}")
add_dependencies(host_test fake_UCS-2BE fake_V2 fake_NOVERSION fake_NOCTL)

icv_test(host_module_test SOURCES host_module_test.cpp LIBS icv_host)
add_dependencies(host_module_test icv_module)

icv_test(icvconv_test SOURCES icvconv_test.cpp)
target_compile_definitions(icvconv_test PRIVATE ICVCONV_PATH="$<TARGET_FILE:icvconv>"
  ICV_FAKE_MODULE_DIR="${ICV_FAKE_MODULE_DIR}"
  ICV_TRANSLIT_PATH="${ICV_TRANSLIT_PATH}")
add_dependencies(icvconv_test icvconv icv_modules fake_UCS-2BE fake_V2 fake_NOCTL)

icv_test(icvconv_options_test SOURCES icvconv_options_test.cpp LIBS icvconv_options)

icv_test(codeset_names_test SOURCES codeset_names_test.cpp LIBS icv_host)
