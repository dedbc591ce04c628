# One target per module of the registry besides the core pair (whose code
# the targets above fuzz), from one source that ICV_FUZZ_FROM and
# ICV_FUZZ_TO point at the module's descriptors; for a module that writes
# from UTF-8, ICV_FUZZ_VARIANTS names its writer's priority list
# utf8_to_<ID>_variants, whose every entry the target forces, and for a
# code set that COMPOSES ICV_FUZZ_COMPOSITIONS its table <ID>_compositions.
get_property(icv_pivot GLOBAL PROPERTY ICV_PIVOT_CODE_SET)
icv_pairs_besides_core(icv_fuzzed_pairs)
foreach(pair ${icv_fuzzed_pairs})
  icv_pair_get(${pair} TARGET module)
  icv_pair_get(${pair} FROM from)
  icv_pair_get(${pair} TO to)
  icv_code_set_get("${from}" ID from_id)
  icv_code_set_get("${to}" ID to_id)
  set(definitions ICV_FUZZ_FROM=${from_id}_desc ICV_FUZZ_TO=${to_id}_desc)
  if(from STREQUAL icv_pivot)
    list(APPEND definitions ICV_FUZZ_VARIANTS=utf8_to_${to_id}_variants
         ICV_FUZZ_VARIANT_COUNT=utf8_to_${to_id}_variant_count)
  endif()
  foreach(code_set "${from}" "${to}")
    icv_code_set_get("${code_set}" COMPOSES composes)
    icv_code_set_get("${code_set}" ID id)
    if(composes)
      list(APPEND definitions ICV_FUZZ_COMPOSITIONS=${id}_compositions)
    endif()
  endforeach()
  icv_add_core(icv_core_replay_${pair} "${ICV_FUZZ_NO_TRANSLIT}" MODULE ${module})
  if(ICV_FUZZ)
    icv_add_core(icv_core_fuzz_${pair} "${ICV_FUZZ_NO_TRANSLIT}" MODULE ${module})
    target_compile_options(icv_core_fuzz_${pair} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  icv_fuzz_target(${pair}_fuzzer big5_variant_fuzzer.cpp "_${pair}")
  foreach(target ${pair}_fuzzer_replay ${pair}_fuzzer)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE ${definitions})
    endif()
  endforeach()
endforeach()
