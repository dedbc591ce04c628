/*
 * The Big5 to UTF-8 module through its entry points: what each flag does
 * with illegal input (bytes that are no Big5 character, and well-formed
 * codes without a Unicode reading), that the non-identical policies never
 * act, every Big5 code, output room, input cut between calls, one-shot
 * conversion, control requests and the flush call.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "encodings/big5.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

using namespace std::string_literals;
using test_support::call_outcome;
using test_support::convert;
using test_support::FAILED;
using test_support::handle;

namespace {

/* Big5 A4 40 is U+4E00; C8 A1 and C8 7D are well formed and have no
   reading, the second with an ASCII trail byte. */
#define YI_BIG5 "\xA4\x40"
#define YI "\xE4\xB8\x80"
#define NO_READING "\xC8\xA1"
#define NO_READING_ASCII_TRAIL "\xC8\x7D"
#define FFFD "\xEF\xBF\xBD"

std::string hex_escape(std::string_view bytes) {
    using test_support::HEX_DIGITS;
    std::string s;
    for (unsigned char b : bytes)
        s += "IL--"s + HEX_DIGITS[b >> 4] + HEX_DIGITS[b & 0xF];
    return s;
}

using module_case = test_support::call_case;

const module_case illegal_cases[] = {
    {"text_converts", 0, "a" YI_BIG5 "b", "a" YI "b", 0, 0, 4},
    {"nul_is_written", ILLEGAL_SKIP, "a\0b"s, "a\0b"s, 0, 0, 3},
    /* The ETEN box drawing reads, one way. */
    {"eten_box_drawing_reads", 0, "\xF9\xDD\xF9\xF9\xF9\xFE",
     "\xE2\x95\x94\xE2\x95\x90\xE2\x96\x93", 0, 0, 6},

    /* A well-formed code without a reading is illegal input. */
    {"no_reading_stops_at_its_first_byte", 0, "a" NO_READING "b", "a", FAILED, EILSEQ, 1},
    {"no_reading_skipped", ILLEGAL_SKIP, "a" NO_READING "b", "ab", 0, 0, 4},
    {"no_reading_replaced", SUBST_INVALID, "a" NO_READING "b", "a" FFFD "b", 0, 0, 4},
    {"no_reading_escaped", ILLEGAL_TO_HEX, "a" NO_READING "b", "aIL--C8IL--A1b", 0, 0, 4},
    {"no_reading_at_the_top", ILLEGAL_TO_HEX, "\xFE\xFE", "IL--FEIL--FE", 0, 0, 2},

    /* Such a code with an ASCII trail byte is its lead alone: the ASCII
       byte is read afresh. */
    {"no_reading_ascii_trail_stops_at_its_lead", 0, "a" NO_READING_ASCII_TRAIL "b", "a", FAILED,
     EILSEQ, 1},
    {"no_reading_ascii_trail_skipped", ILLEGAL_SKIP, "a" NO_READING_ASCII_TRAIL "b", "a}b", 0, 0,
     4},
    {"no_reading_ascii_trail_replaced", SUBST_INVALID, "a" NO_READING_ASCII_TRAIL "b",
     "a" FFFD "}b", 0, 0, 4},
    {"no_reading_ascii_trail_escaped", ILLEGAL_TO_HEX, "a" NO_READING_ASCII_TRAIL "b", "aIL--C8}b",
     0, 0, 4},
    {"no_reading_ascii_trail_at_the_top", ILLEGAL_TO_HEX, "\xFE\x7E", "IL--FE~", 0, 0, 2},
    {"ascii_trail_then_a_character", SUBST_INVALID, "\xFA\x40" YI_BIG5, FFFD "@" YI, 0, 0, 4},

    /* A lead before an ASCII byte is illegal alone; the ASCII byte stays. */
    {"lead_before_newline_stops", 0, "a\xA4\n", "a", FAILED, EILSEQ, 1},
    {"lead_before_newline_skipped", ILLEGAL_SKIP, "a\xA4\n", "a\n", 0, 0, 3},
    {"lead_before_question_mark_replaced", SUBST_INVALID, "\xA4?", FFFD "?", 0, 0, 2},
    {"lead_before_punctuation_escaped", ILLEGAL_TO_HEX, "\xA4!", "IL--A4!", 0, 0, 2},
    {"lead_before_lead_is_a_character", 0, "\xA4\xA4\x40", "\xE4\xB8\xAD@", 0, 0, 3},
    /* Other bad trail bytes belong to a sequence of two. */
    {"bad_trail_escaped", ILLEGAL_TO_HEX, "\xA4\x80z", "IL--A4IL--80z", 0, 0, 3},
    {"bad_trail_A0_skipped", ILLEGAL_SKIP, "\xA4\xA0z", "z", 0, 0, 3},
    {"bad_trail_FF_replaced_once", SUBST_INVALID, "\xA4\xFFz", FFFD "z", 0, 0, 3},
    {"bytes_that_start_nothing", ILLEGAL_TO_HEX, "\x80\xA0\xFF", "IL--80IL--A0IL--FF", 0, 0, 3},
    {"byte_that_starts_nothing_stops", 0, "ab\xFF", "ab", FAILED, EILSEQ, 2},

    /* Precedence: skip, then substitute, then escape. */
    {"skip_over_subst_and_to_hex", ILLEGAL_SKIP | SUBST_INVALID | ILLEGAL_TO_HEX,
     "a" NO_READING "b", "ab", 0, 0, 4},
    {"subst_over_to_hex", SUBST_INVALID | ILLEGAL_TO_HEX, "a" NO_READING "b", "a" FFFD "b", 0, 0,
     4},

    /* Every character has a UTF-8 form: the non-identical policies never
       act, and a call counts nothing. */
    {"non_identical_flags_do_not_act", NON_ID_SKIP | NON_ID_TO_HEX | NON_ID_TRANSLIT,
     YI_BIG5 NO_READING, YI, FAILED, EILSEQ, 2},
    {"non_identical_flags_leave_text_alone", NON_ID_SKIP | NON_ID_TO_HEX | NON_ID_TRANSLIT,
     "\xA1\x5A\xA2\xCC\xF9\xDC", "\xE2\x95\xB4\xE5\x8D\x81\xE5\xAB\xBA", 0, 0, 6},
    {"undefined_bits", ~test_support::DEFINED_FLAGS, "a" NO_READING, "a", FAILED, EILSEQ, 1},

    /* Outside one-shot conversion a cut-off lead always stops the call. */
    {"cut_off_lead", 0, "a\xA4", "a", FAILED, EINVAL, 1},
    {"cut_off_lead_whatever_the_flags", ILLEGAL_SKIP | SUBST_INVALID | ILLEGAL_TO_HEX, "a\xA4", "a",
     FAILED, EINVAL, 1},

    /* Escapes in the input are turned back into the bytes they name. */
    {"illegal_escape_restored", ILLEGAL_FROM_HEX, "IL--C8IL--40", "\xC8\x40", 0, 0, 12},
    {"non_identical_escape_restored", NON_ID_FROM_HEX,
     "caf"
     "NI--C3NI--A9",
     "caf\xC3\xA9", 0, 0, 15},
    {"escape_not_restored_without_its_flag", ILLEGAL_FROM_HEX, "NI--41", "NI--41", 0, 0, 6},
};

const module_case output_room_cases[] = {
    {"character_one_byte_short", 0, "a" YI_BIG5, "a", FAILED, E2BIG, 1, 3},
    {"character_fills_the_room", 0, "a" YI_BIG5, "a" YI, 0, 0, 3, 4},
    {"replacement_one_byte_short", SUBST_INVALID, NO_READING, "", FAILED, E2BIG, 0, 2},
    {"escape_one_byte_short", ILLEGAL_TO_HEX, NO_READING, "", FAILED, E2BIG, 0, 11},
    {"room_filled_in_front_of_input", 0, "ab", "a", FAILED, E2BIG, 1, 1},
};

class big5_utf8_table : public testing::TestWithParam<module_case> {};

TEST_P(big5_utf8_table, converts_as_the_flags_say) {
    const module_case &c = GetParam();
    handle h(c.flags);
    ASSERT_TRUE(h.is_open());
    test_support::expect_as_the_row_says(convert(h, c.input, c.room), c);
}

INSTANTIATE_TEST_SUITE_P(illegal, big5_utf8_table, testing::ValuesIn(illegal_cases),
                         test_support::case_name);
INSTANTIATE_TEST_SUITE_P(output_room, big5_utf8_table, testing::ValuesIn(output_room_cases),
                         test_support::case_name);

/* Every well-formed two-byte code, in order. */
std::string every_code() {
    std::string s;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail > 0x7E && trail < 0xA1)
                continue;
            s += static_cast<char>(lead);
            s += static_cast<char>(trail);
        }
    }
    return s;
}

/* The reading of a two-byte code from the table, or 0. */
unsigned reading_of(unsigned code) {
    const int i = binsearch(code, big5_unicode_tab, big5_unicode_tab_len);
    return i < 0 ? 0 : big5_unicode_tab[i].value;
}

TEST(big5_utf8_codes, every_code_converts_or_is_illegal_as_each_flag_says) {
    const std::string codes = every_code();
    ASSERT_EQ(codes.size(), 2u * 94 * 157);
    std::string read, skipped, replaced, escaped;
    size_t with_reading = 0;
    for (size_t i = 0; i < codes.size(); i += 2) {
        const std::string code = codes.substr(i, 2);
        const unsigned cp = reading_of(static_cast<unsigned char>(code[0]) << 8 |
                                       static_cast<unsigned char>(code[1]));
        if (cp != 0) {
            ++with_reading;
            read += test_support::utf8(cp);
            skipped += test_support::utf8(cp);
            replaced += test_support::utf8(cp);
            escaped += test_support::utf8(cp);
        } else if (static_cast<unsigned char>(code[1]) < 0x80) {
            // The lead alone is illegal; the ASCII trail is a character.
            read += code[1];
            skipped += code[1];
            replaced += FFFD + code.substr(1);
            escaped += hex_escape(code.substr(0, 1)) + code[1];
        } else {
            replaced += FFFD;
            escaped += hex_escape(code);
        }
    }
    EXPECT_EQ(with_reading, 13751u);

    const struct {
        int flags;
        const std::string &want;
    } runs[] = {{ILLEGAL_SKIP, skipped}, {SUBST_INVALID, replaced}, {ILLEGAL_TO_HEX, escaped}};
    for (const auto &run : runs) {
        handle h(run.flags);
        ASSERT_TRUE(h.is_open());
        const call_outcome r = convert(h, codes, run.want.size() + 16);
        EXPECT_EQ(r.result, 0u) << run.flags;
        EXPECT_EQ(r.consumed, codes.size()) << run.flags;
        test_support::expect_same_bytes(r.output, run.want, "flags " + std::to_string(run.flags));
    }

    // Without a flag, each code without a reading stops the call at once.
    handle h(0);
    size_t without_reading = 0, unread_ascii_trail = 0;
    for (size_t i = 0; i < codes.size(); i += 2) {
        const std::string code = codes.substr(i, 2);
        const unsigned cp = reading_of(static_cast<unsigned char>(code[0]) << 8 |
                                       static_cast<unsigned char>(code[1]));
        const call_outcome r = convert(h, code, 8);
        if (cp != 0) {
            ASSERT_EQ(r.result, 0u) << test_support::hex(code);
            ASSERT_EQ(r.output, test_support::utf8(cp));
        } else {
            ASSERT_EQ(r.result, FAILED) << test_support::hex(code);
            ASSERT_EQ(r.error, EILSEQ);
            ASSERT_EQ(r.consumed, 0u);
            ASSERT_EQ(r.output, "");
            ++without_reading;
            unread_ascii_trail += static_cast<unsigned char>(code[1]) < 0x80;
        }
    }
    EXPECT_EQ(without_reading, 94u * 157 - 13751);
    // C840..C87E and FA40..FE7E.
    EXPECT_EQ(unread_ascii_trail, 378u);
}

TEST(big5_utf8_pieces, lead_cut_off_by_the_end_of_a_call_waits_for_the_next) {
    handle h(0);
    ASSERT_TRUE(h.is_open());
    const call_outcome first = convert(h, "a\xA4", 16);
    EXPECT_EQ(first.result, FAILED);
    EXPECT_EQ(first.error, EINVAL);
    EXPECT_EQ(first.consumed, 1u);
    EXPECT_EQ(first.output, "a");
    // The caller offers the lead again, now with its trail byte.
    const call_outcome second = convert(h, YI_BIG5 "b", 16);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.output, YI "b");
    const call_outcome flushed = test_support::flush(h, 16);
    EXPECT_EQ(flushed.result, 0u);
    EXPECT_EQ(flushed.output, "");
}

TEST(big5_utf8_pieces, held_escape_characters_are_flushed_as_text) {
    handle h(ILLEGAL_FROM_HEX);
    ASSERT_TRUE(h.is_open());
    const call_outcome first = convert(h, "xIL-", 16);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(first.consumed, 4u);
    EXPECT_EQ(first.output, "x");
    EXPECT_EQ(test_support::flush(h, 2).error, E2BIG);  // no room: still held
    EXPECT_EQ(test_support::flush_without_output(h), 0u);
    const call_outcome flushed = test_support::flush(h, 16);
    EXPECT_EQ(flushed.result, 0u);
    EXPECT_EQ(flushed.output, "IL-");
}

TEST(big5_utf8_ctl, a_changed_flag_word_acts_from_the_next_call) {
    handle h(0);
    ASSERT_TRUE(h.is_open());
    EXPECT_EQ(convert(h, "a" NO_READING, 16).error, EILSEQ);
    int flags = SUBST_INVALID;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_BEHAVIOR, &flags), 0);
    int got = 0;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_GET_BEHAVIOR, &got), 0);
    EXPECT_EQ(got, SUBST_INVALID);
    EXPECT_EQ(convert(h, NO_READING "b", 16).output, FFFD "b");
    int on = 1;
    ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_SKIP_INVALID, &on), 0);
    EXPECT_EQ(convert(h, NO_READING "b", 16).output, "b");
    EXPECT_EQ(_icv_iconvctl(h.cd(), 99, &on), -1);
    EXPECT_EQ(errno, ENOTSUP);
}

using test_support::string_case;

const string_case string_cases[] = {
    {"text", 0, "a" YI_BIG5, 16, "a" YI, 0, 0, 0},
    {"no_reading", 0, "a" NO_READING "b", 16, "a", FAILED, EILSEQ, 3},
    {"no_reading_replaced", SUBST_INVALID, "a" NO_READING "b", 16, "a" FFFD "b", 0, 0, 0},
    {"no_reading_ascii_trail_replaced", SUBST_INVALID, "a" NO_READING_ASCII_TRAIL "b", 16,
     "a" FFFD "}b", 0, 0, 0},
    {"lead_before_ascii_replaced", SUBST_INVALID, "\xA4\n", 16, FFFD "\n", 0, 0, 0},
    {"cut_off_lead", 0, "a\xA4", 16, "a", FAILED, EINVAL, 1},
    {"cut_off_lead_replaced_once", SUBST_INVALID, "a\xA4", 16, "a" FFFD, 0, 0, 0},
    {"nul_ends_the_string", 0, "a\0b"s, 16, "a", 0, 0, 2},
    {"nul_skipped", SKIP_NUL, "a\0b"s, 16, "ab", 0, 0, 0},
    {"no_room", 0, YI_BIG5, 2, "", FAILED, E2BIG, 2},
};

class big5_utf8_iconvstr : public testing::TestWithParam<string_case> {};

TEST_P(big5_utf8_iconvstr, converts_the_whole_string) {
    const string_case &c = GetParam();
    const call_outcome r = test_support::convert_string(c.input, c.room, c.flag);
    EXPECT_EQ(r.result, c.result);
    if (c.error != 0) {
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(c.input.size() - r.consumed, c.in_left);
    EXPECT_EQ(test_support::hex(r.output), test_support::hex(c.output));
}

INSTANTIATE_TEST_SUITE_P(cases, big5_utf8_iconvstr, testing::ValuesIn(string_cases),
                         test_support::case_name);

}  // namespace
