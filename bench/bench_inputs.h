// The texts that every converter is measured on.
#ifndef BENCH_BENCH_INPUTS_H
#define BENCH_BENCH_INPUTS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct bench_input {
    std::string name;  // short: part of every benchmark name
    std::string description;
    std::string utf8;
    // Illegal bytes are to be dropped (ILLEGAL_SKIP and its peers'
    // equivalents) rather than stop the conversion.
    bool skip_illegal = false;
    size_t characters = 0;  // characters plus stray bytes: all non-continuation bytes
};

// Non-continuation bytes: one per character, and one per stray byte.
size_t count_characters(std::string_view utf8);

// The corpus files from dir plus the derived pure-ASCII and mixed inputs;
// empty, with *error set, when a file cannot be read.
std::vector<bench_input> load_bench_inputs(const std::string &dir, std::string *error);

// Writes NAME.txt for every input and inputs.tsv (name, skip flag,
// characters, description) into dir.
bool dump_bench_inputs(const std::vector<bench_input> &inputs, const std::string &dir,
                       std::string *error);

#endif
