# The code sets and the conversion modules between them. Every list of the
# build is made from these lines: the modules and their version scripts,
# the names and aliases of the host layer, the iconv(3) adapter's table
# and gconv-modules file, the install rules, and the tests, fuzz targets
# and benchmarks of each pair (cmake/code_set_registry.cmake says how).
#
# A new pair is its encoding sources (icv_encoding_sources in
# modules/CMakeLists.txt), its root modules/<FROM>%<TO>.cpp and one
# icv_pair line here; a new code set is one icv_code_set line more.
include("${CMAKE_CURRENT_LIST_DIR}/code_set_registry.cmake")

# Each code set: its canonical name, the ID of its sources and exported
# symbols, PIVOT for the Unicode side of every module, NO_TABLES when it
# exports no tables, COMPOSES when two characters can make one code, the
# aliases other converters spell it with, and EXPORTS beyond <ID>_desc and
# its tables.
icv_code_set(UTF-8       ID utf8 PIVOT NO_TABLES ALIASES UTF8 UNICODE-1-1-UTF-8 UNICODE11UTF8 UNICODE20UTF8 X-UNICODE20UTF8 CSUTF8)
icv_code_set(BIG5        ID big5            ALIASES BIG-5 BIG-FIVE BIGFIVE CN-BIG5 CSBIG5 X-BIG5 X-X-BIG5
             EXPORTS __mbtowc_dense_big5 __wctomb_dense_big5)
icv_code_set(CP950       ID cp950           ALIASES WINDOWS-950 MS950 X-WINDOWS-950)
icv_code_set(BIG5-HKSCS  ID big5hkscs COMPOSES ALIASES BIG5HKSCS BIG5-HKSCS:2008 BIG5HK CSBIG5HKSCS)

# One module each, lib/iconv/<FROM>%<TO>.so. The CORE pair is the one the
# engine, host and library tests and the stream fuzzers link as icv_core;
# the REVERSE_CORE pair, the same code sets the other way round, the one
# the tests and the benchmark of reading link as icv_core_reverse.
icv_pair(UTF-8%BIG5 TARGET icv_module CORE)
icv_pair(BIG5%UTF-8 REVERSE_CORE)
icv_pair(UTF-8%CP950)
icv_pair(CP950%UTF-8)
icv_pair(UTF-8%BIG5-HKSCS)
icv_pair(BIG5-HKSCS%UTF-8)

# More lines from a file of the builder's (the test that adding a pair
# takes one line uses it).
set(ICV_EXTRA_CODE_SETS "" CACHE FILEPATH "A file of further icv_code_set and icv_pair lines")
if(ICV_EXTRA_CODE_SETS)
  include("${ICV_EXTRA_CODE_SETS}")
endif()
