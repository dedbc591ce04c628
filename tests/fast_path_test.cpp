// The module's conversion call runs the engine's loop with both encodings
// known at compile time, plus a run converter for plain characters. It
// must agree with _generic_iconv, call by call, in every configuration,
// and so must every instruction-set variant of it that this machine runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/cpu_features.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

using test_support::call_outcome;
using test_support::handle;

// Text that reaches every path: ASCII, two- and three-byte characters with
// and without Big5 codes, four-byte characters, illegal and overlong
// bytes, NULs, escapes and their fragments, and a cut-off tail.
std::string awkward_text() {
    std::string t = test_support::read_file(ICV_TESTDATA_DIR "/sample/sample.txt").substr(0, 600);
    t += "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA7\xC2\xB0 "s;
    t += "\x80\xC3\x41\xE0\x80\xAF\xED\xA0\x80\xFF"s;
    t += "a\0b\0"s;
    t += "IL--41 NI--C3 IL--4G IIL--e9 IL-"s;
    t += "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8"s;
    return t;
}

struct step {
    size_t result;
    int err;
    size_t consumed;
    std::string out;
    bool operator==(const step &) const = default;
};

using entry_point = size_t (*)(void *, char **, size_t *, char **, size_t *);

size_t generic_entry(void *cd, char **in, size_t *il, char **out, size_t *ol) {
    return _generic_iconv(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
}

// The module's own call, then each variant that this processor runs, forced.
struct call_under_test {
    std::string name;
    module_call call;
};

size_t module_entry(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) {
    return _icv_iconv(st, in, il, out, ol);
}

std::vector<call_under_test> calls_under_test() {
    std::vector<call_under_test> calls{{"_icv_iconv", module_entry}};
    const unsigned cpu = cpu_features();
    for (size_t i = 0; i < utf8_to_big5_variant_count; ++i) {
        const module_call_variant &v = utf8_to_big5_variants[i];
        if (variant_runs_here(v, cpu)) calls.push_back({v.name, v.call});
    }
    return calls;
}

// Runs one variant's call on a state handle.
thread_local module_call forced_call = nullptr;
size_t forced_entry(void *cd, char **in, size_t *il, char **out, size_t *ol) {
    return forced_call(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
}

// A module handle whose conversion call is `call`.
test_support::entry_points module_with(entry_point call) {
    test_support::entry_points e = test_support::linked_module();
    e.convert = call;
    return e;
}

// Drives one conversion in pieces, recording every call's outcome.
std::vector<step> drive(entry_point call, int flags, const std::string &text, size_t piece,
                        size_t room) {
    std::vector<step> steps;
    handle h(module_with(call), flags);
    test_support::feeding f{piece, room, true, [&](const call_outcome &r) {
                                steps.push_back({r.result, r.error, r.consumed, r.output});
                            }};
    test_support::feed_in_pieces(h, text, f);
    return steps;
}

TEST(ModuleConversionCall, AgreesWithTheGenericLoop) {
    const std::string text = awkward_text();
    const int flag_words[] = {
        0,
        SKIP_NUL,
        SUBST_INVALID,
        ILLEGAL_SKIP,
        ILLEGAL_TO_HEX,
        ILLEGAL_FROM_HEX,
        NON_ID_SKIP,
        NON_ID_TO_HEX,
        NON_ID_FROM_HEX,
        NON_ID_TRANSLIT,
        ILLEGAL_TO_HEX | NON_ID_TO_HEX,
        ILLEGAL_FROM_HEX | NON_ID_FROM_HEX | SUBST_INVALID,
        ILLEGAL_SKIP | NON_ID_SKIP | 0x8000,
    };
    const std::pair<size_t, size_t> shapes[] = {{1 << 16, 1 << 16}, {1, 64}, {7, 5}, {64, 2}, {3, 25}};
    for (const call_under_test &c : calls_under_test()) {
        forced_call = c.call;
        for (int flags : flag_words) {
            for (auto [piece, room] : shapes) {
                SCOPED_TRACE(testing::Message() << c.name << " flags " << std::hex << flags
                                                << std::dec << " piece " << piece << " room "
                                                << room);
                EXPECT_EQ(drive(forced_entry, flags, text, piece, room),
                          drive(generic_entry, flags, text, piece, room));
            }
        }
    }
}

TEST(ModuleConversionCall, StringModeAgreesWithTheGenericLoop) {
    // _icv_iconvstr goes through the module's call; compare it with the
    // generic loop on a state in string mode.
    const std::string text = awkward_text();
    for (const call_under_test &c : calls_under_test()) {
        for (int flag : {0, 1, 2, 3}) {  // SKIP_NUL and SUBST_INVALID
            for (size_t room : {size_t{3}, size_t{40}, size_t{4096}}) {
                auto run = [&](entry_point call) {
                    handle h(module_with(call), flag);
                    h->via_iconvstr = 1;
                    const call_outcome r = test_support::convert(h, text, room);
                    return step{r.result, r.error, r.consumed, r.output};
                };
                forced_call = c.call;
                EXPECT_EQ(run(forced_entry), run(generic_entry))
                    << c.name << " flag " << flag << " room " << room;
            }
        }
    }
}

}  // namespace
