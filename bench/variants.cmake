# icv_variant_bench: the modules of the Big5 variants (the registry's code
# sets beside the core pair's) against the C library's iconv and ICU for the
# same code sets, in one run, and each entry of the writers' priority lists
# forced.
icv_variant_sources(icv_bench_variant_sources SOURCES)
icv_variant_sources(icv_bench_writer_sources WRITER)
icv_variant_sources(icv_bench_reader_sources READER)
icv_add_benchmark(icv_variant_bench icv_core
  SOURCES variant_bench.cpp ${icv_bench_writer_sources} ${icv_bench_variant_sources}
    ${icv_bench_reader_sources}
  DEFINITIONS ICV_BENCH_MODULE_DIR="${ICV_MODULE_DIR}")
