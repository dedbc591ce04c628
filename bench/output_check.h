// The check, before anything is timed, that every converter produces
// the output it is credited with: a benchmark of wrong output is worthless.
#ifndef BENCH_OUTPUT_CHECK_H
#define BENCH_OUTPUT_CHECK_H

#include <cstdio>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "converter.h"

struct checked_converter {
    std::string name;
    converter *conv;
    // Another path through the module: must match the reference exactly.
    bool module_path;
};

// converters[0] is the reference (the module in one call). Peers that
// differ are reported character by character, not failed: their tables
// are their own. False when the reference fails or a module path differs.
bool check_outputs(const bench_input &input, const std::vector<checked_converter> &converters,
                   std::FILE *report);

#endif
