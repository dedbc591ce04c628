// What a program pays per call, not per megabyte: opening and closing a
// conversion, and converting one short string, for libicv, the module's own
// entry points and the iconv(3) adapter against the C library's iconv and
// ICU, all in one run. Compare the rows of one run with each other.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>
#include <stdlib.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "capi/icv.h"

namespace {

// 1, 12 and 100 characters of everyday Traditional Chinese text with ASCII.
const std::string strings[] = {
    "\xE4\xB8\xAD",
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xB2\xE6\xB8\xAC\xE8\xA9\xA6"
    "abcdef",
    "",
};

// The unit is 17 bytes long, four characters of three bytes and five of ASCII, so the whole string
// has 11 * 17 + 1 = 188 bytes.
std::string hundred_characters() {
    // 9 characters; 11 of them are 99, then one more.
    const std::string unit = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xB2 text";
    std::string s;
    for (int i = 0; i < 11; ++i)
        s += unit;
    return s + "!";
}

// Index 2 does not use its empty slot in the array but the string built on first use. The
// benchmarks fetch their input before their timed loop, so building it is not measured. The index
// must be 0, 1 or 2.
const std::string &input(int which) {
    static const std::string hundred = hundred_characters();
    return which == 2 ? hundred : strings[which];
}

// dlsym returns untyped addresses, so these signatures must be kept equal to the module's own by
// hand.
struct ModuleEntries {
    void *(*open)() = nullptr;
    std::size_t (*iconv)(void *, char **, std::size_t *, char **, std::size_t *) = nullptr;
    void (*close)(void *) = nullptr;
    std::size_t (*iconvstr)(char *, std::size_t *, char *, std::size_t *, int) = nullptr;
};

// The module is loaded at the first call and later calls return the same entries. Callers fetch
// them before their loop, which keeps dlopen out of the timing. The library stays open because the
// pointers lead into it.
const ModuleEntries &module() {
    static const ModuleEntries entries = [] {
        ModuleEntries e;
        // The directory macro has to expand to a string literal, since it is joined with the file
        // name at compile time.
        void *lib = dlopen(ICV_BENCH_MODULE_DIR "/UTF-8%BIG5.so", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            // A module that cannot be loaded ends the whole run, whereas a failed open further
            // down skips just its own benchmark.
            std::fprintf(stderr, "per_call_bench: %s\n", dlerror());
            std::exit(1);
        }
        e.open = reinterpret_cast<void *(*)()>(dlsym(lib, "_icv_open"));
        e.iconv = reinterpret_cast<decltype(e.iconv)>(dlsym(lib, "_icv_iconv"));
        e.close = reinterpret_cast<void (*)(void *)>(dlsym(lib, "_icv_close"));
        e.iconvstr = reinterpret_cast<decltype(e.iconvstr)>(dlsym(lib, "_icv_iconvstr"));
        return e;
    }();
    return entries;
}

// SkipWithError does not leave the benchmark function by itself. Callers write "return fail(...)",
// which works because both functions return void, and so stop before they use or close a bad
// handle.
void fail(benchmark::State &state, const char *what) {
    state.SkipWithError(what);
}

// --- open and close ---------------------------------------------------------

void open_close_libc(benchmark::State &state) {
    for (auto _ : state) {
        iconv_t cd = iconv_open("BIG5", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return fail(state, "iconv_open");
        iconv_close(cd);
    }
}

void open_close_icu(benchmark::State &state) {
    for (auto _ : state) {
        // The code is set back on every pass because ICU functions do nothing when they are handed
        // one that already holds a failure.
        UErrorCode err = U_ZERO_ERROR;
        UConverter *cnv = ucnv_open("Big5", &err);
        if (U_FAILURE(err))
            return fail(state, "ucnv_open");
        ucnv_close(cnv);
    }
}

void open_close_libicv(benchmark::State &state) {
    for (auto _ : state) {
        icv_t *cd = icv_open("BIG5", "UTF-8", 0);
        if (cd == nullptr)
            return fail(state, "icv_open");
        icv_close(cd);
    }
}

void open_close_module(benchmark::State &state) {
    // Fetched ahead of the loop so that loading the module is not counted as the cost of an open.
    const ModuleEntries &m = module();
    for (auto _ : state) {
        void *cd = m.open();
        if (cd == reinterpret_cast<void *>(-1))
            return fail(state, "_icv_open");
        m.close(cd);
    }
}

// The adapter: the C library loads our ICV.so for "ICV-BIG5".
void open_close_adapter(benchmark::State &state) {
    for (auto _ : state) {
        iconv_t cd = iconv_open("ICV-BIG5", "UTF-8");
        // The message names GCONV_PATH because the C library finds this converter through it. main
        // sets the variable only when it is absent, so a value already in the environment wins.
        if (cd == reinterpret_cast<iconv_t>(-1))
            return fail(state, "iconv_open(ICV-BIG5): is GCONV_PATH the adapter's directory?");
        iconv_close(cd);
    }
}

// --- one string through an open conversion, then the reset --------------------

void string_libc(benchmark::State &state) {
    // The argument is an index into the strings, not a length.
    const std::string &in = input(static_cast<int>(state.range(0)));
    // Opened outside the loop: this row times conversion on a handle that is already open.
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    char out[512];
    for (auto _ : state) {
        // iconv moves both pointers and lowers both counts, so they are set up again on each pass.
        // Otherwise the second pass would find no input left.
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        iconv(cd, &ip, &il, &op, &ol);
        // The call without input puts the descriptor back in its initial state, as a program does
        // between unrelated strings.
        iconv(cd, nullptr, nullptr, &op, &ol);
        benchmark::DoNotOptimize(op);
    }
    iconv_close(cd);
}

void string_icu(benchmark::State &state) {
    const std::string &in = input(static_cast<int>(state.range(0)));
    UErrorCode err = U_ZERO_ERROR;
    // Both opens share one error code, so a failure of the first makes the second return without
    // opening anything.
    UConverter *utf8 = ucnv_open("UTF-8", &err);
    UConverter *big5 = ucnv_open("Big5", &err);
    char out[512];
    for (auto _ : state) {
        char *target = out;
        const char *source = in.data();
        err = U_ZERO_ERROR;
        // ICU converts through UTF-16 between two converters, the target one first, and takes end
        // pointers where iconv takes counts. Passing null for the pivot makes it use its own
        // buffer, which requires the flush argument to be true. The reset argument, also true,
        // does in the same call what the other rows need a second call for.
        ucnv_convertEx(big5, utf8, &target, out + sizeof out, &source, in.data() + in.size(),
                       nullptr, nullptr, nullptr, nullptr, true, true, &err);
        benchmark::DoNotOptimize(target);
    }
    ucnv_close(utf8);
    ucnv_close(big5);
}

void string_libicv(benchmark::State &state) {
    // The same steps as string_libc, so the two rows can be compared directly.
    const std::string &in = input(static_cast<int>(state.range(0)));
    icv_t *cd = icv_open("BIG5", "UTF-8", 0);
    char out[512];
    for (auto _ : state) {
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        icv_convert(cd, &ip, &il, &op, &ol);
        icv_convert(cd, nullptr, nullptr, &op, &ol);
        benchmark::DoNotOptimize(op);
    }
    icv_close(cd);
}

void string_libicv_one_shot(benchmark::State &state) {
    const std::string &in = input(static_cast<int>(state.range(0)));
    icv_t *cd = icv_open("BIG5", "UTF-8", 0);
    char out[512];
    for (auto _ : state) {
        // The input pointer is passed by value and cannot move, so only the counts are renewed.
        // There is no separate reset call in this row.
        size_t il = in.size(), ol = sizeof out;
        benchmark::DoNotOptimize(icv_convert_string(cd, in.data(), &il, out, &ol));
    }
    icv_close(cd);
}

void string_module(benchmark::State &state) {
    const std::string &in = input(static_cast<int>(state.range(0)));
    // The handle comes straight from the module's own entry point, with neither iconv_open nor
    // icv_open in between.
    const ModuleEntries &m = module();
    void *cd = m.open();
    char out[512];
    for (auto _ : state) {
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        m.iconv(cd, &ip, &il, &op, &ol);
        m.iconv(cd, nullptr, nullptr, &op, &ol);
        benchmark::DoNotOptimize(op);
    }
    m.close(cd);
}

void string_module_iconvstr(benchmark::State &state) {
    const std::string &in = input(static_cast<int>(state.range(0)));
    const ModuleEntries &m = module();
    char out[512];
    for (auto _ : state) {
        size_t il = in.size(), ol = sizeof out;
        // No handle is opened beforehand, so whatever setup the call does for itself is part of
        // the time. The flags, 0 here, are passed on every call.
        benchmark::DoNotOptimize(m.iconvstr(const_cast<char *>(in.data()), &il, out, &ol, 0));
    }
}

// Open, convert, close: a program converting each string on its own.
void string_open_convert_close_libc(benchmark::State &state) {
    const std::string &in = input(static_cast<int>(state.range(0)));
    char out[512];
    for (auto _ : state) {
        // The open belongs inside the loop here, so this row can be set against string_libc with
        // the same argument to see what reopening for each string costs.
        iconv_t cd = iconv_open("BIG5", "UTF-8");
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        iconv(cd, &ip, &il, &op, &ol);
        iconv(cd, nullptr, nullptr, &op, &ol);
        iconv_close(cd);
    }
}

void string_open_convert_close_libicv(benchmark::State &state) {
    const std::string &in = input(static_cast<int>(state.range(0)));
    char out[512];
    for (auto _ : state) {
        // The same sequence as the C library row above, with the handle made and released on every
        // pass.
        icv_t *cd = icv_open("BIG5", "UTF-8", 0);
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        icv_convert(cd, &ip, &il, &op, &ol);
        icv_convert(cd, nullptr, nullptr, &op, &ol);
        icv_close(cd);
    }
}

}  // namespace

BENCHMARK(open_close_libc);
BENCHMARK(open_close_icu);
BENCHMARK(open_close_libicv);
BENCHMARK(open_close_module);
BENCHMARK(open_close_adapter);
// Arguments 0, 1 and 2 select the strings of 1, 12 and 100 characters. All rows that reuse a
// handle, and the one-shot ones, take the same three.
BENCHMARK(string_libc)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(string_icu)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(string_libicv)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(string_libicv_one_shot)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(string_module)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(string_module_iconvstr)->Arg(0)->Arg(1)->Arg(2);
// The rows that reopen for each string run only with the 12-character one.
BENCHMARK(string_open_convert_close_libc)->Arg(1);
BENCHMARK(string_open_convert_close_libicv)->Arg(1);

int main(int argc, char **argv) {
    // The C library reads GCONV_PATH once, at its first conversion: before any.
    setenv("GCONV_PATH", ICV_BENCH_ADAPTER_DIR, 0);
    // Initialize takes the library's own options out of argv, so it has to come before the run for
    // filters and the like to apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
