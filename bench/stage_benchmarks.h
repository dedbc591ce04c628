// The module's per-character stages timed one by one, so that the cost of
// a character splits into reader, table lookup, writer and the engine.
#ifndef BENCH_STAGE_BENCHMARKS_H
#define BENCH_STAGE_BENCHMARKS_H

#include "bench_inputs.h"

// Registers <input>/stage_*; inputs with illegal bytes are left out.
void register_stage_benchmarks(const bench_input &input);

#endif
