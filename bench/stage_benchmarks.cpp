/*
 * Times the steps of a UTF-8 to Big5 conversion one at a time and then chained, as Google
 * Benchmark cases over one input. The text is decoded and looked up once beforehand, so the lookup
 * and writer loops read ready-made arrays and do not pay for the steps before them. The cases of
 * one input share a single stage_data: its arrays are only read while timing, and its output
 * buffer is overwritten on each iteration. Every case reports its rates against the UTF-8 input,
 * which makes the stages' figures comparable.
 */
#include "stage_benchmarks.h"

#include <memory>
#include <vector>

#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "throughput.h"

namespace {

// The input decoded once, so that each stage can be fed what it consumes.
struct stage_data {
    // Not owned: the input given to register_stage_benchmarks must outlive the benchmark run,
    // because the timed loops read its text and sizes.
    const bench_input *input;
    std::vector<unsigned> code_points;
    std::vector<unsigned> big5_incs;  // 0x3F where Big5 has no code
    std::vector<unsigned char> out;
};

std::shared_ptr<stage_data> prepare(const bench_input &input) {
    auto d = std::make_shared<stage_data>();
    d->input = &input;
    generic_iconv_state st{};
    const auto *p = reinterpret_cast<const unsigned char *>(input.utf8.data());
    size_t left = input.utf8.size();
    while (left > 0) {
        unsigned inc = GENERIC_NO_CHAR;
        // The result is used unchecked as the number of bytes consumed, so the text has to be
        // valid UTF-8 up to its end.
        const int n = read_utf8_char(&st, p, left, &inc);
        d->code_points.push_back(inc);
        p += n;
        left -= static_cast<size_t>(n);
    }
    for (unsigned cp : d->code_points) {
        // Set before the call, so that a failed lookup leaves "?" for the writer stage.
        unsigned inc = 0x3F;
        ucs4_to_big5_inc(&inc, &cp, sizeof cp);
        d->big5_incs.push_back(inc);
    }
    // Sized once, outside the timed loops. A Big5 code takes at most two bytes and a UTF-8
    // character at least one, so a three-byte ideograph reserves six bytes and uses two.
    d->out.resize(2 * input.utf8.size() + 64);
    return d;
}

void stage_reader(benchmark::State &state, const std::shared_ptr<stage_data> &d) {
    generic_iconv_state st{};
    for (auto _ : state) {
        const auto *p = reinterpret_cast<const unsigned char *>(d->input->utf8.data());
        size_t left = d->input->utf8.size();
        unsigned sum = 0;
        while (left > 0) {
            unsigned inc;
            const int n = read_utf8_char(&st, p, left, &inc);
            sum += inc;
            p += n;
            left -= static_cast<size_t>(n);
        }
        // Without a use of the sum the compiler could drop the decoding loop altogether.
        benchmark::DoNotOptimize(sum);
    }
    report_throughput(state, *d->input);
}

void stage_lookup(benchmark::State &state, const std::shared_ptr<stage_data> &d) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (unsigned cp : d->code_points) {
            unsigned inc = 0;
            ucs4_to_big5_inc(&inc, &cp, sizeof cp);
            sum += inc;
        }
        benchmark::DoNotOptimize(sum);
    }
    report_throughput(state, *d->input);
}

void stage_writer(benchmark::State &state, const std::shared_ptr<stage_data> &d) {
    generic_iconv_state st{};
    for (auto _ : state) {
        // Rewinds to the start of the shared buffer, so one iteration's output never adds to the
        // last one's.
        unsigned char *out = d->out.data();
        size_t left = d->out.size();
        for (unsigned inc : d->big5_incs) {
            const int n = output_big5_char(&st, inc, out, left);
            out += n;
            left -= static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    report_throughput(state, *d->input);
}

// The same four calls per character as the engine makes, with nothing
// around them: what is left of the module's time is the engine's.
void stage_direct_pipeline(benchmark::State &state, const std::shared_ptr<stage_data> &d) {
    generic_iconv_state st{};
    for (auto _ : state) {
        const auto *p = reinterpret_cast<const unsigned char *>(d->input->utf8.data());
        size_t left = d->input->utf8.size();
        unsigned char *out = d->out.data();
        size_t room = d->out.size();
        while (left > 0) {
            // big5 goes back to "?" for each character; otherwise one without a code would repeat
            // the code before it.
            unsigned inc, ucs4, big5 = 0x3F;
            size_t ucs4_len;
            const int n = read_utf8_char(&st, p, left, &inc);
            dummy_inc_to_ucs4(&ucs4, &ucs4_len, inc);
            ucs4_to_big5_inc(&big5, &ucs4, ucs4_len);
            const int w = output_big5_char(&st, big5, out, room);
            out += w;
            room -= static_cast<size_t>(w);
            p += n;
            left -= static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    report_throughput(state, *d->input);
}

}  // namespace

void register_stage_benchmarks(const bench_input &input) {
    if (input.skip_illegal)
        return;
    // Each registered case keeps a copy of this pointer, which holds the data alive after the
    // function returns.
    const auto d = prepare(input);
    const std::string prefix = input.name + "/stage_";
    benchmark::RegisterBenchmark((prefix + "reader").c_str(), stage_reader, d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "lookup").c_str(), stage_lookup, d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "writer").c_str(), stage_writer, d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "direct_pipeline").c_str(), stage_direct_pipeline, d)
        ->Unit(benchmark::kMillisecond);
}
