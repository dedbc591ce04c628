/*
 * Illegal input and characters without a Big5 code: every handling flag,
 * the pairs whose precedence is fixed, the read lengths the policies act
 * on, the count that a call returns, and what happens when the output
 * has no room for a replacement.
 *
 * The tables, and the retries after a failed call, run through the linked
 * module and through every variant of every writer, each forced.
 *
 * Linked against a build of the module whose transliteration library
 * does not exist, so that transliteration is always unavailable here.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"
#include "support/writer_variants.h"

using namespace std::string_literals;
using test_support::call_outcome;
using test_support::convert;
using test_support::FAILED;
using test_support::handle;

namespace {

/* U+00E9 and U+20AC have no Big5 code; U+4E00 is Big5 A4 40. */
#define E_ACUTE "\xC3\xA9"
#define Y_DIAERESIS "\xC3\xBF" /* U+00FF: no code in any writer */
#define EURO "\xE2\x82\xAC"
#define YI "\xE4\xB8\x80"
#define YI_BIG5 "\xA4\x40"

using handling_case = test_support::call_case;

const handling_case illegal_cases[] = {
    /* In C3 41 the lead alone is illegal: the 'A' that revealed it is kept. */
    {"no_flag_stops_at_the_sequence", 0,
     "x\xC3"
     "Ay",
     "x", FAILED, EILSEQ, 1},
    {"to_hex_escapes_the_lead", ILLEGAL_TO_HEX,
     "\xC3"
     "A",
     "IL--C3A", 0, 0, 2},
    {"skip_drops_the_lead_only", ILLEGAL_SKIP,
     "\xC3"
     "Az",
     "Az", 0, 0, 3},
    {"subst_replaces_the_lead_only", SUBST_INVALID,
     "\xC3"
     "Az",
     "?Az", 0, 0, 3},
    {"two_bytes_of_three_then_a_letter", SUBST_INVALID,
     "\xE4\xB8"
     "A",
     "?A", 0, 0, 3},
    {"lead_before_a_valid_character", ILLEGAL_SKIP, "\xC3" YI, YI_BIG5, 0, 0, 4},
    {"lone_continuation_to_hex", ILLEGAL_TO_HEX, "\x80", "IL--80", 0, 0, 1},
    {"lone_continuation_no_flag", 0, "\x80", "", FAILED, EILSEQ, 0},
    {"broken_at_third_byte", ILLEGAL_TO_HEX,
     "\xE2\x82"
     "A",
     "IL--E2IL--82A", 0, 0, 3},
    {"bytes_that_never_start_a_sequence", ILLEGAL_TO_HEX, "\xC0\xFE\xFF", "IL--C0IL--FEIL--FF", 0,
     0, 3},
    {"stops_after_earlier_replacement", 0, E_ACUTE "\x80", "?", FAILED, EILSEQ, 2},

    /* Precedence: skip, then substitute, then escape. */
    {"skip_over_subst", ILLEGAL_SKIP | SUBST_INVALID,
     "a\x80"
     "b",
     "ab", 0, 0, 3},
    {"skip_over_to_hex", ILLEGAL_SKIP | ILLEGAL_TO_HEX,
     "a\x80"
     "b",
     "ab", 0, 0, 3},
    {"subst_over_to_hex", SUBST_INVALID | ILLEGAL_TO_HEX,
     "a\x80"
     "b",
     "a?b", 0, 0, 3},
    {"skip_over_subst_and_to_hex", ILLEGAL_SKIP | SUBST_INVALID | ILLEGAL_TO_HEX,
     "a\x80"
     "b",
     "ab", 0, 0, 3},
    {"adds_nothing_to_the_count", ILLEGAL_TO_HEX, "\x80" E_ACUTE, "IL--80?", 2, 0, 3},
    {"non_identical_flags_do_not_act", NON_ID_SKIP | NON_ID_TO_HEX | NON_ID_TRANSLIT, "a\x80", "a",
     FAILED, EILSEQ, 1},

    /* Outside one-shot conversion an incomplete tail always stops the call. */
    {"incomplete_tail_no_flag", 0, "a\xC3", "a", FAILED, EINVAL, 1},
    {"incomplete_tail_whatever_the_flags", ILLEGAL_SKIP | SUBST_INVALID | ILLEGAL_TO_HEX,
     "a\xE2\x82", "a", FAILED, EINVAL, 1},

    /*
     * Overlong forms are illegal with a read length of one byte, the lead:
     * each continuation byte after it is one more illegal piece.
     */
    {"overlong_E0_80", ILLEGAL_TO_HEX, "\xE0\x80\xAF", "IL--E0IL--80IL--AF", 0, 0, 3},
    {"overlong_E0_9F", SUBST_INVALID, "\xE0\x9F\xBF", "???", 0, 0, 3},
    {"overlong_F0_80", SUBST_INVALID, "\xF0\x80\x80\x80", "????", 0, 0, 4},
    {"overlong_F0_8F", SUBST_INVALID, "\xF0\x8F\xBF\xBF", "????", 0, 0, 4},
    {"overlong_F8_80", SUBST_INVALID, "\xF8\x80\x80\x80\x80", "?????", 0, 0, 5},
    {"overlong_F8_87", SUBST_INVALID, "\xF8\x87\xBF\xBF\xBF", "?????", 0, 0, 5},
    {"overlong_FC_80", SUBST_INVALID, "\xFC\x80\x80\x80\x80\x80", "??????", 0, 0, 6},
    {"overlong_FC_83", SUBST_INVALID, "\xFC\x83\xBF\xBF\xBF\xBF", "??????", 0, 0, 6},
    {"overlong_skipped", ILLEGAL_SKIP, "x\xE0\x80\xAFy", "xy", 0, 0, 5},
    {"overlong_no_flag", 0, "a\xE0\x80\x80", "a", FAILED, EILSEQ, 1},
    {"overlong_pair_at_the_end_is_illegal", 0, "a\xE0\x80", "a", FAILED, EILSEQ, 1},
    /* The shortest forms just above are characters, without a Big5 code. */
    {"E0_A0_is_a_character", 0, "\xE0\xA0\x80", "?", 3, 0, 3},
    {"F0_90_is_a_character", 0, "\xF0\x90\x80\x80", "?", 4, 0, 4},
    {"F8_88_is_a_character", 0, "\xF8\x88\x80\x80\x80", "?", 5, 0, 5},
    {"FC_84_is_a_character", 0, "\xFC\x84\x80\x80\x80\x80", "?", 6, 0, 6},
};

const handling_case non_identical_cases[] = {
    {"default_counts_two_bytes", 0, E_ACUTE, "?", 2, 0, 2},
    {"default_counts_three_bytes", 0, EURO, "?", 3, 0, 3},
    {"counts_add_up", 0, "x" E_ACUTE "y" EURO "z" YI, "x?y?z" YI_BIG5, 5, 0, 11},
    {"to_hex", NON_ID_TO_HEX, E_ACUTE, "NI--C3NI--A9", 2, 0, 2},
    {"to_hex_four_bytes", NON_ID_TO_HEX, "\xF0\x9F\x98\x80", "NI--F0NI--9FNI--98NI--80", 4, 0, 4},
    {"to_hex_six_bytes", NON_ID_TO_HEX, "\xFD\xBF\xBF\xBF\xBF\xBF",
     "NI--FDNI--BFNI--BFNI--BFNI--BFNI--BF", 6, 0, 6},
    {"skip_still_counts", NON_ID_SKIP, "a" E_ACUTE "b", "ab", 2, 0, 4},
    {"translit_without_library", NON_ID_TRANSLIT, "a" E_ACUTE "b", "a?b", 2, 0, 4},

    /* Precedence: skip, then escape, then transliteration, then "?". */
    {"skip_over_to_hex", NON_ID_SKIP | NON_ID_TO_HEX, "a" E_ACUTE "b", "ab", 2, 0, 4},
    {"skip_over_translit", NON_ID_SKIP | NON_ID_TRANSLIT, "a" E_ACUTE "b", "ab", 2, 0, 4},
    {"to_hex_over_translit", NON_ID_TO_HEX | NON_ID_TRANSLIT, "a" E_ACUTE "b", "aNI--C3NI--A9b", 2,
     0, 4},
    {"illegal_flags_do_not_act", ILLEGAL_SKIP | SUBST_INVALID | ILLEGAL_TO_HEX, "a" E_ACUTE "b",
     "a?b", 2, 0, 4},

    /* The two policies act side by side, each on its own kind. */
    {"illegal_to_hex_with_non_id_skip", ILLEGAL_TO_HEX | NON_ID_SKIP, "a\x80" E_ACUTE "b",
     "aIL--80b", 2, 0, 5},
    {"illegal_skip_with_non_id_to_hex", ILLEGAL_SKIP | NON_ID_TO_HEX, "a\x80" E_ACUTE "b",
     "aNI--C3NI--A9b", 2, 0, 5},
    {"subst_with_non_id_to_hex", SUBST_INVALID | NON_ID_TO_HEX, "\x80" E_ACUTE, "?NI--C3NI--A9", 2,
     0, 3},

    /* Bits that are not handling bits change nothing. */
    {"restoring_bits", ILLEGAL_FROM_HEX | NON_ID_FROM_HEX, "a" E_ACUTE, "a?", 2, 0, 3},
    {"restoring_bits_illegal", ILLEGAL_FROM_HEX | NON_ID_FROM_HEX, "a\x80", "a", FAILED, EILSEQ, 1},
    {"undefined_bits", ~test_support::DEFINED_FLAGS, E_ACUTE "\0IL--41"s, "?\0IL--41"s, 2, 0, 9},
    {"undefined_bits_illegal", ~test_support::DEFINED_FLAGS, "a\x80", "a", FAILED, EILSEQ, 1},
    {"skip_nul_outside_string_mode", SKIP_NUL, "a\0b"s, "a\0b"s, 0, 0, 3},
    {"nul_is_neither_illegal_nor_non_identical", ILLEGAL_SKIP | NON_ID_SKIP | SUBST_INVALID, "\0"s,
     "\0"s, 0, 0, 1},
};

const handling_case output_room_cases[] = {
    {"escape_with_five_bytes_of_room", ILLEGAL_TO_HEX, "\x80", "", FAILED, E2BIG, 0, 5},
    {"escape_after_text", ILLEGAL_TO_HEX, "ab\x80", "ab", FAILED, E2BIG, 2, 7},
    {"escape_fills_the_room_exactly", NON_ID_TO_HEX, E_ACUTE, "NI--C3NI--A9", 2, 0, 2, 12},
    {"non_identical_escape_one_byte_short", NON_ID_TO_HEX, "a" E_ACUTE, "a", FAILED, E2BIG, 1, 12},
    {"room_filled_in_front_of_a_replacement", 0, "ab" E_ACUTE, "ab", FAILED, E2BIG, 2, 2},
    {"two_byte_character_with_one_byte_left", 0, "a" YI, "a", FAILED, E2BIG, 1, 2},
    {"substitution_with_no_room_left", SUBST_INVALID, "a\x80", "a", FAILED, E2BIG, 1, 1},
};

class HandlingTable : public testing::TestWithParam<handling_case> {};

/* What a call gave, and the error left in its state, against the row. */
void expect_row(const handling_case &c, const call_outcome &r, int state_errno) {
    test_support::expect_as_the_row_says(r, c);
    EXPECT_EQ(state_errno, c.error);
}

TEST_P(HandlingTable, converts_as_the_flags_say) {
    const handling_case &c = GetParam();
    handle h(c.flags);
    ASSERT_TRUE(h.is_open());
    const call_outcome r = convert(h, c.input, c.room);
    expect_row(c, r, h.state()->_errno);
}

INSTANTIATE_TEST_SUITE_P(Illegal, HandlingTable, testing::ValuesIn(illegal_cases),
                         test_support::case_name);
INSTANTIATE_TEST_SUITE_P(NonIdentical, HandlingTable, testing::ValuesIn(non_identical_cases),
                         test_support::case_name);
INSTANTIATE_TEST_SUITE_P(OutputRoom, HandlingTable, testing::ValuesIn(output_room_cases),
                         test_support::case_name);

/*
 * The same tables through every variant of every writer, each forced: a
 * row must give what the writer's per-character cycle gives, and through
 * the variants of Big5's writer, whose code set the rows are written for,
 * what the row says.
 */
class HandlingTableEveryVariant : public testing::TestWithParam<test_support::writer_variant> {};

TEST_P(HandlingTableEveryVariant, agrees_with_the_cycle) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const bool rows_are_its_own = std::string(GetParam().w->name) == "big5";
    using table = std::span<const handling_case>;
    for (table rows :
         {table(illegal_cases), table(non_identical_cases), table(output_room_cases)}) {
        for (const handling_case &c : rows) {
            SCOPED_TRACE(c.name);
            const test_support::variant_and_cycle both(GetParam(), c.flags);
            ASSERT_TRUE(both.variant.is_open());
            const call_outcome r = both.convert(c.input, c.room);
            if (rows_are_its_own)
                expect_row(c, r, both.variant->_errno);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, HandlingTableEveryVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

TEST(HandlingRetry, character_that_did_not_fit_is_counted_once_by_the_retry) {
    handle h(NON_ID_TO_HEX);
    ASSERT_TRUE(h.is_open());
    const call_outcome first = convert(h, E_ACUTE, 11);
    EXPECT_EQ(first.result, FAILED);
    EXPECT_EQ(first.error, E2BIG);
    EXPECT_EQ(first.consumed, 0u);
    EXPECT_EQ(first.output, "");

    const call_outcome again = convert(h, E_ACUTE, 12);
    EXPECT_EQ(again.result, 2u);
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.output, "NI--C3NI--A9");
}

TEST(HandlingRetry, illegal_input_left_by_a_failed_call_is_handled_after_a_flag_change) {
    handle h(0);
    ASSERT_TRUE(h.is_open());
    const call_outcome first = convert(h,
                                       "ab\xC3"
                                       "A",
                                       64);
    ASSERT_EQ(first.error, EILSEQ);
    ASSERT_EQ(first.consumed, 2u);

    int flags = ILLEGAL_TO_HEX;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_BEHAVIOR, &flags), 0);
    const call_outcome rest = convert(h,
                                      "\xC3"
                                      "A",
                                      64);
    EXPECT_EQ(rest.output, "IL--C3A");
    EXPECT_EQ(rest.result, 0u);
    EXPECT_EQ(rest.error, 0);
}

/*
 * The retries through every variant of every writer, each forced, against
 * the writer's per-character cycle: with U+00E9, which only Big5-HKSCS has
 * a code for (the rows hold for Big5's writer), and with U+00FF, which no
 * writer has (they hold for every writer).
 */
class HandlingRetryEveryVariant : public testing::TestWithParam<test_support::writer_variant> {};

TEST_P(HandlingRetryEveryVariant, character_that_did_not_fit_is_counted_once_by_the_retry) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const bool big5 = std::string(GetParam().w->name) == "big5";
    const struct {
        std::string character, escaped;
        bool rows_are_its_own;
    } characters[] = {{E_ACUTE, "NI--C3NI--A9", big5}, {Y_DIAERESIS, "NI--C3NI--BF", true}};
    for (const auto &c : characters) {
        SCOPED_TRACE(test_support::hex(c.character));
        const test_support::variant_and_cycle both(GetParam(), NON_ID_TO_HEX);
        ASSERT_TRUE(both.variant.is_open());
        const call_outcome first = both.convert(c.character, 11);
        const call_outcome again = both.convert(c.character, 12);
        if (c.rows_are_its_own) {
            EXPECT_EQ(first, (call_outcome{FAILED, E2BIG, "", 0, 11}));
            EXPECT_EQ(again, (call_outcome{2, 0, c.escaped, 2, 0}));
        }
    }
}

TEST_P(HandlingRetryEveryVariant,
       illegal_input_left_by_a_failed_call_is_handled_after_a_flag_change) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const test_support::variant_and_cycle both(GetParam(), 0);
    ASSERT_TRUE(both.variant.is_open());
    const call_outcome first = both.convert(
        "ab\xC3"
        "A",
        64);
    EXPECT_EQ(first.error, EILSEQ);
    EXPECT_EQ(first.consumed, 2u);

    int flags = ILLEGAL_TO_HEX;
    ASSERT_EQ(both.control(CTL_SET_BEHAVIOR, flags), 0);
    const call_outcome rest = both.convert(
        "\xC3"
        "A",
        64);
    EXPECT_EQ(rest.output, "IL--C3A");
    EXPECT_EQ(rest.result, 0u);
    EXPECT_EQ(rest.error, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, HandlingRetryEveryVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

TEST(HandlingTranslit, absent_library_leaves_transliteration_unavailable) {
    handle h(0);
    ASSERT_TRUE(h.is_open());
    EXPECT_EQ(h.state()->translit_handle, nullptr);
    EXPECT_EQ(h.state()->transliterate_fn, nullptr);

    /* Switching it on still succeeds and is reported back. */
    int on = 1;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_TRANSLIT, &on), 0);
    int reported = -1;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_GET_TRANSLIT, &reported), 0);
    EXPECT_EQ(reported, 1);

    const call_outcome r = convert(h, "a" EURO, 64);
    EXPECT_EQ(r.output, "a?");
    EXPECT_EQ(r.result, 3u);
}

TEST(HandlingTranslit, library_path_is_not_taken_from_the_environment) {
    /* A real library that the environment points at must not be loaded. */
    ASSERT_EQ(setenv("ICV_TRANSLIT_PATH", TEST_TRANSLIT_LIBRARY, 1), 0);
    handle h(NON_ID_TRANSLIT);
    unsetenv("ICV_TRANSLIT_PATH");
    ASSERT_TRUE(h.is_open());
    EXPECT_EQ(h.state()->translit_handle, nullptr);
    EXPECT_EQ(convert(h, E_ACUTE, 8).output, "?");
}

}  // namespace
