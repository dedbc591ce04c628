// The rates every benchmark reports: input bytes, decimal megabytes and
// characters per second, all measured on the UTF-8 input.
#ifndef BENCH_THROUGHPUT_H
#define BENCH_THROUGHPUT_H

#include <benchmark/benchmark.h>

#include "bench_inputs.h"

inline void report_throughput(benchmark::State &state, const bench_input &input) {
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(input.utf8.size()));
    state.counters["MB"] = benchmark::Counter(iterations * static_cast<double>(input.utf8.size()) / 1e6,
                                              benchmark::Counter::kIsRate);
    state.counters["chars"] = benchmark::Counter(iterations * static_cast<double>(input.characters),
                                                 benchmark::Counter::kIsRate);
}

#endif
