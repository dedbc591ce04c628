# The Python codec package against Python's own codecs. The extension is
# built here from python/ against the built libicv, beside a copy of the
# package's Python files, so that the tests import what pip would install.
# The interpreter carries no sanitizer runtime, so sanitizer builds show the
# test as skipped.
if(ICV_SANITIZE OR ICV_TSAN)
  add_test(NAME python_codecs
    COMMAND sh -c "echo 'sanitizer build: the Python interpreter has no sanitizer runtime; run the release preset'; exit 77")
  set_tests_properties(python_codecs PROPERTIES SKIP_RETURN_CODE 77)
else()
  # The Debian interpreter that the README's set-up installs, unless told.
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 3.9 COMPONENTS Interpreter Development.Module)
  if(Python3_FOUND)
    set(icv_python_dir "${CMAKE_BINARY_DIR}/python")
    Python3_add_library(icv_python_ext MODULE WITH_SOABI
      "${CMAKE_SOURCE_DIR}/python/icv_codecs/_icv.c"
      "${CMAKE_SOURCE_DIR}/python/icv_codecs/conversions.c"
      "${CMAKE_SOURCE_DIR}/python/icv_codecs/encode.c"
      "${CMAKE_SOURCE_DIR}/python/icv_codecs/decode.c"
      "${CMAKE_SOURCE_DIR}/python/icv_codecs/direct_tables.c")
    target_link_libraries(icv_python_ext PRIVATE icv)
    set_target_properties(icv_python_ext PROPERTIES
      OUTPUT_NAME _icv
      C_STANDARD 11
      LIBRARY_OUTPUT_DIRECTORY "${icv_python_dir}/icv_codecs")
    file(GLOB icv_python_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/python/icv_codecs/*.py")
    set(icv_python_copies)
    foreach(source ${icv_python_sources})
      get_filename_component(file_name "${source}" NAME)
      set(copy "${icv_python_dir}/icv_codecs/${file_name}")
      add_custom_command(OUTPUT "${copy}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${copy}"
        DEPENDS "${source}" VERBATIM)
      list(APPEND icv_python_copies "${copy}")
    endforeach()
    add_custom_target(icv_python_package ALL DEPENDS ${icv_python_copies} icv_python_ext)

    add_test(NAME python_codecs
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/python/run_pytest.sh" "${icv_python_dir}"
              "${CMAKE_SOURCE_DIR}" "${Python3_EXECUTABLE}")
    set_tests_properties(python_codecs PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  else()
    # Shown as skipped, with the reason, rather than left out of the list.
    add_test(NAME python_codecs
      COMMAND sh -c "echo 'Python 3 with its development files not found: scripts/install-deps.sh installs python3-dev'; exit 77")
    set_tests_properties(python_codecs PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
