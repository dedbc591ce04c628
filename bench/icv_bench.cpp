// icv_bench: the module against the C library's iconv and ICU, on the
// same inputs in one run, after a check that all of them convert right.
//
// Own options (the rest are Google Benchmark's):
//   --data-dir=DIR      the compressed corpus (default: testdata/bench)
//   --module=PATH       the built shared object, for the dlopen case
//   --dump-inputs=DIR   write the inputs and the module's output, then exit
//   --check-only        run the output check, then exit
//   --skip-check        leave the check out (for profiling runs only)
//   --threads=N,M,...   time only the module in N, M, ... threads at once,
//                       each with its own handle, input and output
//   --one-pass=IN/PEER  convert input IN once with PEER ("none": load the
//                       inputs, convert nothing), then exit: for counting
//                       instructions under callgrind
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "converter.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/utf8_to_big5_variants.h"
#include "output_check.h"
#include "simd/cpu_features.h"
#include "stage_benchmarks.h"
#include "throughput.h"

namespace {

// An empty dump_dir, one_pass or threads means that mode is off. If several are given, main tries
// them in that order and the first one decides what runs.
struct options {
    std::string data_dir = ICV_BENCH_DATA_DIR;
    std::string module_path = ICV_BENCH_MODULE_PATH;
    std::string dump_dir;
    bool check_only = false;
    bool skip_check = false;
    std::vector<int> threads;
    std::string one_pass;
};

// Appends each count in a comma-separated list. For "1,2,8" pos goes 0, 2, 4 and then 6, past the
// end; std::min turns a missing comma into the list's length. A zero, negative or empty element
// fails the parse, as does an empty list.
bool parse_counts(const std::string &list, std::vector<int> *to) {
    size_t pos = 0;
    while (pos < list.size()) {
        const size_t comma = std::min(list.find(',', pos), list.size());
        const int n = std::atoi(list.substr(pos, comma - pos).c_str());
        if (n <= 0)
            return false;
        to->push_back(n);
        pos = comma + 1;
    }
    return !to->empty();
}

bool parse_options(int argc, char **argv, options *opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Matches on the prefix including "=" and stores what follows. An option given twice keeps
        // its last value, except --threads, whose counts accumulate.
        auto value_of = [&](const char *name, std::string *to) {
            const size_t n = std::strlen(name);
            if (a.compare(0, n, name) != 0)
                return false;
            *to = a.substr(n);
            return true;
        };
        std::string threads;
        if (value_of("--data-dir=", &opt->data_dir) || value_of("--module=", &opt->module_path) ||
            value_of("--dump-inputs=", &opt->dump_dir) || value_of("--one-pass=", &opt->one_pass))
            continue;
        if (value_of("--threads=", &threads)) {
            if (parse_counts(threads, &opt->threads))
                continue;
            std::fprintf(stderr, "icv_bench: bad thread counts %s\n", threads.c_str());
            return false;
        }
        if (a == "--check-only")
            opt->check_only = true;
        else if (a == "--skip-check")
            opt->skip_check = true;
        else {
            std::fprintf(stderr, "icv_bench: unknown option %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

// Owns its converter. The output check and the registered benchmarks borrow raw pointers to it, so
// a peer must outlive both.
struct peer {
    std::string name;
    std::string label;
    std::unique_ptr<converter> conv;
    bool module_path;
};

// Everything that converts one input, the reference (the module in one
// call) first.
std::vector<peer> peers_for(const bench_input &input, const module_entry_points &loaded) {
    // The same skip rule goes to the module, the C library and ICU, so that they treat stray bytes
    // alike and their outputs can be compared.
    const int flags = input.skip_illegal ? ILLEGAL_SKIP : 0;
    const module_entry_points linked = linked_module();
    std::vector<peer> peers;
    // Must stay at index 0: dump writes this peer's output as the module's.
    peers.push_back({"module_one_call", "", make_module_converter(linked, flags, 0), true});
    peers.push_back(
        {"module_4k_blocks", "", make_module_converter(linked, flags, BLOCK_BYTES), true});
    peers.push_back({"module_dlopen_one_call", "", make_module_converter(loaded, flags, 0), true});
    // Each instruction-set variant that this processor runs, forced.
    const unsigned cpu = cpu_features();
    // The number of peers depends on the processor, so names available to --one-pass differ
    // between machines.
    for (size_t i = 0; i < utf8_to_big5_variant_count; ++i) {
        const module_call_variant &v = utf8_to_big5_variants[i];
        if (variant_runs_here(v, cpu))
            peers.push_back({std::string("module_variant_") + v.name, "",
                             make_module_variant_converter(v.call, flags), true});
    }
    // One-shot conversion knows no skip flag: it stops at illegal input.
    if (!input.skip_illegal)
        peers.push_back({"module_iconvstr", "", make_module_iconvstr_converter(linked, 0), true});

    std::string error;
    // Block 0 converts in a single call, the second round in 4096-byte pieces. If the first cannot
    // be made, the second is not tried.
    for (size_t block : {size_t{0}, BLOCK_BYTES}) {
        auto libc = make_libc_converter(input.skip_illegal, block, &error);
        if (!libc)
            break;
        peers.push_back({block ? "libc_iconv_4k_blocks" : "libc_iconv_one_call",
                         "caller writes ? on EILSEQ", std::move(libc), false});
    }
    std::string canonical;
    if (auto icu = make_icu_converter("Big5", input.skip_illegal, &canonical, &error))
        peers.push_back(
            {"icu_Big5_convertEx", "ICU \"Big5\" = " + canonical, std::move(icu), false});
    // A missing outside peer is reported but not fatal; the module's own paths are still in the
    // list.
    if (!error.empty())
        std::fprintf(stderr, "icv_bench: %s; that peer is left out\n", error.c_str());
    return peers;
}

void run_converter(benchmark::State &state, const bench_input *input, converter *conv,
                   const std::string &label) {
    // ASCII takes one byte in Big5 and other characters at most two, so output does not outgrow
    // the UTF-8 input. Twice the size leaves ample room, 2,064 bytes for an input of 1,000, and
    // the 64 keeps the buffer non-empty for an empty input.
    std::vector<char> out(2 * input->utf8.size() + 64);
    time_conversion(state, *conv, input->utf8, out);
    report_throughput(state, *input);
    if (!label.empty())
        state.SetLabel(label);
}

// One thread of the scaling benchmark: a handle, an input and an output
// of its own, nothing shared but the module's constant tables.
void run_module_thread(benchmark::State &state, const bench_input *input) {
    // Opened inside the thread function because a handle holds conversion state, which threads
    // sharing it would corrupt.
    auto conv = make_module_converter(linked_module(), input->skip_illegal ? ILLEGAL_SKIP : 0, 0);
    const std::string in = input->utf8;
    std::vector<char> out(2 * in.size() + 64);
    time_conversion(state, *conv, in, out);
    report_throughput(state, *input);
}

// Converts one input once with one peer, for instruction counts.
int one_pass(const std::vector<bench_input> &inputs, std::vector<std::vector<peer>> &peers,
             const std::string &which) {
    // Takes the first match and returns. "cjk/none" matches at the first peer of cjk and leaves
    // before the buffer is allocated. Since all peers are built either way, subtracting its
    // instruction count from that of "cjk/module_one_call" leaves the conversion and its buffer.
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (peer &p : peers[i]) {
            if (which != inputs[i].name + "/" + p.name && which != inputs[i].name + "/none")
                continue;
            std::printf("characters %zu\n", inputs[i].characters);
            if (which.ends_with("/none"))
                return 0;
            std::vector<char> out(2 * inputs[i].utf8.size() + 64);
            const size_t n = p.conv->convert(inputs[i].utf8.data(), inputs[i].utf8.size(),
                                             out.data(), out.size());
            // Exit status: 0 for success, 1 for a failed conversion, 2 below for an unknown name.
            return n == CONVERSION_FAILED ? 1 : 0;
        }
    }
    std::fprintf(stderr, "icv_bench: nothing named %s\n", which.c_str());
    return 2;
}

bool dump(const std::vector<bench_input> &inputs, const std::vector<std::vector<peer>> &peers,
          const std::string &dir) {
    std::string error;
    if (!dump_bench_inputs(inputs, dir, &error)) {
        std::fprintf(stderr, "icv_bench: %s\n", error.c_str());
        return false;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string &in = inputs[i].utf8;
        std::string out(2 * in.size() + 64, '\0');
        const size_t n = peers[i][0].conv->convert(in.data(), in.size(), out.data(), out.size());
        if (n == CONVERSION_FAILED)
            return false;
        std::ofstream(dir + "/" + inputs[i].name + ".module.big5", std::ios::binary)
            .write(out.data(), static_cast<std::streamsize>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    // Must run before parse_options: it removes Google Benchmark's own flags from argv, which
    // would otherwise be rejected as unknown.
    benchmark::Initialize(&argc, argv);
    options opt;
    if (!parse_options(argc, argv, &opt))
        return 2;

    std::string error;
    // Registered benchmarks keep pointers to these elements, so the vector has to stay unchanged
    // until the runs are over.
    const std::vector<bench_input> inputs = load_bench_inputs(opt.data_dir, &error);
    if (inputs.empty()) {
        std::fprintf(stderr, "icv_bench: %s\n", error.c_str());
        return 1;
    }
    const auto loaded = loaded_module(opt.module_path, &error);
    if (!loaded) {
        std::fprintf(stderr, "icv_bench: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::vector<peer>> peers;
    // Built in input order, which keeps both vectors parallel. Each input gets its own converters
    // because the skip flag is fixed when they are made.
    for (const bench_input &in : inputs)
        peers.push_back(peers_for(in, *loaded));

    if (!opt.dump_dir.empty())
        return dump(inputs, peers, opt.dump_dir) ? 0 : 1;
    if (!opt.one_pass.empty())
        return one_pass(inputs, peers, opt.one_pass);
    // This mode ends the program before the output check and times no peers.
    if (!opt.threads.empty()) {
        for (const bench_input &in : inputs) {
            auto *b = benchmark::RegisterBenchmark((in.name + "/module_threads").c_str(),
                                                   run_module_thread, &in);
            // Wall-clock time is used for the rates, so that threads holding one another up show
            // in the result.
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            // Each call adds a run instead of replacing the last: --threads=1,4 times every input
            // twice, with one thread and with four.
            for (int n : opt.threads)
                b->Threads(n);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    if (!opt.skip_check) {
        std::fprintf(stderr,
                     "Output check (reference: the module in one call; "
                     "peer differences listed as code point module/peer bytes):\n");
        bool sound = true;
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::vector<checked_converter> checked;
            for (peer &p : peers[i])
                checked.push_back({p.name, p.conv.get(), p.module_path});
            // The call stands left of && so that it runs for every input even after one has
            // failed; the other way round, the first failure would hide later reports.
            sound = check_outputs(inputs[i], checked, stderr) && sound;
        }
        std::fflush(stderr);
        if (!sound) {
            std::fprintf(stderr, "icv_bench: the module's paths disagree; nothing is timed\n");
            return 1;
        }
        if (opt.check_only)
            return 0;
    }

    for (size_t i = 0; i < inputs.size(); ++i) {
        for (peer &p : peers[i]) {
            // Only registers; nothing is timed until RunSpecifiedBenchmarks. The input and
            // converter are passed as pointers into inputs and peers, so neither vector may grow
            // or shrink from here on.
            benchmark::RegisterBenchmark((inputs[i].name + "/" + p.name).c_str(), run_converter,
                                         &inputs[i], p.conv.get(), p.label)
                ->Unit(benchmark::kMillisecond);
        }
        register_stage_benchmarks(inputs[i]);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
