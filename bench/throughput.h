// The timed loop of a converter, and the rates every benchmark reports:
// input bytes, decimal megabytes and characters per second, all measured
// on the UTF-8 input.
#ifndef BENCH_THROUGHPUT_H
#define BENCH_THROUGHPUT_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_inputs.h"
#include "converter.h"

// Converts `in` into `out` with `conv` once per iteration; a failed
// conversion ends the benchmark with an error.
inline void time_conversion(benchmark::State &state, converter &conv, const std::string &in,
                            std::vector<char> &out) {
    for (auto _ : state) {
        const size_t n = conv.convert(in.data(), in.size(), out.data(), out.size());
        if (n == CONVERSION_FAILED) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}

inline void report_throughput(benchmark::State &state, const bench_input &input) {
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(input.utf8.size()));
    state.counters["MB"] = benchmark::Counter(
        iterations * static_cast<double>(input.utf8.size()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["chars"] = benchmark::Counter(iterations * static_cast<double>(input.characters),
                                                 benchmark::Counter::kIsRate);
}

#endif
