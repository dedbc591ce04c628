/*
 * Hex escapes in the input turned back into raw bytes: escapes within one
 * call, escapes split across calls and held in the state, refutations,
 * and what the flush call does with held characters.
 *
 * The tables of calls run through the linked module and through every
 * variant of every writer, each forced.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"
#include "support/writer_variants.h"

using namespace std::string_literals;
using test_support::call_outcome;
using test_support::ERRNO_BEFORE;
using test_support::FAILED;
using test_support::handle;
using test_support::writer_variant;

namespace {

#define E_ACUTE "\xC3\xA9"
#define YI "\xE4\xB8\x80"
#define YI_BIG5 "\xA4\x40"

constexpr int BOTH_FROM_HEX = ILLEGAL_FROM_HEX | NON_ID_FROM_HEX;

struct single_case {
    const char *name;
    int flags;
    std::string input;
    std::string output;
    size_t result;
    int error;
    size_t consumed;
    int restored; /* hex_restored afterwards */
    size_t room = 64;
};

const single_case single_cases[] = {
    {"escape", ILLEGAL_FROM_HEX, "IL--41", "A", 0, 0, 6, 1},
    {"lower_case_digits", ILLEGAL_FROM_HEX, "IL--c3", "\xC3", 0, 0, 6, 1},
    {"mixed_case_digits", ILLEGAL_FROM_HEX, "IL--aF", "\xAF", 0, 0, 6, 1},
    {"byte_ff", ILLEGAL_FROM_HEX, "IL--FF", "\xFF", 0, 0, 6, 1},
    {"byte_00", ILLEGAL_FROM_HEX, "IL--00", "\0"s, 0, 0, 6, 1},
    {"two_escapes", ILLEGAL_FROM_HEX, "IL--C3IL--41",
     "\xC3"
     "A",
     0, 0, 12, 1},
    {"escape_among_text", ILLEGAL_FROM_HEX, "a" YI "IL--41" E_ACUTE, "a" YI_BIG5 "A?", 2, 0, 12, 1},

    /* Each flag restores its own prefix only. */
    {"non_id_prefix_not_restored", ILLEGAL_FROM_HEX, "NI--41", "NI--41", 0, 0, 6, 0},
    {"non_id_prefix_restored", NON_ID_FROM_HEX, "NI--41", "A", 0, 0, 6, 1},
    {"illegal_prefix_not_restored", NON_ID_FROM_HEX, "IL--41", "IL--41", 0, 0, 6, 0},
    {"both_prefixes", BOTH_FROM_HEX, "NI--41IL--42", "AB", 0, 0, 12, 1},

    /* Refuted within one call: only the first character is given up. */
    {"bad_second_digit", ILLEGAL_FROM_HEX, "IL--4G", "IL--4G", 0, 0, 6, 0},
    {"short_prefix", ILLEGAL_FROM_HEX, "IL-41", "IL-41", 0, 0, 5, 0},
    {"restart_after_one_character", ILLEGAL_FROM_HEX, "IIL--41", "IA", 0, 0, 7, 1},
    {"restart_after_two_characters", ILLEGAL_FROM_HEX, "ILIL--41", "ILA", 0, 0, 8, 1},
    {"restart_non_id", NON_ID_FROM_HEX, "NINI--41", "NIA", 0, 0, 8, 1},
    {"non_identical_in_digit_place", ILLEGAL_FROM_HEX, "IL--" E_ACUTE, "IL--?", 2, 0, 6, 0},
    {"big5_character_in_prefix_place", ILLEGAL_FROM_HEX, "I" YI, "I" YI_BIG5, 0, 0, 4, 0},
    {"illegal_byte_in_prefix_place", ILLEGAL_FROM_HEX, "IL\xFF", "IL", FAILED, EILSEQ, 2, 0},
    {"illegal_byte_then_escaped", ILLEGAL_FROM_HEX | ILLEGAL_TO_HEX, "IL\xFF", "ILIL--FF", 0, 0, 3,
     0},

    /* A restored byte is raw output: never illegal, never counted. */
    {"restored_bytes_bypass_handling", BOTH_FROM_HEX | NON_ID_SKIP | ILLEGAL_SKIP,
     "IL--C3NI--A9IL--80", E_ACUTE "\x80", 0, 0, 18, 1},

    /* Output room. */
    {"one_byte_of_room", ILLEGAL_FROM_HEX, "IL--41", "A", 0, 0, 6, 1, 1},
    {"one_byte_of_room_and_more_input", ILLEGAL_FROM_HEX, "IL--41IL--42", "A", FAILED, E2BIG, 6, 1,
     1},
};

/* Failure messages name the case instead of dumping its bytes. */
void PrintTo(const single_case &c, std::ostream *os) {
    *os << c.name;
}

class HexSingleCall : public testing::TestWithParam<single_case> {};

/* What a call gave, and the escape state it left, against the row. */
void expect_single(const single_case &c, const call_outcome &r, const generic_iconv_state *st) {
    EXPECT_EQ(test_support::hex(r.output), test_support::hex(c.output));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(st->hex_restored, c.restored);
    EXPECT_EQ(st->hex_len, 0);
}

TEST_P(HexSingleCall, restores_or_converts) {
    const single_case &c = GetParam();
    handle h(c.flags);
    ASSERT_TRUE(h.is_open());
    expect_single(c, test_support::convert(h, c.input, c.room), h.state());
}

INSTANTIATE_TEST_SUITE_P(Escapes, HexSingleCall, testing::ValuesIn(single_cases),
                         test_support::case_name);

/* The escape state of a forced variant's handle against the cycle's. */
void expect_same_escape_state(const test_support::variant_and_cycle &both) {
    EXPECT_EQ(both.variant->hex_restored, both.cycle->hex_restored);
    ASSERT_EQ(both.variant->hex_len, both.cycle->hex_len);
    for (int i = 0; i < both.variant->hex_len; ++i)
        EXPECT_EQ(both.variant->hex_buf[i], both.cycle->hex_buf[i]) << "held character " << i;
}

bool rows_are_its_own(const writer_variant &p) {
    return std::string(p.w->name) == "big5";
}

/*
 * The tables through every variant of every writer, each forced: every
 * call must give what the writer's per-character cycle gives and leave
 * the same escape state, and through the variants of Big5's writer, whose
 * code set the rows are written for, what the row says. A variant's run
 * converter never runs while a restoring flag is set, but it writes
 * escapes itself and runs again once restoring is switched off.
 */
class HexSingleCallEveryVariant : public testing::TestWithParam<writer_variant> {};

TEST_P(HexSingleCallEveryVariant, agrees_with_the_cycle) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    for (const single_case &c : single_cases) {
        SCOPED_TRACE(c.name);
        const test_support::variant_and_cycle both(GetParam(), c.flags);
        ASSERT_TRUE(both.variant.is_open());
        const call_outcome r = both.convert(c.input, c.room);
        expect_same_escape_state(both);
        if (rows_are_its_own(GetParam()))
            expect_single(c, r, both.variant.state());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, HexSingleCallEveryVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

/* One call of a scenario and what it must do. */
struct step {
    enum kind_t { conversion, flush, flush_without_output, set_flags } kind;
    std::string input;
    size_t room;
    std::string output;
    size_t result;
    int error;
    size_t consumed;
    int held; /* hex_len afterwards */
};

step call(std::string in, size_t room, std::string out, size_t result, int error, size_t consumed,
          int held) {
    return {step::conversion, std::move(in), room, std::move(out), result, error, consumed, held};
}
step ok(std::string in, std::string out, int held) {
    const size_t n = in.size();
    return call(std::move(in), 64, std::move(out), 0, 0, n, held);
}
/* A flush that succeeds leaves errno as it was. */
step flush(size_t room, std::string out, size_t result, int error, int held) {
    return {step::flush, "", room, std::move(out), result, error, 0, held};
}
step flush_without_output(int held) {
    return {step::flush_without_output, "", 0, "", 0, ERRNO_BEFORE, 0, held};
}
step set_flags(int flags) {
    return {step::set_flags, "", static_cast<size_t>(flags), "", 0, 0, 0, -1};
}

struct scenario {
    const char *name;
    int flags;
    std::vector<step> steps;
};

const scenario scenarios[] = {
    {"escape_split_across_calls", ILLEGAL_FROM_HEX, {ok("xIL-", "x", 3), ok("-41y", "Ay", 0)}},
    {"one_character_per_call",
     ILLEGAL_FROM_HEX,
     {ok("I", "", 1), ok("L", "", 2), ok("-", "", 3), ok("-", "", 4), ok("4", "", 5),
      ok("1", "A", 0)}},
    {"prefix_chosen_by_held_first_character",
     BOTH_FROM_HEX,
     {ok("N", "", 1), ok("I--c3", "\xC3", 0)}},
    {"held_refuted_by_next_character", ILLEGAL_FROM_HEX, {ok("IL", "", 2), ok("Lz", "ILLz", 0)}},
    /* Held characters stand in front of the new input: a refuted escape
       costs only its first character, as in one call. */
    {"held_refuted_by_an_escape", ILLEGAL_FROM_HEX, {ok("IL", "", 2), ok("IL--41", "ILA", 0)}},
    {"escape_found_inside_held_characters", BOTH_FROM_HEX, {ok("NI", "", 2), ok("L--41", "NA", 0)}},
    {"escape_continues_after_held_characters",
     BOTH_FROM_HEX,
     {ok("NIL-", "N", 3), ok("-41", "A", 0)}},
    {"refuted_held_characters_held_again",
     ILLEGAL_FROM_HEX,
     {ok("IL-", "", 3), ok("I", "IL-", 1), ok("L--41", "A", 0)}},
    /* Each held character written is a unit of output of its own. */
    {"held_written_one_by_one_with_little_room",
     BOTH_FROM_HEX,
     {ok("IL--4", "", 5), call("Z", 3, "IL-", FAILED, E2BIG, 0, 2), ok("Z", "-4Z", 0)}},
    {"held_refuted_by_a_replacement",
     ILLEGAL_FROM_HEX,
     {ok("IL-", "", 3), call(E_ACUTE, 64, "IL-?", 2, 0, 2, 0)}},
    {"held_refuted_by_illegal_input",
     ILLEGAL_FROM_HEX,
     {ok("IL", "", 2), call("\x80", 64, "IL", FAILED, EILSEQ, 0, 0)}},
    {"held_written_then_refuting_character_without_room",
     ILLEGAL_FROM_HEX,
     {ok("IL-", "", 3), call("z", 3, "IL-", FAILED, E2BIG, 0, 0), ok("z", "z", 0)}},
    {"held_refuted_without_room",
     ILLEGAL_FROM_HEX,
     {ok("xIL-", "x", 3), call("z", 2, "IL", FAILED, E2BIG, 0, 1), call("z", 4, "-z", 0, 0, 1, 0)}},
    {"held_then_no_room_at_all",
     ILLEGAL_FROM_HEX,
     {ok("IL", "", 2), call("--41", 0, "", FAILED, E2BIG, 0, 2), ok("--41", "A", 0)}},
    {"held_then_empty_input",
     ILLEGAL_FROM_HEX,
     {ok("IL-", "", 3), ok("", "", 3), ok("-42", "B", 0)}},

    /* Flush. */
    {"flush_writes_held_as_text",
     ILLEGAL_FROM_HEX,
     {ok("IL--4", "", 5), flush(64, "IL--4", 0, ERRNO_BEFORE, 0), ok("1", "1", 0)}},
    {"flush_without_room_keeps_held",
     ILLEGAL_FROM_HEX,
     {ok("IL--4", "", 5), flush(4, "", FAILED, E2BIG, 5), flush(0, "", FAILED, E2BIG, 5),
      flush(5, "IL--4", 0, ERRNO_BEFORE, 0), flush(5, "", 0, ERRNO_BEFORE, 0)}},
    {"flush_without_output_keeps_held",
     ILLEGAL_FROM_HEX,
     {ok("IL--4", "", 5), flush_without_output(5), ok("1", "A", 0)}},
    {"flush_with_nothing_held",
     ILLEGAL_FROM_HEX,
     {ok("IL--41", "A", 0), flush(8, "", 0, ERRNO_BEFORE, 0)}},
    /* With restoring switched off, held characters are text: the next call
       writes them in their place, before its own input. */
    {"held_while_restoring_switched_off",
     ILLEGAL_FROM_HEX,
     {ok("IL", "", 2), set_flags(0), ok("z", "ILz", 0), flush(8, "", 0, ERRNO_BEFORE, 0)}},
    /* Escaping switched on instead: the held characters, then the text
       with its escapes (U+00FF has no code in any of the writers). */
    {"held_then_escaping_instead",
     ILLEGAL_FROM_HEX,
     {ok("IL-", "", 3), set_flags(NON_ID_TO_HEX),
      call("z\xC3\xBF" YI, 64, "IL-zNI--C3NI--BF" YI_BIG5, 2, 0, 6, 0),
      flush(8, "", 0, ERRNO_BEFORE, 0)}},
};

void PrintTo(const scenario &s, std::ostream *os) {
    *os << s.name;
}

class HexAcrossCalls : public testing::TestWithParam<scenario> {};

/* What a conversion or flush call of a step gave against the step. */
void expect_step(const step &st, const call_outcome &r) {
    EXPECT_EQ(test_support::hex(r.output), test_support::hex(st.output));
    EXPECT_EQ(r.result, st.result);
    EXPECT_EQ(r.error, st.error);
    EXPECT_EQ(r.consumed, st.consumed);
}

TEST_P(HexAcrossCalls, each_call_does_its_part) {
    const scenario &s = GetParam();
    handle h(s.flags);
    ASSERT_TRUE(h.is_open());
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const step &st = s.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        if (st.kind == step::set_flags) {
            int flags = static_cast<int>(st.room);
            ASSERT_EQ(_icv_iconvctl(h.cd(), CTL_SET_BEHAVIOR, &flags), 0);
            continue;
        }
        if (st.kind == step::flush_without_output) {
            errno = ERRNO_BEFORE;
            EXPECT_EQ(test_support::flush_without_output(h), 0u);
            EXPECT_EQ(errno, ERRNO_BEFORE);
        } else {
            expect_step(st, st.kind == step::flush ? test_support::flush(h, st.room)
                                                   : test_support::convert(h, st.input, st.room));
        }
        EXPECT_EQ(h.state()->hex_len, st.held);
    }
}

INSTANTIATE_TEST_SUITE_P(Held, HexAcrossCalls, testing::ValuesIn(scenarios),
                         test_support::case_name);

class HexAcrossCallsEveryVariant : public testing::TestWithParam<writer_variant> {};

TEST_P(HexAcrossCallsEveryVariant, each_call_agrees_with_the_cycle) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const bool own = rows_are_its_own(GetParam());
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        const test_support::variant_and_cycle both(GetParam(), s.flags);
        ASSERT_TRUE(both.variant.is_open());
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const step &st = s.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            if (st.kind == step::set_flags) {
                int flags = static_cast<int>(st.room);
                ASSERT_EQ(both.control(CTL_SET_BEHAVIOR, flags), 0);
                continue;
            }
            if (st.kind == step::flush_without_output) {
                int error = 0;
                const size_t result = both.flush_without_output(error);
                if (own) {
                    EXPECT_EQ(result, 0u);
                    EXPECT_EQ(error, ERRNO_BEFORE);
                }
            } else {
                const call_outcome r =
                    st.kind == step::flush ? both.flush(st.room) : both.convert(st.input, st.room);
                if (own)
                    expect_step(st, r);
            }
            expect_same_escape_state(both);
            if (own) {
                EXPECT_EQ(both.variant->hex_len, st.held);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, HexAcrossCallsEveryVariant,
                         testing::ValuesIn(test_support::every_writer_variant()),
                         test_support::writer_variant_name);

TEST(HexFlush, null_input_pointer_flushes_like_a_null_inbuf) {
    handle h(ILLEGAL_FROM_HEX);
    ASSERT_TRUE(h.is_open());
    ASSERT_EQ(test_support::convert(h, "IL-", 8).consumed, 3u);
    char *in = nullptr;
    size_t in_left = 0;
    char out[3];
    char *outp = out;
    size_t out_left = sizeof out;
    EXPECT_EQ(_icv_iconv(h.cd(), &in, &in_left, &outp, &out_left), 0u);
    EXPECT_EQ(std::string(out, sizeof out - out_left), "IL-");
    EXPECT_EQ(h.state()->hex_len, 0);
}

TEST(HexFlush, restored_mark_survives_the_flush) {
    handle h(ILLEGAL_FROM_HEX);
    ASSERT_TRUE(h.is_open());
    ASSERT_EQ(test_support::convert(h, "IL--41", 8).output, "A");
    ASSERT_EQ(test_support::flush(h, 8).result, 0u);
    EXPECT_EQ(h.state()->hex_restored, 1);
    EXPECT_EQ(test_support::convert(h, "abc", 8).output, "abc");
    EXPECT_EQ(h.state()->hex_restored, 1);
}

/* What a stream of calls gave: the output of every call and the flush,
   the counts of the calls that succeeded, and where and why it stopped. */
struct streamed {
    std::string output;
    size_t non_id = 0;
    int error = 0;
    size_t stop = 0;
};

/*
 * Feeds `text` cut at the increasing positions `cuts`, every call with
 * `room` bytes of output; a call that runs out of room is repeated, a
 * character cut off by a piece goes with the next piece, and illegal
 * input stops the stream. Ends with the flush call, with as little room.
 */
streamed stream_in_pieces(int flags, const std::string &text, std::vector<size_t> cuts,
                          size_t room) {
    streamed s;
    handle h(flags);
    EXPECT_TRUE(h.is_open());
    test_support::feeding f{text.size(), room};
    f.cuts = std::move(cuts);
    f.flush_room = room;
    f.each_call = [&](const call_outcome &r) {
        if (r.result != FAILED)
            s.non_id += r.result;
    };
    const call_outcome all = test_support::feed_in_pieces(h, text, f);
    s.output = all.output;
    s.error = all.error;
    s.stop = all.consumed;
    EXPECT_EQ(h.state()->hex_len, 0);
    return s;
}

streamed in_one_call(int flags, const std::string &text) {
    return stream_in_pieces(flags, text, {}, text.size() * 6 + 16);
}

/* An escape right after a refuted character, whatever the cut and the room. */
TEST(HexCutAnywhere, escape_after_a_refuted_character_at_every_cut_and_room) {
    const std::string text = "IIL--80\n";
    ASSERT_EQ(test_support::hex(in_one_call(ILLEGAL_FROM_HEX, text).output), "49 80 0A");
    std::vector<size_t> every_position;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        every_position.push_back(cut);
        for (size_t room = 1; room <= text.size() + 1; ++room) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", room " + std::to_string(room));
            const streamed s = stream_in_pieces(ILLEGAL_FROM_HEX, text, {cut}, room);
            EXPECT_EQ(test_support::hex(s.output), "49 80 0A");
            EXPECT_EQ(s.error, 0);
        }
    }
    for (size_t room = 1; room <= text.size() + 1; ++room) {
        SCOPED_TRACE("one byte per call, room " + std::to_string(room));
        EXPECT_EQ(test_support::hex(
                      stream_in_pieces(ILLEGAL_FROM_HEX, text, every_position, room).output),
                  "49 80 0A");
    }
}

/*
 * Texts where escapes, refuted escapes and their fragments meet: every
 * way of cutting them in two or three pieces, and into single bytes,
 * gives what one call gives, for each flag that restores and both.
 */
TEST(HexCutAnywhere, every_cut_gives_the_one_call_output) {
    const std::string texts[] = {
        "IIL--80\n",
        "ILIL--41",
        "NINI--41",
        "NIL--41",
        "INI--41x",
        "IL-IL--41",
        "IL--IL--41",
        "IL--4IL--42",
        "IL--4Z",
        "NI-IL--4a",
        "IL--4G",
        "IIIL--41",
        "IL--41IL",
        "xIL-" E_ACUTE "IL--41",
        "IL" YI "IL--41",
        "NNI--c3IL",
        "ILNI--41",
        "IL--4",
        "IL-\x80IL--41",
        "NI--\xC3",
        "IL--" YI "NI--" E_ACUTE,
    };
    const int flag_words[] = {ILLEGAL_FROM_HEX, NON_ID_FROM_HEX, BOTH_FROM_HEX,
                              BOTH_FROM_HEX | ILLEGAL_TO_HEX | NON_ID_TO_HEX};
    for (const std::string &text : texts) {
        for (const int flags : flag_words) {
            SCOPED_TRACE("text " + test_support::hex(text) + ", flags " + std::to_string(flags));
            const streamed whole = in_one_call(flags, text);
            std::vector<std::vector<size_t>> cuttings;
            std::vector<size_t> every_position;
            for (size_t a = 0; a <= text.size(); ++a) {
                every_position.push_back(a);
                for (size_t b = a; b <= text.size(); ++b)
                    cuttings.push_back({a, b});
            }
            cuttings.push_back(every_position);
            for (const std::vector<size_t> &cuts : cuttings) {
                const streamed s = stream_in_pieces(flags, text, cuts, text.size() * 6 + 16);
                const std::string where = "cut at " + std::to_string(cuts[0]) + " and " +
                                          std::to_string(cuts[1]) +
                                          (cuts.size() > 2 ? " and everywhere" : "");
                EXPECT_EQ(test_support::hex(s.output), test_support::hex(whole.output)) << where;
                EXPECT_EQ(s.error, whole.error) << where;
                EXPECT_EQ(s.stop, whole.stop) << where;
                EXPECT_EQ(s.non_id, whole.non_id) << where;
            }
        }
    }
}

}  // namespace
