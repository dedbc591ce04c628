# Adding a pair takes one line of the registry: a scratch configure of the
# source tree with a copy of an existing code set registered under another
# name with its pairs both ways (ICV_EXTRA_CODE_SETS), and nothing else
# changed, must give the copy its module, version script, alias, iconv(3)
# adapter row, gconv-modules rows, install rule, export test, fuzz targets,
# writer test and its place among the code sets that the iconv(3) tests
# convert both ways; the module is then built and its exports checked.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DCTEST=... [-DBENCH=ON|OFF] -P check_added_pair.cmake
foreach(var SOURCE_DIR WORK_DIR GENERATOR C_COMPILER CXX_COMPILER CTEST)
  if(NOT ${var})
    message(FATAL_ERROR "check_added_pair.cmake needs -D${var}=")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# The copy: a code set that shares its sources and symbols with an existing
# one, and its pair from UTF-8 on that one's module root.
set(code_set "X-CP950-COPY")
set(alias "X-CP950-COPY-ALIAS")
file(WRITE "${WORK_DIR}/extra_code_sets.cmake"
  "icv_code_set(${code_set} ID cp950 ALIASES ${alias})\n"
  "icv_pair(UTF-8%${code_set} ROOT UTF-8%CP950)\n"
  "icv_pair(${code_set}%UTF-8 ROOT CP950%UTF-8)\n")
set(short "utf8_xcp950copy")
set(reverse_short "xcp950copy_utf8")
set(target "icv_module_${short}")
set(build "${WORK_DIR}/build")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED BENCH OR BENCH STREQUAL "")
  set(BENCH OFF)
endif()
set(make_program "")
if(MAKE_PROGRAM)
  set(make_program "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run("configuring with the added pair"
  "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}" ${make_program}
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -DCMAKE_BUILD_TYPE=Debug "-DICV_BENCH=${BENCH}" "-DICV_EXTRA_CODE_SETS=${WORK_DIR}/extra_code_sets.cmake")

set(failures "")
function(expect file text what)
  if(NOT EXISTS "${file}")
    string(APPEND failures "\n  ${what}: ${file} is missing")
  else()
    file(READ "${file}" content)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  ${what}: '${text}' not in ${file}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect("${build}/generated/gconv/adapter_code_sets.inc" "{\"ICV-${code_set}//\", \"${code_set}\"}"
  "the iconv(3) adapter's table")
expect("${build}/lib/icv-gconv/gconv-modules" "INTERNAL\t\tICV-${code_set}//\tICV" "gconv-modules")
expect("${build}/gconv/gconv-modules.installed" "ICV-${code_set}//" "the installed gconv-modules")
expect("${build}/generated/host/code_set_aliases.inc" "\"${alias}\"" "the alias table")
expect("${build}/generated/host/code_set_aliases.inc" "{\"${code_set}\"," "the alias table")
expect("${build}/modules/${target}.map" "cp950_desc;" "the version script")
expect("${build}/modules/cmake_install.cmake" "UTF-8%${code_set}.so" "the install rules")
expect("${build}/fuzz/fuzz_targets.txt" "${short}_fuzzer\n" "the fuzz targets")
expect("${build}/fuzz/fuzz_targets.txt" "${reverse_short}_fuzzer\n" "the fuzz targets")
# The code sets converted both ways are arguments of the iconv(3) tests.
foreach(test gconv_system_cache gconv_equals_icvconv)
  file(STRINGS "${build}/tests/CTestTestfile.cmake" lines REGEX "^add_test\\(\\[=\\[${test}\\]=\\]")
  if(NOT lines MATCHES "[\" ]${code_set}[\" ]")
    string(APPEND failures "\n  the code sets of ${test}: no ${code_set}")
  endif()
endforeach()

run("listing the tests" "${CTEST}" --test-dir "${build}" -N)
foreach(test "${target}_exports" "${short}_fuzzer_corpus")
  string(FIND "${run_output}" ": ${test}\n" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  the tests: no test ${test}")
  endif()
endforeach()
run("listing the targets" "${CMAKE_COMMAND}" --build "${build}" --target help)
foreach(built "${target}" "translit_xcp950copy_end_to_end_test" "${short}_fuzzer_replay")
  string(FIND "${run_output}" "${built}:" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  the targets: no target ${built}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the added pair is missing from:${failures}")
endif()

run("building the added module" "${CMAKE_COMMAND}" --build "${build}" --target "${target}")
run("checking its exports" "${CTEST}" --test-dir "${build}" --no-tests=error
  -R "^${target}_exports$" --output-on-failure)
message(STATUS "UTF-8%${code_set}: one registry line gave its module and every list")
