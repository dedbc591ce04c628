# icv_decode_bench: reading Big5, the Big5 to UTF-8 module (linked and
# loaded) against the C library's iconv and ICU, on the Big5 forms of the
# same inputs, in one run.
icv_add_benchmark(icv_decode_bench icv_core_reverse
  SOURCES decode_bench.cpp
  DEFINITIONS ICV_BENCH_MODULE_DIR="${ICV_MODULE_DIR}")
