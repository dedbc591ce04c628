// icv_variant_bench: the CP950 and Big5-HKSCS modules, both directions,
// against the C library's iconv and ICU for the same code sets, on the
// corpus texts in one run. Writing starts from the UTF-8 texts, reading
// from what the module wrote for them. Before timing, every peer's output
// is compared with the module's and the differences counted (peers' own
// table differences are expected; encodings/generator/README.md lists
// them); the module's round trip must give back the text it could write.
//
// Own options (the rest are Google Benchmark's):
//   --data-dir=DIR     the compressed corpus (default: testdata/bench)
//   --module-dir=DIR   where the built modules are
//   --check-only       run the output check, then exit
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"
#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/module_root.h"
#include "modules/utf8_to_big5_family_variants.h"

#include "bench_inputs.h"
#include "block_feeding.h"
#include "converter.h"
#include "throughput.h"

namespace {

// One direction of one variant and the peers' names for it.
struct direction {
    const char *module;  // FROM%TO
    const char *libc_to, *libc_from;
    const char *icu_name;  // ICU's converter of the variant
    bool writing;          // UTF-8 to the variant
    // A writer's priority list, each entry timed forced, on states it opens.
    const module_call_variant *variants;
    size_t variant_count;
    void *(*open)();
};

const module_extras hkscs_extras = {big5hkscs_compositions, BIG5HKSCS_COMPOSITIONS_LEN, 0};

const direction directions[] = {
    {"UTF-8%CP950", "CP950", "UTF-8", "windows-950", true, utf8_to_cp950_variants,
     utf8_to_cp950_variant_count, [] { return icv_open_binding(&utf8_desc, &cp950_desc); }},
    {"CP950%UTF-8", "UTF-8", "CP950", "windows-950", false, nullptr, 0, nullptr},
    {"UTF-8%BIG5-HKSCS", "BIG5-HKSCS", "UTF-8", "Big5-HKSCS", true, utf8_to_big5hkscs_variants,
     utf8_to_big5hkscs_variant_count,
     [] { return icv_open_binding(&utf8_desc, &big5hkscs_desc, &hkscs_extras); }},
    {"BIG5-HKSCS%UTF-8", "UTF-8", "BIG5-HKSCS", "Big5-HKSCS", false, nullptr, 0, nullptr},
};

// The C library's iconv; what it cannot convert becomes "?" (one
// character of UTF-8, or one byte of a variant), as the module writes.
class libc_peer final : public converter {
  public:
    libc_peer(iconv_t cd, bool writing, size_t block) : cd_(cd), writing_(writing), block_(block) {}
    ~libc_peer() override { iconv_close(cd_); }
    libc_peer(const libc_peer &) = delete;
    libc_peer &operator=(const libc_peer &) = delete;

    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        auto call = [this](char **i, size_t *il, char **o, size_t *ol) {
            return iconv(cd_, i, il, o, ol);
        };
        auto recover = [this](char **i, size_t *il, char **o, size_t *ol) {
            const unsigned char b = static_cast<unsigned char>(**i);
            size_t step = 1;
            if (writing_) {
                while (step < *il && step < 4 &&
                       (static_cast<unsigned char>((*i)[step]) & 0xC0) == 0x80)
                    ++step;
            } else if (b >= 0x81 && *il >= 2) {
                step = 2;
            }
            if (*ol == 0)
                return false;
            *(*o)++ = '?';
            --*ol;
            *i += step;
            *il -= step;
            return true;
        };
        return feed_in_blocks(in, len, out, cap, block_, call, recover);
    }

  private:
    iconv_t cd_;
    bool writing_;
    size_t block_;
};

// ICU's ucnv_convertEx through a UTF-16 pivot, "?" for what it cannot map;
// illegal input is dropped when skip_illegal is set, as the module's
// ILLEGAL_SKIP does, and stops the call otherwise.
std::unique_ptr<converter> make_icu_peer(const direction &d, bool skip_illegal, std::string *name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *from = ucnv_open(d.writing ? "UTF-8" : d.icu_name, &err);
    UConverter *to = ucnv_open(d.writing ? d.icu_name : "UTF-8", &err);
    if (U_SUCCESS(err)) {
        ucnv_setSubstChars(to, "?", 1, &err);
        ucnv_setFromUCallBack(to, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
        ucnv_setToUCallBack(from, skip_illegal ? UCNV_TO_U_CALLBACK_SKIP : UCNV_TO_U_CALLBACK_STOP,
                            nullptr, nullptr, nullptr, &err);
        *name = ucnv_getName(d.writing ? to : from, &err);
    }
    if (U_FAILURE(err)) {
        ucnv_close(from);
        ucnv_close(to);
        return nullptr;
    }
    return make_icu_pivot_converter(from, to);
}

struct peer {
    std::string name;
    std::unique_ptr<converter> conv;
};

struct workload {
    std::string name;  // input/direction
    const bench_input *input;
    std::string text;  // what the direction reads
    std::vector<peer> peers;
};

size_t run_one(converter &c, const std::string &in, std::string *out) {
    out->assign(4 * in.size() + 64, '\0');
    const size_t n = c.convert(in.data(), in.size(), out->data(), out->size());
    if (n != CONVERSION_FAILED)
        out->resize(n);
    return n;
}

// Where two outputs first differ, or npos when they are equal.
size_t first_difference(const std::string &a, const std::string &b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? std::string::npos : n;
}

void run_converter(benchmark::State &state, const workload *w, converter *conv) {
    std::vector<char> out(4 * w->text.size() + 64);
    time_conversion(state, *conv, w->text, out);
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(w->text.size()));
    state.counters["chars"] = benchmark::Counter(
        iterations * static_cast<double>(w->input->characters), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string data_dir = ICV_BENCH_DATA_DIR, module_dir = ICV_BENCH_MODULE_DIR;
    bool check_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--data-dir=", 0) == 0)
            data_dir = a.substr(11);
        else if (a.rfind("--module-dir=", 0) == 0)
            module_dir = a.substr(13);
        else if (a == "--check-only")
            check_only = true;
        else {
            std::fprintf(stderr, "icv_variant_bench: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    const std::vector<bench_input> inputs = load_bench_inputs(data_dir, &error);
    if (inputs.empty()) {
        std::fprintf(stderr, "icv_variant_bench: %s\n", error.c_str());
        return 1;
    }

    std::vector<std::unique_ptr<workload>> workloads;
    bool sound = true;
    for (const bench_input &in : inputs) {
        // Illegal bytes (the mixed input's strays) dropped by the module and
        // ICU alike; the C library's peer writes "?" for them instead.
        const int flags = in.skip_illegal ? ILLEGAL_SKIP : 0;
        std::string written[2];  // by UTF-8%CP950, UTF-8%BIG5-HKSCS
        for (size_t k = 0; k < std::size(directions); ++k) {
            const direction &d = directions[k];
            const auto module = loaded_module(module_dir + "/" + d.module + ".so", &error);
            if (!module) {
                std::fprintf(stderr, "icv_variant_bench: %s\n", error.c_str());
                return 1;
            }
            auto w = std::make_unique<workload>();
            w->name = in.name + "/" + d.module;
            w->input = &in;
            w->text = d.writing ? in.utf8 : written[k / 2];
            w->peers.push_back({"module_one_call", make_module_converter(*module, flags, 0)});
            w->peers.push_back(
                {"module_4k_blocks", make_module_converter(*module, flags, BLOCK_BYTES)});
            // Each entry of the writer's priority list that runs here, forced.
            for (size_t v = 0; v < d.variant_count; ++v)
                if (variant_runs_here(d.variants[v], cpu_features()))
                    w->peers.push_back(
                        {std::string("module_variant_") + d.variants[v].name,
                         make_module_variant_converter(d.variants[v].call, flags, d.open)});
            iconv_t cd = iconv_open(d.libc_to, d.libc_from);
            if (cd != reinterpret_cast<iconv_t>(-1))
                w->peers.push_back(
                    {"libc_iconv_one_call", std::make_unique<libc_peer>(cd, d.writing, 0)});
            std::string icu_name;
            if (auto icu = make_icu_peer(d, in.skip_illegal, &icu_name))
                w->peers.push_back({"icu_" + icu_name, std::move(icu)});

            std::string reference, other;
            if (run_one(*w->peers[0].conv, w->text, &reference) == CONVERSION_FAILED) {
                std::fprintf(stderr, "%s: the module failed\n", w->name.c_str());
                return 1;
            }
            if (d.writing)
                written[k / 2] = reference;
            // Reading back what was written gives the text, but for the
            // "?" of characters the variant lacks.
            if (!d.writing) {
                run_one(*workloads[workloads.size() - 1]->peers[0].conv, reference, &other);
                if (other != w->text) {
                    std::fprintf(stderr, "%s: reading back does not give what was written\n",
                                 w->name.c_str());
                    sound = false;
                }
            }
            std::fprintf(stderr, "%s: %zu bytes in, %zu out;", w->name.c_str(), w->text.size(),
                         reference.size());
            for (size_t p = 1; p < w->peers.size(); ++p) {
                if (run_one(*w->peers[p].conv, w->text, &other) == CONVERSION_FAILED) {
                    std::fprintf(stderr, " %s failed;", w->peers[p].name.c_str());
                    continue;
                }
                const size_t at = first_difference(reference, other);
                if (at == std::string::npos) {
                    std::fprintf(stderr, " %s: same;", w->peers[p].name.c_str());
                    continue;
                }
                if (w->peers[p].name.rfind("module", 0) == 0)
                    sound = false;
                std::fprintf(stderr, " %s: differs from byte %zu (%zu bytes out);",
                             w->peers[p].name.c_str(), at, other.size());
            }
            std::fprintf(stderr, "\n");
            workloads.push_back(std::move(w));
        }
    }
    if (!sound) {
        std::fprintf(stderr, "icv_variant_bench: the module's paths disagree; nothing is timed\n");
        return 1;
    }
    if (check_only)
        return 0;
    for (auto &w : workloads)
        for (peer &p : w->peers)
            benchmark::RegisterBenchmark((w->name + "/" + p.name).c_str(), run_converter, w.get(),
                                         p.conv.get())
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
