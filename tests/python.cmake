# The Python codec package against Python's own big5 codec. The interpreter
# carries no sanitizer runtime, so sanitizer builds leave these out.
if(NOT (ICV_SANITIZE OR ICV_TSAN))
  add_test(NAME python_codecs
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/python/run_pytest.sh" "$<TARGET_FILE:icv>" "${CMAKE_SOURCE_DIR}")
  set_tests_properties(python_codecs PROPERTIES SKIP_RETURN_CODE 77)
endif()
