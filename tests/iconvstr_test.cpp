/*
 * One-shot string conversion: every outcome of its conversion call, the
 * string-mode rules for NUL and for an incomplete tail, and the flag bits
 * that it ignores; through the linked module, and through every variant
 * of every writer, each forced.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"
#include "support/writer_variants.h"

using namespace std::string_literals;
using test_support::FAILED;

namespace {

#define E_ACUTE "\xC3\xA9"
#define YI "\xE4\xB8\x80"
#define YI_BIG5 "\xA4\x40"

using str_case = test_support::string_case;

const str_case str_cases[] = {
    /* Whole input converted. */
    {"whole_input", 0, "abc" E_ACUTE, 64, "abc?", 2, 0, 0},
    {"whole_input_exact", 0, "ab" YI, 64, "ab" YI_BIG5, 0, 0, 0},
    {"replacement_counts_read_length", 0, E_ACUTE, 64, "?", 2, 0, 0},
    {"empty_input", 0, "", 8, "", 0, 0, 0},
    {"output_filled_exactly", 0, "ab" YI, 4, "ab" YI_BIG5, 0, 0, 0},

    /* NUL: stop in front of it, or drop it with SKIP_NUL. */
    {"stops_at_nul", 0, "ab\0cd"s, 64, "ab", 0, 0, 3},
    {"stops_at_nul_with_count", 0, E_ACUTE "\0x"s, 64, "?", 2, 0, 2},
    {"stops_at_leading_nul", 0, "\0ab"s, 64, "", 0, 0, 3},
    {"skip_nul", SKIP_NUL, "ab\0cd"s, 64, "abcd", 0, 0, 0},
    {"skip_nul_everywhere", SKIP_NUL, "\0\0a\0"s, 64, "a", 0, 0, 0},
    {"room_used_up_in_front_of_nul", 0, "ab\0cd"s, 2, "ab", FAILED, E2BIG, 3},

    /* Illegal input. */
    {"illegal", 0,
     "a\x80"
     "b",
     64, "a", FAILED, EILSEQ, 2},
    {"illegal_subst", SUBST_INVALID,
     "a\x80"
     "b",
     64, "a?b", 0, 0, 0},
    {"illegal_lead_subst_keeps_the_letter", SUBST_INVALID,
     "\xC3"
     "Ab",
     64, "?Ab", 0, 0, 0},
    {"illegal_subst_without_room", SUBST_INVALID, "a\x80", 1, "a", FAILED, E2BIG, 1},

    /* Incomplete tail: one replacement for all of it, or EINVAL. */
    {"incomplete", 0, "a\xC3", 64, "a", FAILED, EINVAL, 1},
    {"incomplete_skip_nul_only", SKIP_NUL, "a\xE2\x82", 64, "a", FAILED, EINVAL, 2},
    {"incomplete_subst", SUBST_INVALID, "a\xC3", 64, "a?", 0, 0, 0},
    {"incomplete_three_byte_subst", SUBST_INVALID, "a\xE2\x82", 64, "a?", 0, 0, 0},

    /* Output room exhausted. */
    {"room_exhausted", 0, "abc" YI, 4, "abc", FAILED, E2BIG, 3},
    {"no_room_at_all", 0, "a", 0, "", FAILED, E2BIG, 1},

    /* Only the two lowest bits count. */
    {"non_id_to_hex_ignored", NON_ID_TO_HEX, E_ACUTE, 64, "?", 2, 0, 0},
    {"non_id_skip_ignored", NON_ID_SKIP, E_ACUTE, 64, "?", 2, 0, 0},
    {"translit_ignored", NON_ID_TRANSLIT, E_ACUTE, 64, "?", 2, 0, 0},
    {"illegal_skip_ignored", ILLEGAL_SKIP, "\x80", 64, "", FAILED, EILSEQ, 1},
    {"illegal_to_hex_ignored", ILLEGAL_TO_HEX, "\x80", 64, "", FAILED, EILSEQ, 1},
    {"from_hex_ignored", ILLEGAL_FROM_HEX | NON_ID_FROM_HEX, "IL--41NI--42", 64, "IL--41NI--42", 0,
     0, 0},
    {"every_bit_acts_as_the_low_two", -1, "a\0\x80"s E_ACUTE "\xC3", 64, "a???", 2, 0, 0},
};

class IconvstrTable : public testing::TestWithParam<str_case> {};

/* What a whole-string call gave against the row. */
void expect_row(const str_case &c, const test_support::call_outcome &r) {
    EXPECT_EQ(test_support::hex(r.output), test_support::hex(c.output));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(c.input.size() - r.consumed, c.in_left);
}

TEST_P(IconvstrTable, outcome_matches) {
    const str_case &c = GetParam();
    const test_support::call_outcome r = test_support::convert_string(c.input, c.room, c.flag);
    expect_row(c, r);
    /* Made the same way on a state of the linked module, as the variants
       below are driven: the same outcome. */
    EXPECT_EQ(
        test_support::convert_string_with(test_support::linked_module(), c.input, c.room, c.flag),
        r);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, IconvstrTable, testing::ValuesIn(str_cases),
                         test_support::case_name);

/*
 * The table through every variant of every writer, each forced, in
 * string mode (NUL stops a variant's run converter, an incomplete tail
 * is replaced): each row must give what the writer's per-character cycle
 * gives, and through the variants of Big5's writer, whose code set the
 * rows are written for, what the row says. The one-shot conversion is
 * made as _icv_iconvstr makes it, on the forced variant's state.
 */
class IconvstrTableEveryVariant : public testing::TestWithParam<test_support::writer_variant> {};

TEST_P(IconvstrTableEveryVariant, agrees_with_the_cycle) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const bool rows_are_its_own = std::string(GetParam().w->name) == "big5";
    const test_support::entry_points variant = test_support::forced(GetParam());
    const test_support::entry_points cycle = test_support::per_character_cycle(*GetParam().w);
    for (const str_case &c : str_cases) {
        SCOPED_TRACE(c.name);
        const test_support::call_outcome r =
            test_support::convert_string_with(variant, c.input, c.room, c.flag);
        EXPECT_EQ(r, test_support::convert_string_with(cycle, c.input, c.room, c.flag))
            << "the forced variant against the per-character cycle";
        if (rows_are_its_own)
            expect_row(c, r);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, IconvstrTableEveryVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

TEST(Iconvstr, null_input_converts_nothing) {
    char out[4] = {'x', 'x', 'x', 'x'};
    size_t in_len = 5;
    size_t out_len = sizeof out;
    EXPECT_EQ(_icv_iconvstr(nullptr, &in_len, out, &out_len, 0), 0u);
    EXPECT_EQ(in_len, 5u);
    EXPECT_EQ(out_len, sizeof out);
    EXPECT_EQ(std::string(out, sizeof out), "xxxx");
}

TEST(Iconvstr, input_is_read_and_never_written) {
    const std::string text = "ab\0" E_ACUTE "\x80"s;
    std::string in = text;
    char out[16];
    size_t in_len = in.size();
    size_t out_len = sizeof out;
    _icv_iconvstr(in.data(), &in_len, out, &out_len, SKIP_NUL | SUBST_INVALID);
    EXPECT_EQ(in, text);
    EXPECT_EQ(std::string(out, sizeof out - out_len), "ab??");
}

}  // namespace
