# The load-time choice of the writers' variants, as the processor reports its
# features and as the C library's CPU tunable narrows them.
icv_test(variant_choice_tests SOURCES variant_choice_test.cpp
  LIBS icv_big5_variant_writers icv_core)
set(ICV_MASK_AVX512 "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX512VL")
set(ICV_MASK_AVX2 "${ICV_MASK_AVX512},-AVX2,-AVX,-BMI2")
foreach(masked avx2 sse2)
  if(masked STREQUAL "avx2")
    set(mask "${ICV_MASK_AVX512}")
  else()
    set(mask "${ICV_MASK_AVX2}")
  endif()
  add_test(NAME variant_choice_under_tunable_${masked} COMMAND variant_choice_tests)
  set_tests_properties(variant_choice_under_tunable_${masked} PROPERTIES
    ENVIRONMENT "GLIBC_TUNABLES=${mask};ICV_EXPECTED_TIER_CAP=${masked}")
  # Every variant still listed under the mask, the masked ones as skipped.
  add_test(NAME fast_path_bounds_under_tunable_${masked}
    COMMAND fast_path_tests --gtest_filter=EveryVariant/FastPathBounds.*)
  set_tests_properties(fast_path_bounds_under_tunable_${masked} PROPERTIES
    ENVIRONMENT "GLIBC_TUNABLES=${mask}")
  add_test(NAME icvconv_version_under_tunable_${masked} COMMAND icvconv --version)
  set_tests_properties(icvconv_version_under_tunable_${masked} PROPERTIES
    ENVIRONMENT "GLIBC_TUNABLES=${mask}")
endforeach()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set_tests_properties(icvconv_version_under_tunable_sse2 PROPERTIES
    PASS_REGULAR_EXPRESSION "conversion code: sse2\n")
  set_tests_properties(icvconv_version_under_tunable_avx2 PROPERTIES
    PASS_REGULAR_EXPRESSION "conversion code: (avx2|sse2)\n")
endif()
