/*
 * Control requests on an open conversion: reading and changing the flag
 * word, the requests that do not exist, and the precondition on the two
 * pointers; through the linked module, and through every variant of
 * every writer, each forced.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "generic_iconv/generic_iconv.h"
#include "support/held_escape_cases.h"
#include "support/test_support.h"
#include "support/writer_variants.h"

using namespace std::string_literals;
using test_support::convert;
using test_support::handle;

namespace {

constexpr int SKIP_PAIR = ILLEGAL_SKIP | NON_ID_SKIP;
constexpr int UNDEFINED_BIT = 0x10000;

struct ctl_case {
    const char *name;
    int flags_before;
    int request;
    int arg_before;
    int returned;
    int flags_after;
    int arg_after;
};

const ctl_case ctl_cases[] = {
    {"get_behavior_zero", 0, CTL_GET_BEHAVIOR, 77, 0, 0, 0},
    {"get_behavior_keeps_undefined_bits", UNDEFINED_BIT | SKIP_NUL, CTL_GET_BEHAVIOR, 0, 0,
     UNDEFINED_BIT | SKIP_NUL, UNDEFINED_BIT | SKIP_NUL},
    {"get_behavior_every_bit", -1, CTL_GET_BEHAVIOR, 0, 0, -1, -1},

    {"get_skip_illegal_only", ILLEGAL_SKIP, CTL_GET_SKIP_INVALID, 7, 0, ILLEGAL_SKIP, 1},
    {"get_skip_non_id_only", NON_ID_SKIP, CTL_GET_SKIP_INVALID, 7, 0, NON_ID_SKIP, 1},
    {"get_skip_both", SKIP_PAIR, CTL_GET_SKIP_INVALID, 7, 0, SKIP_PAIR, 1},
    {"get_skip_neither", ~SKIP_PAIR, CTL_GET_SKIP_INVALID, 7, 0, ~SKIP_PAIR, 0},

    {"get_translit_set", NON_ID_TRANSLIT, CTL_GET_TRANSLIT, 7, 0, NON_ID_TRANSLIT, 1},
    {"get_translit_clear", ~NON_ID_TRANSLIT, CTL_GET_TRANSLIT, 7, 0, ~NON_ID_TRANSLIT, 0},

    {"set_behavior_takes_the_word_whole", ILLEGAL_TO_HEX, CTL_SET_BEHAVIOR,
     UNDEFINED_BIT | SKIP_NUL, 0, UNDEFINED_BIT | SKIP_NUL, UNDEFINED_BIT | SKIP_NUL},
    {"set_behavior_negative_word", 0, CTL_SET_BEHAVIOR, INT_MIN | NON_ID_SKIP, 0,
     INT_MIN | NON_ID_SKIP, INT_MIN | NON_ID_SKIP},

    /* Any nonzero value sets both skip bits; *arg is left as it was. */
    {"set_skip_two", NON_ID_TRANSLIT, CTL_SET_SKIP_INVALID, 2, 0, NON_ID_TRANSLIT | SKIP_PAIR, 2},
    {"set_skip_minus_one", 0, CTL_SET_SKIP_INVALID, -1, 0, SKIP_PAIR, -1},
    {"set_skip_zero_clears_both_only", SKIP_PAIR | NON_ID_TRANSLIT | UNDEFINED_BIT,
     CTL_SET_SKIP_INVALID, 0, 0, NON_ID_TRANSLIT | UNDEFINED_BIT, 0},
    {"set_skip_zero_clears_a_single_bit", ILLEGAL_SKIP, CTL_SET_SKIP_INVALID, 0, 0, 0, 0},

    {"set_translit_one", ILLEGAL_TO_HEX, CTL_SET_TRANSLIT, 1, 0, ILLEGAL_TO_HEX | NON_ID_TRANSLIT,
     1},
    {"set_translit_minus_one", 0, CTL_SET_TRANSLIT, -1, 0, NON_ID_TRANSLIT, -1},
    {"set_translit_zero_clears_only_it", -1, CTL_SET_TRANSLIT, 0, 0, ~NON_ID_TRANSLIT, 0},

    {"trivial_is_zero", ILLEGAL_SKIP, CTL_TRIVIAL, 12345, 0, ILLEGAL_SKIP, 0},

    /* Unknown requests change nothing. */
    {"request_0", 0x1234, 0, 55, -1, 0x1234, 55},
    {"request_8", 0x1234, 8, 55, -1, 0x1234, 55},
    {"request_minus_1", 0x1234, -1, 55, -1, 0x1234, 55},
    {"request_int_max", 0x1234, INT_MAX, 55, -1, 0x1234, 55},
    {"request_int_min", 0x1234, INT_MIN, 55, -1, 0x1234, 55},
};

/* Failure messages name the case instead of dumping its bytes. */
void PrintTo(const ctl_case &c, std::ostream *os) {
    *os << c.name;
}

class CtlTable : public testing::TestWithParam<ctl_case> {};

TEST_P(CtlTable, request_reads_or_changes_the_word) {
    const ctl_case &c = GetParam();
    handle h(c.flags_before);
    ASSERT_TRUE(h.is_open());
    int arg = c.arg_before;
    errno = 0;
    EXPECT_EQ(_icv_iconvctl(h.cd(), c.request, &arg), c.returned);
    if (c.returned == -1) {
        EXPECT_EQ(errno, ENOTSUP);
    }
    EXPECT_EQ(arg, c.arg_after);
    EXPECT_EQ(h.state()->flags, c.flags_after);
}

INSTANTIATE_TEST_SUITE_P(Requests, CtlTable, testing::ValuesIn(ctl_cases), test_support::case_name);

TEST(Ctl, plain_open_reports_no_flags) {
    void *cd = _icv_open();
    ASSERT_NE(cd, test_support::OPEN_FAILED);
    int arg = -1;
    EXPECT_EQ(_icv_iconvctl(cd, CTL_GET_BEHAVIOR, &arg), 0);
    EXPECT_EQ(arg, 0);
    _icv_close(cd);
}

TEST(Ctl, change_between_calls_acts_from_the_next_character) {
    handle h(0);
    ASSERT_TRUE(h.is_open());
    EXPECT_EQ(convert(h,
                      "a\x80"
                      "b",
                      16)
                  .error,
              EILSEQ);

    int on = 1;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_SKIP_INVALID, &on), 0);
    const auto skipped = convert(h,
                                 "\x80"
                                 "b\xC3\xA9",
                                 16);
    EXPECT_EQ(skipped.output, "b");
    EXPECT_EQ(skipped.result, 2u);

    int off = 0;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_SKIP_INVALID, &off), 0);
    const auto stopped = convert(h, "\x80", 16);
    EXPECT_EQ(stopped.error, EILSEQ);
    EXPECT_EQ(stopped.consumed, 0u);
}

/*
 * Through every variant of every writer, each forced, against the writer's
 * per-character cycle: a request changes the word of both handles alike,
 * as the row says, and the conversion that follows reads the new word the
 * same way (a variant's run converter takes its flags afresh at every
 * call); a change between calls; held escape characters after a change of
 * the restoring flags (the rows from UTF-8 of support/held_escape_cases.h).
 * Expected bytes are Big5's: other writers are held to their cycle only.
 */
using test_support::writer_variant;

bool rows_are_its_own(const writer_variant &p) {
    return std::string(p.w->name) == "big5";
}

/* Text for every handling flag: characters with and without codes in each
   writer, illegal and cut-off input, a NUL, escapes whole and cut off. */
const std::string probe_text =
    "a\xE4\xB8\xAD\xC3\xA9\xC3\xBF\xE2\x82\xAC\xF0\x9F\x98\x80"
    "b\x80\xC3"
    "A\0IL--41NI--C3\xE4\xB8\xADIL-"s;

class CtlEveryVariant : public testing::TestWithParam<writer_variant> {};

TEST_P(CtlEveryVariant, request_then_conversion_agree_with_the_cycle) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    for (const ctl_case &c : ctl_cases) {
        SCOPED_TRACE(c.name);
        const test_support::variant_and_cycle both(GetParam(), c.flags_before);
        ASSERT_TRUE(both.variant.is_open());
        int arg = c.arg_before;
        EXPECT_EQ(both.control(c.request, arg), c.returned);
        EXPECT_EQ(arg, c.arg_after);
        EXPECT_EQ(both.variant->flags, c.flags_after);
        for (auto [piece, room] : {std::pair<size_t, size_t>{1 << 16, 1 << 16}, {3, 5}}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << " room " << room);
            EXPECT_EQ(test_support::calls_in_pieces(both.variant, probe_text, piece, room),
                      test_support::calls_in_pieces(both.cycle, probe_text, piece, room));
        }
    }
}

TEST_P(CtlEveryVariant, change_between_calls_acts_from_the_next_character) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const bool own = rows_are_its_own(GetParam());
    const test_support::variant_and_cycle both(GetParam(), 0);
    ASSERT_TRUE(both.variant.is_open());
    EXPECT_EQ(both.convert("a\x80"
                           "b",
                           16)
                  .error,
              EILSEQ);

    int on = 1;
    ASSERT_EQ(both.control(CTL_SET_SKIP_INVALID, on), 0);
    const auto skipped = both.convert(
        "\x80"
        "b\xC3\xA9",
        16);
    if (own) {
        EXPECT_EQ(skipped.output, "b");
        EXPECT_EQ(skipped.result, 2u);
    }

    int off = 0;
    ASSERT_EQ(both.control(CTL_SET_SKIP_INVALID, off), 0);
    const auto stopped = both.convert("\x80", 16);
    EXPECT_EQ(stopped.error, EILSEQ);
    EXPECT_EQ(stopped.consumed, 0u);
}

TEST_P(CtlEveryVariant, held_escape_characters_keep_their_place) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    for (const test_support::held_escape_case &c : test_support::held_escape_cases) {
        if (std::string(c.module) != test_support::FROM_UTF8_MODULE)
            continue;
        SCOPED_TRACE(c.name);
        const test_support::variant_and_cycle both(GetParam(), c.flags_before);
        ASSERT_TRUE(both.variant.is_open());
        const test_support::call_outcome first = both.convert(c.first, 64);
        ASSERT_NE(first.result, test_support::FAILED);
        ASSERT_EQ(first.consumed, std::string(c.first).size());
        int flags = c.flags_after;
        ASSERT_EQ(both.control(CTL_SET_BEHAVIOR, flags), 0);
        const test_support::call_outcome second = both.convert(c.second, 64);
        EXPECT_NE(second.result, test_support::FAILED);
        const test_support::call_outcome last = both.flush(64);
        if (rows_are_its_own(GetParam())) {
            EXPECT_EQ(test_support::hex(first.output + second.output + last.output),
                      test_support::hex(c.expected));
        }
    }
}

TEST_P(CtlEveryVariant, no_room_for_the_held_characters) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const test_support::variant_and_cycle both(GetParam(), ILLEGAL_FROM_HEX);
    ASSERT_TRUE(both.variant.is_open());
    ASSERT_EQ(both.convert("IL-", 64).consumed, 3u);
    int flags = 0;
    ASSERT_EQ(both.control(CTL_SET_BEHAVIOR, flags), 0);
    EXPECT_EQ(both.convert("xy", 2),
              (test_support::call_outcome{test_support::FAILED, E2BIG, "", 0, 2}));
    EXPECT_EQ(both.convert("xy", 8), (test_support::call_outcome{0, 0, "IL-xy", 2, 3}));
    EXPECT_EQ(both.flush(8).output, "");
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, CtlEveryVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

TEST(CtlDeathTest, null_handle_or_argument_ends_the_process) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int arg = 0;
    EXPECT_DEATH(_icv_iconvctl(nullptr, CTL_GET_BEHAVIOR, &arg), "cd != NULL && arg != NULL");
    /* The pointers are tested before the request number. */
    handle h(0);
    ASSERT_TRUE(h.is_open());
    EXPECT_DEATH(_icv_iconvctl(h.cd(), 8, nullptr), "cd != NULL && arg != NULL");
}

}  // namespace
