# icv_variant_bench: the CP950 and Big5-HKSCS modules against the C
# library's iconv and ICU for the same code sets, in one run.
icv_add_benchmark(icv_variant_bench icv_core
  SOURCES variant_bench.cpp
  DEFINITIONS ICV_BENCH_MODULE_DIR="${ICV_MODULE_DIR}")
