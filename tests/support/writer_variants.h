/*
 * The writers from UTF-8 with instruction-set variants, for the tests that
 * force each variant in turn: how a writer's state opens, the characters
 * it has a code for, pieces of its own at which a run converter must stop,
 * and its priority list of variants; handles of a variant forced and of
 * the writer's per-character cycle, and one-shot string conversion
 * through either. Every variant of every writer is a
 * test of its own; one that this processor, or the CPU tunable, does not
 * let run is reported as skipped, by name.
 */
#ifndef TESTS_SUPPORT_WRITER_VARIANTS_H
#define TESTS_SUPPORT_WRITER_VARIANTS_H

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "encodings/big5.h"
#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"
#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/module_root.h"
#include "modules/utf8_to_big5_family_variants.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/cpu_features.h"
#include "support/test_support.h"

namespace test_support {

struct writer {
    const char *name;
    void *(*open)();
    const tab_entry *chars;
    size_t char_count;
    std::vector<std::string> own_odd;
    const module_call_variant *variants;
    size_t variant_count;
};

inline const std::vector<writer> &writers() {
    using namespace std::string_literals;
    static const module_extras hkscs_extras = {big5hkscs_compositions, BIG5HKSCS_COMPOSITIONS_LEN,
                                               0};
    static const std::vector<writer> all = {
        {"big5",
         [] { return _icv_open(); },
         unicode_big5_tab,
         UNICODE_BIG5_TAB_LEN,
         {},
         utf8_to_big5_variants,
         utf8_to_big5_variant_count},
        {"cp950",
         [] { return icv_open_binding(&utf8_desc, &cp950_desc); },
         unicode_cp950_tab,
         UNICODE_CP950_TAB_LEN,
         {"\xEE\x80\x80"s /* user-defined area */},
         utf8_to_cp950_variants,
         utf8_to_cp950_variant_count},
        {"big5hkscs",
         [] { return icv_open_binding(&utf8_desc, &big5hkscs_desc, &hkscs_extras); },
         unicode_big5hkscs_tab,
         UNICODE_BIG5HKSCS_TAB_LEN,
         // The pairs' first characters, alone, with their second, and cut off.
         {"\xC3\x8A"s, "\xC3\xAA"s, "\xC3\x8A\xCC\x84"s, "\xC3\xAA\xCC\x8C"s, "\xC3\x8A\xCC"s,
          "\xCC\x84"s},
         utf8_to_big5hkscs_variants,
         utf8_to_big5hkscs_variant_count},
    };
    return all;
}

struct writer_variant {
    const writer *w;
    const module_call_variant *v;
};

inline void PrintTo(const writer_variant &p, std::ostream *os) {
    *os << p.w->name << " " << p.v->name;
}

/* Every entry of every writer's priority list. */
inline std::vector<writer_variant> every_writer_variant() {
    std::vector<writer_variant> all;
    for (const writer &w : writers())
        for (size_t i = 0; i < w.variant_count; ++i)
            all.push_back({&w, &w.variants[i]});
    return all;
}

/* The test name of an entry: writer_tier. */
inline std::string writer_variant_name(const testing::TestParamInfo<writer_variant> &i) {
    std::string n = std::string(i.param.w->name) + "_" + i.param.v->name;
    for (char &c : n)
        if (c == '-')
            c = '_';
    return n;
}

/* Whether the variant runs here; a test skips, saying why, when not. */
inline bool runs_here(const writer_variant &p) {
    return variant_runs_here(*p.v, cpu_features());
}

/* A state of writer w, its flag word set after open, converted by `call`. */
inline entry_points writer_entries(const writer &w, module_call call) {
    return {[open = w.open](int flags) {
                void *cd = open();
                if (cd != OPEN_FAILED)
                    static_cast<generic_iconv_state *>(cd)->flags = flags;
                return cd;
            },
            [call](void *cd, char **in, size_t *il, char **out, size_t *ol) {
                return call(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
            },
            _icv_close};
}

/* The variant forced, whatever the load-time choice would take. */
inline entry_points forced(const writer_variant &p) {
    return writer_entries(*p.w, p.v->call);
}

/* The writer's per-character cycle: the engine's generic loop. */
inline entry_points per_character_cycle(const writer &w) {
    return writer_entries(w, [](generic_iconv_state *st, char **in, size_t *il, char **out,
                                size_t *ol) { return _generic_iconv(st, in, il, out, ol); });
}

/*
 * Two handles with the same flag word, one converted by a forced variant
 * and one by its writer's per-character cycle, given the same calls: each
 * call must give the same outcome and leave the same error in the state.
 */
class variant_and_cycle {
  public:
    variant_and_cycle(const writer_variant &p, int flags)
        : variant(forced(p), flags), cycle(per_character_cycle(*p.w), flags) {}

    /* A conversion call on both; the variant's outcome. */
    call_outcome convert(std::string_view input, size_t room) const {
        return agreeing(test_support::convert(variant, input, room),
                        test_support::convert(cycle, input, room));
    }
    /* A flush call on both; the variant's outcome. */
    call_outcome flush(size_t room) const {
        return agreeing(test_support::flush(variant, room), test_support::flush(cycle, room));
    }
    /* A flush call without an output buffer on both; the variant's result,
       and errno after it in `error`. */
    size_t flush_without_output(int &error) const {
        errno = ERRNO_BEFORE;
        const size_t v = test_support::flush_without_output(variant);
        error = errno;
        errno = ERRNO_BEFORE;
        const size_t c = test_support::flush_without_output(cycle);
        const int cycle_error = errno;
        EXPECT_EQ(v, c) << "the forced variant against the per-character cycle";
        EXPECT_EQ(error, cycle_error) << "errno";
        EXPECT_EQ(variant->_errno, cycle->_errno) << "the state's error";
        return v;
    }
    /* A control request on both, `*arg` starting as `value` on each; the
       variant's return value, and its `*arg` afterwards in `value`. */
    int control(int request, int &value) const {
        int cycle_value = value;
        const int v = _icv_iconvctl(variant.cd(), request, &value);
        EXPECT_EQ(v, _icv_iconvctl(cycle.cd(), request, &cycle_value));
        EXPECT_EQ(value, cycle_value);
        EXPECT_EQ(variant->flags, cycle->flags);
        return v;
    }

    handle variant, cycle;

  private:
    call_outcome agreeing(const call_outcome &v, const call_outcome &c) const {
        EXPECT_EQ(v, c) << "the forced variant against the per-character cycle";
        EXPECT_EQ(variant->_errno, cycle->_errno) << "the state's error";
        return v;
    }
};

/*
 * A one-shot string conversion as _icv_iconvstr makes it, on a state that
 * `e` opens and converts: open with the two low bits of `flag`, string
 * mode, one conversion call, the flush call its outcome asks for, close.
 * The outcome as convert_string reports it.
 */
inline call_outcome convert_string_with(const entry_points &e, std::string_view input, size_t room,
                                        int flag) {
    handle h(e, flag & (SKIP_NUL | SUBST_INVALID));
    EXPECT_TRUE(h.is_open());
    h->via_iconvstr = 1;
    auto in = exact_block(input, input.size());
    auto out = exact_block({}, room);
    char *inp = in.get();
    char *outp = out.get();
    size_t in_left = input.size();
    size_t out_left = room;
    errno = ERRNO_BEFORE;
    size_t result = h.call(&inp, &in_left, &outp, &out_left);
    const int err = h->_errno;
    if (err == 0) {
        if (h.call(nullptr, &in_left, &outp, &out_left) == FAILED)
            result = FAILED;
    } else if (err == EILSEQ || err == EINVAL) {
        (void)h.call(nullptr, &in_left, &outp, &out_left);
        errno = err;
    }
    const int error = errno;
    return {result, error, std::string(out.get(), room - out_left), input.size() - in_left,
            out_left};
}

}  // namespace test_support

/* In a test body over a writer_variant: skip, by name, one that cannot run here. */
#define ICV_SKIP_UNLESS_RUNS_HERE(p)                                                             \
    do {                                                                                         \
        if (!test_support::runs_here(p))                                                         \
            GTEST_SKIP() << (p).w->name << " " << (p).v->name                                    \
                         << ": not run here (the processor or the CPU tunable lacks a feature)"; \
    } while (0)

#endif
