# What cmake/code_sets.cmake is written in, and the lists the build reads
# from it. Nothing here knows a particular code set.
include_guard(GLOBAL)

# Where the lists that are made at configure time go: headers under
# generated/<folder>/, included as "<folder>/<file>".
set(ICV_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# The key of a name in property names ("BIG5-HKSCS" -> BIG5_HKSCS).
function(_icv_key out name)
  string(MAKE_C_IDENTIFIER "${name}" key)
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# icv_code_set(<name> ID <id> [PIVOT] [NO_TABLES] [COMPOSES] [ALIASES <alias>...] [EXPORTS <symbol>...])
# <name> is the canonical name, as module files spell it. <id> names its
# sources' lists (icv_encoding_sources) and its symbols: every module of
# the code set exports <id>_desc, and unless NO_TABLES its tables
# unicode_<id>_tab and <id>_unicode_tab, and the EXPORTS given. Code sets
# may share an ID, and with it their sources. A code set that COMPOSES
# has characters written as two (its modules install the table
# <id>_compositions). The PIVOT code set is the
# one every module converts to or from (the engine's Unicode side).
function(icv_code_set name)
  cmake_parse_arguments(C "PIVOT;NO_TABLES;COMPOSES" "ID" "ALIASES;EXPORTS" ${ARGN})
  if(NOT C_ID OR C_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "icv_code_set(${name}): needs ID <id>, and knows no '${C_UNPARSED_ARGUMENTS}'")
  endif()
  _icv_key(key "${name}")
  get_property(known GLOBAL PROPERTY ICV_CODE_SETS)
  if("${name}" IN_LIST known)
    message(FATAL_ERROR "icv_code_set(${name}): registered twice")
  endif()
  set(exports "${C_ID}_desc")
  if(NOT C_NO_TABLES)
    list(APPEND exports "unicode_${C_ID}_tab" "${C_ID}_unicode_tab")
  endif()
  list(APPEND exports ${C_EXPORTS})
  set_property(GLOBAL APPEND PROPERTY ICV_CODE_SETS "${name}")
  set_property(GLOBAL PROPERTY ICV_CODE_SET_${key}_ID "${C_ID}")
  set_property(GLOBAL PROPERTY ICV_CODE_SET_${key}_ALIASES "${C_ALIASES}")
  set_property(GLOBAL PROPERTY ICV_CODE_SET_${key}_EXPORTS "${exports}")
  set_property(GLOBAL PROPERTY ICV_CODE_SET_${key}_COMPOSES "${C_COMPOSES}")
  if(C_PIVOT)
    set_property(GLOBAL PROPERTY ICV_PIVOT_CODE_SET "${name}")
  endif()
endfunction()

# icv_code_set_get(<name> ID|ALIASES|EXPORTS|COMPOSES <out>)
function(icv_code_set_get name field out)
  _icv_key(key "${name}")
  get_property(value GLOBAL PROPERTY ICV_CODE_SET_${key}_${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# icv_pair(<FROM>%<TO> [TARGET <target>] [ROOT <FROM>%<TO>] [CORE|REVERSE_CORE])
# The module <FROM>%<TO>.so, built as the target <target> (default
# icv_module_<short>, <short> the pair in lower case without "-", "%"
# as "_": utf8_cp950) from the root modules/<ROOT>.cpp (default the pair's
# own) and the sources of both code sets. The CORE pair's code is linked
# into tests as icv_core, the REVERSE_CORE pair's, the CORE pair the other
# way round, as icv_core_reverse.
function(icv_pair pair)
  cmake_parse_arguments(P "CORE;REVERSE_CORE" "TARGET;ROOT" "" ${ARGN})
  if(P_UNPARSED_ARGUMENTS OR NOT pair MATCHES "^([^%]+)%([^%]+)$")
    message(FATAL_ERROR "icv_pair(${pair}): not <FROM>%<TO>, or unknown '${P_UNPARSED_ARGUMENTS}'")
  endif()
  set(from "${CMAKE_MATCH_1}")
  set(to "${CMAKE_MATCH_2}")
  get_property(code_sets GLOBAL PROPERTY ICV_CODE_SETS)
  get_property(pivot GLOBAL PROPERTY ICV_PIVOT_CODE_SET)
  foreach(side "${from}" "${to}")
    if(NOT "${side}" IN_LIST code_sets)
      message(FATAL_ERROR "icv_pair(${pair}): ${side} is no registered code set")
    endif()
  endforeach()
  if(NOT (from STREQUAL pivot OR to STREQUAL pivot))
    message(FATAL_ERROR "icv_pair(${pair}): every module converts to or from ${pivot}")
  endif()
  string(TOLOWER "${pair}" short)
  string(REPLACE "-" "" short "${short}")
  string(MAKE_C_IDENTIFIER "${short}" short)
  if(NOT P_TARGET)
    set(P_TARGET "icv_module_${short}")
  endif()
  if(NOT P_ROOT)
    set(P_ROOT "${pair}")
  endif()
  get_property(pairs GLOBAL PROPERTY ICV_PAIRS)
  if(short IN_LIST pairs)
    message(FATAL_ERROR "icv_pair(${pair}): registered twice (as ${short})")
  endif()
  foreach(role CORE REVERSE_CORE)
    if(P_${role})
      get_property(taken GLOBAL PROPERTY ICV_${role}_PAIR)
      if(taken)
        message(FATAL_ERROR "icv_pair(${pair}): ${taken} is the ${role} pair already")
      endif()
      set_property(GLOBAL PROPERTY ICV_${role}_PAIR "${short}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ICV_PAIRS "${short}")
  foreach(field NAME FROM TO TARGET ROOT)
    set(value_NAME "${pair}")
    set(value_FROM "${from}")
    set(value_TO "${to}")
    set(value_TARGET "${P_TARGET}")
    set(value_ROOT "${P_ROOT}")
    set_property(GLOBAL PROPERTY ICV_PAIR_${short}_${field} "${value_${field}}")
  endforeach()
endfunction()

# Every pair, by its short name (utf8_cp950), in the order registered.
function(icv_pairs out)
  get_property(pairs GLOBAL PROPERTY ICV_PAIRS)
  set(${out} "${pairs}" PARENT_SCOPE)
endfunction()

# icv_pair_get(<short> NAME|FROM|TO|TARGET|ROOT <out>)
function(icv_pair_get short field out)
  get_property(value GLOBAL PROPERTY ICV_PAIR_${short}_${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# icv_core_pair(<out> [REVERSE]): the short name of the CORE pair, or of
# the REVERSE_CORE pair, which must be the CORE pair the other way round.
function(icv_core_pair out)
  cmake_parse_arguments(C "REVERSE" "" "" ${ARGN})
  get_property(core GLOBAL PROPERTY ICV_CORE_PAIR)
  if(NOT core)
    message(FATAL_ERROR "no icv_pair(... CORE) in the registry")
  endif()
  if(NOT C_REVERSE)
    set(${out} "${core}" PARENT_SCOPE)
    return()
  endif()
  get_property(reverse GLOBAL PROPERTY ICV_REVERSE_CORE_PAIR)
  if(NOT reverse)
    message(FATAL_ERROR "no icv_pair(... REVERSE_CORE) in the registry")
  endif()
  icv_pair_get(${core} FROM core_from)
  icv_pair_get(${core} TO core_to)
  icv_pair_get(${reverse} FROM reverse_from)
  icv_pair_get(${reverse} TO reverse_to)
  if(NOT (reverse_from STREQUAL core_to AND reverse_to STREQUAL core_from))
    message(FATAL_ERROR "the REVERSE_CORE pair ${reverse} is not the CORE pair ${core} the other way round")
  endif()
  set(${out} "${reverse}" PARENT_SCOPE)
endfunction()

# The code sets besides the pivot with a module each way, in the order
# registered.
function(icv_code_sets_both_ways out)
  get_property(code_sets GLOBAL PROPERTY ICV_CODE_SETS)
  get_property(pivot GLOBAL PROPERTY ICV_PIVOT_CODE_SET)
  get_property(pairs GLOBAL PROPERTY ICV_PAIRS)
  set(names "")
  foreach(short ${pairs})
    icv_pair_get(${short} NAME name)
    list(APPEND names "${name}")
  endforeach()
  set(result "")
  foreach(code_set ${code_sets})
    if(NOT code_set STREQUAL pivot AND "${pivot}%${code_set}" IN_LIST names AND
       "${code_set}%${pivot}" IN_LIST names)
      list(APPEND result "${code_set}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Pairs other than the CORE one; with WRITERS only those from the pivot
# (the modules that write a code set from UTF-8 and so have writer variants).
function(icv_pairs_besides_core out)
  cmake_parse_arguments(S "WRITERS" "" "" ${ARGN})
  get_property(pairs GLOBAL PROPERTY ICV_PAIRS)
  get_property(core GLOBAL PROPERTY ICV_CORE_PAIR)
  get_property(pivot GLOBAL PROPERTY ICV_PIVOT_CODE_SET)
  set(result "")
  foreach(short ${pairs})
    icv_pair_get(${short} FROM from)
    if(short STREQUAL core OR (S_WRITERS AND NOT from STREQUAL pivot))
      continue()
    endif()
    list(APPEND result ${short})
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# icv_encoding_sources(<id> [SOURCES <file>...] [READER <file>...] [WRITER <file>...]
#                      [STAND_IN <file>...])
# The sources of the code sets with ID <id>: SOURCES in every module of
# theirs, READER in those that read them, WRITER in those that write them,
# and STAND_IN beside WRITER: what a module that only writes them links in
# place of the readers' data that SOURCES names (the tests link READER
# instead).
function(icv_encoding_sources id)
  cmake_parse_arguments(E "" "" "SOURCES;READER;WRITER;STAND_IN" ${ARGN})
  foreach(kind SOURCES READER WRITER STAND_IN)
    set_property(GLOBAL PROPERTY ICV_ENCODING_${id}_${kind} "${E_${kind}}")
  endforeach()
  set_property(GLOBAL PROPERTY ICV_ENCODING_${id}_DEFINED TRUE)
endfunction()

function(_icv_side_sources out code_set role)
  icv_code_set_get("${code_set}" ID id)
  get_property(defined GLOBAL PROPERTY ICV_ENCODING_${id}_DEFINED)
  if(NOT defined)
    message(FATAL_ERROR "${code_set}: no icv_encoding_sources(${id} ...) in modules/CMakeLists.txt")
  endif()
  get_property(common GLOBAL PROPERTY ICV_ENCODING_${id}_SOURCES)
  get_property(role_sources GLOBAL PROPERTY ICV_ENCODING_${id}_${role})
  set(stand_ins "")
  if(role STREQUAL "WRITER")
    get_property(stand_ins GLOBAL PROPERTY ICV_ENCODING_${id}_STAND_IN)
  endif()
  set(${out} ${common} ${role_sources} ${stand_ins} PARENT_SCOPE)
endfunction()

# The encoding sources of a pair's module: its source code set's as read,
# its target's as written.
function(icv_pair_sources short out)
  icv_pair_get(${short} FROM from)
  icv_pair_get(${short} TO to)
  _icv_side_sources(from_sources "${from}" READER)
  _icv_side_sources(to_sources "${to}" WRITER)
  set(sources ${from_sources} ${to_sources})
  list(REMOVE_DUPLICATES sources)
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

# The names a pair's module exports besides the engine's entry points.
function(icv_pair_exports short out)
  icv_pair_get(${short} FROM from)
  icv_pair_get(${short} TO to)
  icv_code_set_get("${from}" EXPORTS from_exports)
  icv_code_set_get("${to}" EXPORTS to_exports)
  set(exports ${from_exports} ${to_exports})
  list(REMOVE_DUPLICATES exports)
  set(${out} "${exports}" PARENT_SCOPE)
endfunction()

# The code sets beside the pivot and the CORE pair's: the variants that
# tests and benchmarks link beside the core (icv_core has the others).
function(icv_variant_code_sets out)
  get_property(code_sets GLOBAL PROPERTY ICV_CODE_SETS)
  get_property(core GLOBAL PROPERTY ICV_CORE_PAIR)
  icv_pair_get(${core} FROM core_from)
  icv_pair_get(${core} TO core_to)
  set(core_ids "")
  foreach(code_set "${core_from}" "${core_to}")
    icv_code_set_get("${code_set}" ID id)
    list(APPEND core_ids ${id})
  endforeach()
  set(result "")
  foreach(code_set ${code_sets})
    icv_code_set_get("${code_set}" ID id)
    if(NOT id IN_LIST core_ids)
      list(APPEND result "${code_set}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# icv_variant_sources(<out> SOURCES|READER|WRITER): the variants' encoding
# sources, those of their readers, or those of their writers (those with a
# pair from the pivot), once each; never the stand-ins.
function(icv_variant_sources out kind)
  icv_variant_code_sets(variants)
  icv_pairs_besides_core(writers WRITERS)
  set(written "")
  foreach(short ${writers})
    icv_pair_get(${short} TO to)
    list(APPEND written "${to}")
  endforeach()
  set(result "")
  foreach(code_set ${variants})
    if(kind STREQUAL "WRITER" AND NOT "${code_set}" IN_LIST written)
      continue()
    endif()
    icv_code_set_get("${code_set}" ID id)
    get_property(sources GLOBAL PROPERTY ICV_ENCODING_${id}_${kind})
    list(APPEND result ${sources})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Writes <file> with <content> when it differs, so that an unchanged
# configure rebuilds nothing.
function(icv_write_generated file content)
  file(CONFIGURE OUTPUT "${file}" CONTENT "${content}" @ONLY)
endfunction()
