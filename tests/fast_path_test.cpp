// The writers' conversion calls run the engine's loop with both encodings
// known at compile time, plus a run converter for plain characters and
// for characters without a code under the flags that need no cycle. Each
// must agree with _generic_iconv, call by call, in every configuration:
// the module's own call, and every instruction-set variant of every
// writer, each forced (skipped by name where it cannot run).
#include <gtest/gtest.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "support/hkscs_composition_cases.h"
#include "support/test_support.h"
#include "support/writer_cases.h"
#include "support/writer_variants.h"

namespace {

using namespace std::string_literals;

using test_support::call_outcome;
using test_support::handle;
using test_support::writer;
using test_support::writer_variant;

// Text that reaches every path: ASCII, two- and three-byte characters with
// and without codes (a run of Simplified characters among them), four-byte
// characters, illegal bytes, overlong forms (one of a character that has a
// code, and of the HKSCS pairs' first characters), surrogates, the HKSCS pairs and their first characters, NULs,
// escapes and their fragments, and a cut-off tail.
std::string awkward_text() {
    std::string t = test_support::read_file(ICV_TESTDATA_DIR "/sample/sample.txt").substr(0, 600);
    t +=
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF0\xA1\xB5\x93 \xEE\x80\x80 \xC2\xA7\xC2\xB0 "s;
    t += "\xE8\xBF\x99\xE4\xB8\xAA\xE9\x97\xAE\xE9\xA2\x98\xE5\x9C\xA8\xE8\xBF\x99\xE9\x87\x8C "s;
    t += "\xC3\x8A\xCC\x84 \xC3\x8A\xC3\x8A\xCC\x8C\xC3\xAA\xCC\x84\xC3\xAA"s;
    t += "\x80\xC3\x41\xE0\x80\xAF\xE0\x82\xA7\xED\xA0\x80\xFF\xC3\x8A\xFF"s;
    // The HKSCS pairs' first characters in overlong three-byte forms, after
    // characters with codes: refused, not composed.
    t += "\xE4\xB8\xAD\xE0\x83\x8A\xCC\x84\xE4\xB8\xAD\xE0\x83\xAA\xCC\x8C"s;
    t += "a\0b\0"s;
    t += test_support::AWKWARD_ESCAPES + "\xC3\x8AIL--41 "s + test_support::CUT_ESCAPE;
    t += "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8"s;
    return t;
}

using test_support::entry_points;

std::vector<call_outcome> drive(const entry_points &e, int flags, const std::string &text,
                                size_t piece, size_t room) {
    return test_support::calls_in_pieces(handle(e, flags), text, piece, room);
}

call_outcome drive_string_mode(const entry_points &e, int flag, const std::string &text,
                               size_t room) {
    handle h(e, flag);
    h->via_iconvstr = 1;
    return test_support::convert(h, text, room);
}

// Writer w converted by `call` against its per-character cycle, on text
// cut as `shapes` say ({bytes offered per call, output room}), and in
// string mode with each of `string_rooms`.
void expect_agreement(const writer &w, const entry_points &call, const char *name,
                      const std::string &text, std::span<const std::pair<size_t, size_t>> shapes,
                      std::span<const size_t> string_rooms) {
    const entry_points cycle = test_support::per_character_cycle(w);
    for (int flags : test_support::FLAG_WORDS) {
        for (auto [piece, room] : shapes) {
            SCOPED_TRACE(testing::Message()
                         << w.name << " " << name << " flags " << std::hex << flags << std::dec
                         << " piece " << piece << " room " << room);
            EXPECT_EQ(drive(call, flags, text, piece, room),
                      drive(cycle, flags, text, piece, room));
        }
    }
    // String mode (_icv_iconvstr goes through the module's call) knows
    // SKIP_NUL and SUBST_INVALID only.
    for (int flag : {0, 1, 2, 3}) {
        for (size_t room : string_rooms) {
            EXPECT_EQ(drive_string_mode(call, flag, text, room),
                      drive_string_mode(cycle, flag, text, room))
                << w.name << " " << name << " string mode flag " << flag << " room " << room;
        }
    }
}

constexpr size_t AWKWARD_STRING_ROOMS[] = {3, 40, 4096};

void expect_agreement(const writer &w, const entry_points &call, const char *name) {
    expect_agreement(w, call, name, awkward_text(), test_support::AGREEMENT_SHAPES,
                     AWKWARD_STRING_ROOMS);
}

TEST(ModuleConversionCall, AgreesWithTheGenericLoop) {
    const writer &big5 = test_support::writers()[0];
    expect_agreement(big5,
                     test_support::writer_entries(
                         big5, [](generic_iconv_state *st, char **in, size_t *il, char **out,
                                  size_t *ol) { return _icv_iconv(st, in, il, out, ol); }),
                     "_icv_iconv");
}

class VariantConversionCall : public testing::TestWithParam<writer_variant> {};

TEST_P(VariantConversionCall, AgreesWithTheGenericLoop) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    expect_agreement(*GetParam().w, test_support::forced(GetParam()), GetParam().v->name);
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, VariantConversionCall,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

// Dense Chinese with each awkward character after every count of dense
// characters from 0 to 23, so that the writers' block steps (32 bytes a
// step where the processor has byte compress) and their single steps meet
// each one at every place: characters that stop a step (no code, two or
// four bytes, the first and last four-byte characters and an overlong
// one, overlong, surrogate, U+FFFF, NUL, illegal and cut-off bytes, the
// last byte that begins nothing, three bytes behind a lead of another
// length that would give a code point with a code) and runs of ASCII that
// end one.
std::string dense_awkward_text() {
    // clang-format off
    const std::string awkward[] = {
        "\0"s,           "\xC3\xA9"s,     "\xC2\xA7"s,     "\xF0\x9F\x98\x80"s,
        "\xE0\x80\x80"s, "\xE0\xA0\x80"s, "\xED\xA0\x80"s, "\xEF\xBF\xBF"s,
        "\xEF\xBF\xBE"s, "\xEE\x80\x80"s, "\xE8\xBF\x99"s, "\xE4\xB8\xAD\x80"s,
        "\x80"s,         "\xE4\xB8"s,     "\xFF"s,         "\xC3"s,
        "\xF0\x9F"s,     "\xF4\xB8\xAD"s, "\xC4\xB8\xAD"s, "\xC3\x8A\xCC\x84"s,
        "IL--41"s,       "abcdefghij"s,   "\xC1"s,         "\xF0\x90\x80\x80"s,
        "\xF4\x8F\xBF\xBF"s, "\xF0\x8F\xBF\xBF"s, "\xF4\x90\x80\x80"s, "\xF5\x80\x80\x80"s,
        "\xE0\x9F\xBF"s};
    // clang-format on
    const std::string dense[] = {"\xE4\xB8\xAD"s, "\xE6\x96\x87"s, "a"s, "\xE5\xAD\x97"s, ","s,
                                 "\xE3\x80\x82"s};
    std::string t;
    for (const std::string &a : awkward)
        for (size_t before = 0; before < 24; ++before) {
            for (size_t i = 0; i < before; ++i)
                t += dense[(i * 5 + before) % 6];
            t += a;
            for (size_t i = 0; i < 26; ++i)
                t += dense[(i * 7 + before) % 6];
        }
    return t;
}

TEST_P(VariantConversionCall, AgreesWithTheGenericLoopOnDenseText) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    // One call; pieces and rooms just over and under two blocks.
    static constexpr std::pair<size_t, size_t> shapes[] = {
        {1 << 20, 1 << 20}, {100, 1 << 20}, {1 << 20, 70}, {67, 67}, {63, 1 << 20}};
    static constexpr size_t string_rooms[] = {1 << 20};
    expect_agreement(*GetParam().w, test_support::forced(GetParam()), GetParam().v->name,
                     dense_awkward_text(), shapes, string_rooms);
}

// The edge cases of the HKSCS pairs through every variant of its writer:
// the table of calls, and every cut of a text of pairs.
std::vector<writer_variant> hkscs_variants() {
    std::vector<writer_variant> v;
    for (const writer_variant &p : test_support::every_writer_variant())
        if (std::string(p.w->name) == "big5hkscs")
            v.push_back(p);
    return v;
}

class HkscsCompositionsVariant : public testing::TestWithParam<writer_variant> {};

TEST_P(HkscsCompositionsVariant, PairsAreWrittenAsTheirCodes) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    for (const test_support::composition_case &c : test_support::hkscs_writing_cases())
        test_support::run_composition_case(handle(test_support::forced(GetParam()), 0), c);
}

TEST_P(HkscsCompositionsVariant, AnyCutGivesTheOutputOfOneCall) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const std::string text = test_support::hkscs_cut_text();
    const auto joined = [&](const entry_points &e, size_t piece, size_t room) {
        return test_support::feed_in_pieces(handle(e, 0), text, {piece, room}).output;
    };
    const entry_points variant = test_support::forced(GetParam());
    const std::string one_call = joined(variant, 1 << 16, 1 << 16);
    EXPECT_EQ(one_call, joined(test_support::per_character_cycle(*GetParam().w), 1 << 16, 1 << 16));
    for (auto [piece, room] : test_support::hkscs_cuts()) {
        SCOPED_TRACE(testing::Message() << "piece " << piece << " room " << room);
        EXPECT_EQ(joined(variant, piece, room), one_call);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, HkscsCompositionsVariant,
                         testing::ValuesIn(hkscs_variants()), test_support::writer_variant_name);

// The writers' own single calls through every variant of each, forced: as
// the row says, and as the per-character cycle gives it.
class WriterCasesVariant : public testing::TestWithParam<writer_variant> {};

TEST_P(WriterCasesVariant, AsTheRowsSay) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    for (const test_support::writer_case &c : test_support::writer_cases()) {
        if (std::string(c.writer) != GetParam().w->name)
            continue;
        SCOPED_TRACE(c.call.name);
        const test_support::variant_and_cycle both(GetParam(), c.call.flags);
        test_support::expect_as_the_row_says(both.convert(c.call.input, c.call.room), c.call);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, WriterCasesVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

}  // namespace
