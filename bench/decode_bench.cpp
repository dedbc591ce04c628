// icv_decode_bench: reading Big5, the Big5 to UTF-8 module against the C
// library's iconv and ICU, on the Big5 forms of the benchmark inputs, in
// one run, after a check that all of them read the same text.
//
// The Big5 forms are made by the UTF-8 to Big5 module (characters without
// a Big5 code become "?"). Rates are given in MB of the UTF-8 text, as for
// writing Big5, so that both directions compare.
//
// Own options (the rest are Google Benchmark's):
//   --data-dir=DIR   the compressed corpus (default: testdata/bench)
//   --check-only     run the output check, then exit
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "block_feeding.h"
#include "converter.h"
#include "throughput.h"

namespace {

struct decode_input {
    bench_input text;  // the UTF-8 text, for the rates
    std::string big5;  // what is read
};

// The C library's iconv from Big5 to UTF-8.
class libc_decoder final : public converter {
  public:
    libc_decoder(iconv_t cd, size_t block) : cd_(cd), block_(block) {}
    ~libc_decoder() override { iconv_close(cd_); }
    libc_decoder(const libc_decoder &) = delete;
    libc_decoder &operator=(const libc_decoder &) = delete;

    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        auto call = [this](char **i, size_t *il, char **o, size_t *ol) {
            return iconv(cd_, i, il, o, ol);
        };
        return feed_in_blocks(in, len, out, cap, block_, call, never_recover);
    }

  private:
    iconv_t cd_;
    size_t block_;
};

// ICU's ucnv_convertEx from its Big5 converter through a UTF-16 pivot.
std::unique_ptr<converter> make_icu_decoder(std::string *canonical) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *big5 = ucnv_open("Big5", &err);
    UConverter *utf8 = ucnv_open("UTF-8", &err);
    if (U_SUCCESS(err)) {
        ucnv_setToUCallBack(big5, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        *canonical = ucnv_getName(big5, &err);
    }
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "icv_decode_bench: ICU Big5: %s; that peer is left out\n",
                     u_errorName(err));
        ucnv_close(big5);
        ucnv_close(utf8);
        return nullptr;
    }
    return make_icu_pivot_converter(big5, utf8);
}

struct peer {
    std::string name;
    std::string label;
    std::unique_ptr<converter> conv;
    bool module;
};

std::vector<peer> decoders(const module_entry_points &reverse) {
    std::vector<peer> peers;
    const module_entry_points linked = linked_module();
    peers.push_back({"module_one_call", "", make_module_converter(linked, 0, 0), true});
    peers.push_back({"module_4k_blocks", "", make_module_converter(linked, 0, BLOCK_BYTES), true});
    peers.push_back({"module_dlopen_one_call", "", make_module_converter(reverse, 0, 0), true});
    peers.push_back(
        {"module_dlopen_4k_blocks", "", make_module_converter(reverse, 0, BLOCK_BYTES), true});
    for (size_t block : {size_t{0}, BLOCK_BYTES}) {
        iconv_t cd = iconv_open("UTF-8", "BIG5");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "icv_decode_bench: iconv_open failed; that peer is left out\n");
            break;
        }
        peers.push_back({block ? "libc_iconv_4k_blocks" : "libc_iconv_one_call", "",
                         std::make_unique<libc_decoder>(cd, block), false});
    }
    std::string canonical;
    if (auto icu = make_icu_decoder(&canonical))
        peers.push_back(
            {"icu_Big5_convertEx", "ICU \"Big5\" = " + canonical, std::move(icu), false});
    return peers;
}

std::string run(converter &conv, const std::string &in) {
    std::string out(2 * in.size() + 64, '\0');
    const size_t n = conv.convert(in.data(), in.size(), out.data(), out.size());
    if (n == CONVERSION_FAILED)
        return "(failed)";
    out.resize(n);
    return out;
}

// The module's paths must read the same text; a peer that reads some code
// otherwise is reported with the first place where it differs.
bool check(const decode_input &input, std::vector<peer> &peers) {
    const std::string reference = run(*peers[0].conv, input.big5);
    bool sound = reference != "(failed)";
    for (peer &p : peers) {
        const std::string got = run(*p.conv, input.big5);
        if (got == reference) {
            std::fprintf(stderr, "  %s/%s: same\n", input.text.name.c_str(), p.name.c_str());
            continue;
        }
        size_t at = 0;
        while (at < got.size() && at < reference.size() && got[at] == reference[at])
            ++at;
        auto bytes_at = [at](const std::string &s) {
            std::string hex;
            for (size_t i = at; i < s.size() && i < at + 3; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(s[i]));
                hex += b;
            }
            return hex;
        };
        std::fprintf(stderr, "  %s/%s: differs from byte %zu of the module's output (%s/%s)%s\n",
                     input.text.name.c_str(), p.name.c_str(), at, bytes_at(reference).c_str(),
                     got == "(failed)" ? "failed" : bytes_at(got).c_str(),
                     p.module ? ", FAULT" : "");
        if (p.module)
            sound = false;
    }
    return sound;
}

void run_decoder(benchmark::State &state, const decode_input *input, converter *conv,
                 const std::string &label) {
    std::vector<char> out(2 * input->big5.size() + 64);
    time_conversion(state, *conv, input->big5, out);
    report_throughput(state, input->text);
    if (!label.empty())
        state.SetLabel(label);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string data_dir = ICV_BENCH_DATA_DIR;
    bool check_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data-dir=", 11) == 0)
            data_dir = argv[i] + 11;
        else if (std::strcmp(argv[i], "--check-only") == 0)
            check_only = true;
        else {
            std::fprintf(stderr, "icv_decode_bench: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    const std::vector<bench_input> texts = load_bench_inputs(data_dir, &error);
    const auto forward = loaded_module(ICV_BENCH_MODULE_DIR "/UTF-8%BIG5.so", &error);
    const auto reverse = loaded_module(ICV_BENCH_MODULE_DIR "/BIG5%UTF-8.so", &error);
    if (texts.empty() || !forward || !reverse) {
        std::fprintf(stderr, "icv_decode_bench: %s\n", error.c_str());
        return 1;
    }

    // The Big5 forms of the inputs that are text throughout.
    std::vector<decode_input> inputs;
    auto writer = make_module_converter(*forward, 0, 0);
    for (const bench_input &t : texts) {
        if (t.skip_illegal)
            continue;
        std::string big5 = run(*writer, t.utf8);
        if (big5 == "(failed)") {
            std::fprintf(stderr, "icv_decode_bench: %s has no Big5 form\n", t.name.c_str());
            return 1;
        }
        inputs.push_back({t, std::move(big5)});
    }

    std::fprintf(stderr, "Output check (reference: the module in one call):\n");
    std::vector<std::vector<peer>> peers;
    bool sound = true;
    for (const decode_input &in : inputs) {
        peers.push_back(decoders(*reverse));
        sound = check(in, peers.back()) && sound;
    }
    if (!sound) {
        std::fprintf(stderr, "icv_decode_bench: the module's paths disagree; nothing is timed\n");
        return 1;
    }
    if (check_only)
        return 0;

    for (size_t i = 0; i < inputs.size(); ++i) {
        for (peer &p : peers[i]) {
            benchmark::RegisterBenchmark(("decode_" + inputs[i].text.name + "/" + p.name).c_str(),
                                         run_decoder, &inputs[i], p.conv.get(), p.label)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
