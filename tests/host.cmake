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
  icv_owner_writable_only(fake_${name} "${ICV_FAKE_MODULE_DIR}")
endfunction()
icv_fake_module(UCS-2BE)
icv_fake_module(V2 FAKE_VERSION=2)
icv_fake_module(NOVERSION FAKE_NO_VERSION)
icv_fake_module(NOCTL FAKE_NO_ICONVCTL)
# A file that is named like a module but is not a shared object.
file(WRITE "${ICV_FAKE_MODULE_DIR}/FAKE%TEXT.so" "not a shared object\n")
file(CHMOD "${ICV_FAKE_MODULE_DIR}/FAKE%TEXT.so" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

icv_test(host_test SOURCES host_test.cpp LIBS icv_host)
# Where the host layer must look first and second: beside the program, as
# an installed tree lays out bin/ and the module directory, then there.
set(icv_test_installed_module_dir "${ICV_MODULE_INSTALL_FULL_DIR}")
file(RELATIVE_PATH icv_test_module_dir_from_bindir
     "${CMAKE_INSTALL_FULL_BINDIR}" "${icv_test_installed_module_dir}")
target_compile_definitions(host_test PRIVATE ICV_FAKE_MODULE_DIR="${ICV_FAKE_MODULE_DIR}"
  ICV_TEST_MODULE_DIR_FROM_BINDIR="${icv_test_module_dir_from_bindir}"
  ICV_TEST_INSTALLED_MODULE_DIR="${icv_test_installed_module_dir}")
add_dependencies(host_test fake_UCS-2BE fake_V2 fake_NOVERSION fake_NOCTL)

icv_test(host_module_test SOURCES host_module_test.cpp LIBS icv_host)
add_dependencies(host_module_test ${ICV_CORE_MODULE})

# The command's module built twice more, each in a directory of its own:
# loading the tests' transliteration library (handling.cmake), and loading
# a library that never exists, so that both outcomes are known whatever is
# installed on the machine.
function(icv_test_module target dir translit_path)
  get_property(sources GLOBAL PROPERTY ICV_MODULE_SOURCES_${ICV_CORE_MODULE})
  get_property(map GLOBAL PROPERTY ICV_MODULE_MAP_${ICV_CORE_MODULE})
  get_target_property(name ${ICV_CORE_MODULE} OUTPUT_NAME)
  add_library(${target} MODULE ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  target_compile_definitions(${target} PRIVATE ICV_TRANSLIT_PATH="${translit_path}")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}")
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY "${dir}")
  icv_owner_writable_only(${target} "${dir}")
endfunction()
set(ICV_TRANSLIT_PRESENT_MODULE_DIR "${CMAKE_CURRENT_BINARY_DIR}/translit_present_module")
set(ICV_TRANSLIT_ABSENT_MODULE_DIR "${CMAKE_CURRENT_BINARY_DIR}/translit_absent_module")
icv_test_module(icv_module_translit_present "${ICV_TRANSLIT_PRESENT_MODULE_DIR}"
  "${HANDLING_TRANSLIT_LIBRARY}")
icv_test_module(icv_module_translit_absent "${ICV_TRANSLIT_ABSENT_MODULE_DIR}"
  "${CMAKE_CURRENT_BINARY_DIR}/translit_absent_module/no_such_library.so")

icv_test(icvconv_test SOURCES icvconv_test.cpp)
target_compile_definitions(icvconv_test PRIVATE ICVCONV_PATH="$<TARGET_FILE:icvconv>"
  ICV_FAKE_MODULE_DIR="${ICV_FAKE_MODULE_DIR}"
  ICV_TRANSLIT_PATH="${ICV_TRANSLIT_PATH}"
  ICV_TRANSLIT_PRESENT_MODULE_DIR="${ICV_TRANSLIT_PRESENT_MODULE_DIR}"
  ICV_TRANSLIT_ABSENT_MODULE_DIR="${ICV_TRANSLIT_ABSENT_MODULE_DIR}")
add_dependencies(icvconv_test icvconv icv_modules fake_UCS-2BE fake_V2 fake_NOCTL
  icv_module_translit_present icv_module_translit_absent test_translit)

icv_test(icvconv_options_test SOURCES icvconv_options_test.cpp LIBS icvconv_options)

icv_test(codeset_names_test SOURCES codeset_names_test.cpp LIBS icv_host)

# A relative transliteration path would be looked up from the working
# directory of every program that converts: the configuration refuses it.
add_test(NAME translit_path_must_be_absolute
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/relative_translit_path
    -G ${CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DICV_TRANSLIT_PATH=lib/cjkv_translit.so.1)
set_tests_properties(translit_path_must_be_absolute PROPERTIES
  PASS_REGULAR_EXPRESSION "ICV_TRANSLIT_PATH must be an absolute path, not 'lib/cjkv_translit.so.1'")

# The bash completion against the built command's listing.
add_test(NAME icvconv_bash_completion
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_completion.sh"
          "${CMAKE_SOURCE_DIR}/tools/icvconv/icvconv.bash" "$<TARGET_FILE:icvconv>")
# The manual page renders, and lists every option of --help.
if(ICV_SCDOC)
  add_test(NAME icvconv_manual_page
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_manual_page.sh"
            "${CMAKE_BINARY_DIR}/tools/icvconv/icvconv.1" "$<TARGET_FILE:icvconv>")
endif()
# --progress in a pseudo-terminal.
add_test(NAME icvconv_progress
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_progress.sh" "$<TARGET_FILE:icvconv>"
          "${CMAKE_SOURCE_DIR}/testdata/sample/sample.txt" "${CMAKE_SOURCE_DIR}/testdata/sample/sample.big5")
