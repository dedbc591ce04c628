// Composition on input and decomposition on output, driven through
// UTF-8 to Big5 states (and UTF-8 to UTF-8 where the descriptors must be
// the same) with small tables installed after open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "support/test_support.h"
#include "generic_iconv/engine_internal.h"

namespace {

using namespace std::string_literals;
using test_support::call_outcome;
using test_support::convert;
using test_support::flush;
using test_support::handle;

using bytes = std::string;
const size_t FAIL = test_support::FAILED;

// Source characters K, L, M, N; result characters R and S, which Big5
// has (A4 40 and A4 42), and E, which it lacks.
constexpr unsigned K = 'k', L = 'l', M = 'm', N = 'n';
constexpr unsigned R = 0x4E00, S = 0x4E01, E = 0x00E9;
const bytes R_BIG5 = "\xA4\x40", S_BIG5 = "\xA4\x42";

// The value-initialised record starts with seq_len 0, which serves as both the index and the
// count, so an empty list gives an empty sequence. The list may have four characters at most, the
// room in seq.
compose_record rec(std::initializer_list<unsigned> seq, unsigned result) {
    compose_record r{};
    for (unsigned c : seq)
        r.seq[r.seq_len++] = c;
    r.result = result;
    return r;
}

// A record claiming more words than it has; the engine must never honour it.
compose_record overlong(std::initializer_list<unsigned> seq, unsigned result) {
    compose_record r = rec(seq, result);
    // Only the count is wrong; the characters are those of a valid record. A match on them would
    // show that the engine trusted the count.
    r.seq_len = 5;
    return r;
}

using table = std::vector<compose_record>;

// An open state with a composition table installed, as an open routine
// that wants one would install it.
class composing : public handle {
  public:
    // In direction 0 the table composes on input, in 1 it decomposes on output, and 2 stands for
    // neither. The state gets a bare pointer into table_, so the records live as long as this
    // object, and an empty table is installed as none at all.
    composing(table t, int dir, int flags = 0, const encoding_desc *to = &big5_desc)
        : handle(&utf8_desc, to, flags), table_(std::move(t)) {
        state()->compose_table = table_.empty() ? nullptr : table_.data();
        state()->compose_table_len = static_cast<unsigned>(table_.size());
        state()->compose_dir = dir;
    }
    // The number of characters read but not yet written, because they may be the beginning of a
    // sequence.
    int held() const { return state()->compose_len; }

  private:
    table table_;
};

call_outcome flush_with_no_output(const handle &h) {
    // Cleared first, so that an error code found after the call was set by it. The result is
    // stored before errno is read.
    errno = 0;
    size_t r = test_support::flush_without_output(h);
    return {r, errno, "", 0, 0};
}

// What a call is expected to do.
struct expectation {
    // The call's return value: FAIL, or the count of source bytes whose character had no code in
    // the target.
    size_t result;
    int err;
    // Source bytes taken by this call. Held characters count as taken in the call that read them,
    // not in the one that writes them.
    size_t consumed;
    bytes out;
};

void expect_call(const call_outcome &r, size_t result, int err, size_t consumed, const bytes &out) {
    EXPECT_EQ(r.result, result);
    EXPECT_EQ(r.error, err);
    EXPECT_EQ(r.consumed, consumed);
    EXPECT_EQ(r.output, out);
}

// ---------------------------------------------------------------- reading

TEST(Composition, WithinOneCall) {
    // Two sequences with the same beginning: after K the reader has to look at the next character
    // before it knows which record applies, if either does.
    const table two_after_k = {rec({K, L}, R), rec({K, M}, S)};
    struct compose_case {
        const char *name;
        table t;
        bytes in;
        bytes out;
        size_t result;
    };
    // The order of the records decides. With KLM before KL, the input kl waits for M, and when N
    // comes all three go out as they were; KL is not tried again. With KL first, kl composes at
    // once and m follows. Where the result has no Big5 code, the return value counts the source
    // bytes: 1 for k and 3 for U+4E03 make 4.
    const compose_case cases[] = {
        {"first record fits", two_after_k, "kl", R_BIG5, 0},
        {"search passes the first record", two_after_k, "km", S_BIG5, 0},
        {"refuted sequence", two_after_k, "kn", "kn", 0},
        {"refuted, then composed", two_after_k, "kkl", "k" + R_BIG5, 0},
        {"composed twice", two_after_k, "klkm", R_BIG5 + S_BIG5, 0},
        {"surrounded by text", two_after_k, "aklb", "a" + R_BIG5 + "b", 0},
        {"order decides between equal sequences",
         {rec({K, L}, R), rec({K, L}, S)},
         "kl",
         R_BIG5,
         0},
        {"a longer record first shadows a shorter one",
         {rec({K, L, M}, R), rec({K, L}, S)},
         "kln",
         "kln",
         0},
        {"a shorter record first wins",
         {rec({K, L}, S), rec({K, L, M}, R)},
         "klm",
         S_BIG5 + "m",
         0},
        {"four characters", {rec({K, L, M, N}, R)}, "klmn", R_BIG5, 0},
        {"fourth character refutes", {rec({K, L, M, N}, R)}, "klmkn", "klmkn", 0},
        {"multi-byte parts", {rec({0x4E03, 0x4E03}, R)}, "\xE4\xB8\x83\xE4\xB8\x83", R_BIG5, 0},
        {"result without Big5 code counts both parts",
         {rec({K, 0x4E03}, E)},
         "k\xE4\xB8\x83"
         "a",
         "?a",
         4},
        {"empty record never composes", {rec({}, R), rec({K, L}, S)}, "kl", S_BIG5, 0},
        {"over-long record never matches", {overlong({K, L, M, N}, R)}, "klmnk", "klmnk", 0},
        {"over-long record is skipped, not fatal",
         {overlong({K, L, M, N}, R), rec({K, L}, S)},
         "klmn",
         S_BIG5 + "mn",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so that nothing held can pass from one to the next.
        composing st(c.t, 0);
        const call_outcome r = convert(st, c.in, 64);
        expect_call(r, c.result, 0, c.in.size(), c.out);
        // No case ends in the middle of a sequence, so nothing may be left waiting.
        EXPECT_EQ(st.held(), 0);
    }
}

// Calls the reader directly, below the conversion loop. It returns the bytes of the whole
// sequence, or those of the first character alone when the sequence is refuted, so that the rest
// is read again and may begin another one.
TEST(Composition, ReaderReportsWholeSequenceOrFirstCharacter) {
    composing st({rec({K, L}, R), rec({K, M}, S)}, 0);
    // Receives characters held from earlier calls when a sequence is refuted. Nothing was held
    // here, so it must stay empty.
    compose_refuted refuted;
    unsigned inc = GENERIC_NO_CHAR;

    const bytes km = "km";
    EXPECT_EQ(
        generic_read_compose_char(st.state(), reinterpret_cast<const unsigned char *>(km.data()),
                                  km.size(), &inc, &refuted),
        2);
    EXPECT_EQ(inc, S);

    const bytes kn = "kn";
    inc = GENERIC_NO_CHAR;
    EXPECT_EQ(
        generic_read_compose_char(st.state(), reinterpret_cast<const unsigned char *>(kn.data()),
                                  kn.size(), &inc, &refuted),
        1);
    // Only k is reported: one byte, with n left in the input. A refuted sequence is no error, so
    // _errno stays 0.
    EXPECT_EQ(inc, K);
    EXPECT_EQ(st.held(), 0);
    EXPECT_EQ(refuted.len, 0);
    EXPECT_EQ(st->_errno, 0);
}

// A record matches when it begins with the characters in the buffer, even if it is longer; the
// caller has to compare the lengths to tell a complete sequence from a beginning.
TEST(Composition, MatchIsFirstFitOfAtLeastTheBufferLength) {
    const table t = {rec({K, L, M}, R), rec({K, L}, S), overlong({K, L, M, N}, E)};
    const unsigned kl[] = {K, L}, klm[] = {K, L, M}, klmn[] = {K, L, M, N}, ln[] = {L, N};
    // K and L are a complete sequence in the second record, but the first one begins with them as
    // well and comes earlier.
    EXPECT_EQ(compose_match(kl, 2, t.data(), t.size()), &t[0]);
    EXPECT_EQ(compose_match(klm, 3, t.data(), t.size()), &t[0]);
    // Only the over-long record has these four characters, and it is passed over.
    EXPECT_EQ(compose_match(klmn, 4, t.data(), t.size()), nullptr);
    // Characters are compared from the start of a record: L is in the middle of the first one,
    // which does not count.
    EXPECT_EQ(compose_match(ln, 2, t.data(), t.size()), nullptr);
}

// An illegal byte refutes the sequence as any other character would. The k before it is written
// and counted as consumed, and only then does the policy for illegal input apply.
TEST(Composition, IllegalByteAfterPartialSequence) {
    struct illegal_case {
        const char *name;
        int flags;
        bytes in;
        expectation expected;
    };
    // Without a policy the call stops after k, with 1 byte consumed, so the caller finds the
    // illegal byte at the front of what is left. With a policy all 3 bytes are consumed.
    const illegal_case cases[] = {
        {"no policy", 0, "k\xFF", {FAIL, EILSEQ, 1, "k"}},
        {"escaped",
         ILLEGAL_TO_HEX,
         "k\xFF"
         "l",
         {0, 0, 3, "kIL--FFl"}},
        {"skipped",
         ILLEGAL_SKIP,
         "k\xFF"
         "l",
         {0, 0, 3, "kl"}},
        {"two-byte illegal sequence",
         0,
         "k\xC3"
         "l",
         {FAIL, EILSEQ, 1, "k"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        composing st({rec({K, L}, R)}, 0, c.flags);
        const call_outcome r = convert(st, c.in, 64);
        expect_call(r, c.expected.result, c.expected.err, c.expected.consumed, c.expected.out);
        EXPECT_EQ(st.held(), 0);
    }
}

// The input ends inside the character after a possible beginning: the
// beginning is held, so the character, completed by the next call, can
// still finish the sequence, as it would in one call.
TEST(Composition, InputCutInsideTheNextCharacterHoldsTheSequence) {
    constexpr unsigned ZHONG = 0x4E2D;  // U+4E2D, E4 B8 AD, Big5 A4 A4
    composing refuted({rec({K, L}, R)}, 0);
    // One byte consumed and nothing written: k is held, and the two bytes of the unfinished
    // character stay with the caller, who must pass them again together with the third.
    expect_call(convert(refuted, "k\xE4\xB8", 64), FAIL, EINVAL, 1, "");
    EXPECT_EQ(refuted.held(), 1);
    // The completed character is not L, so k comes out first and the new character after it.
    expect_call(convert(refuted, "\xE4\xB8\xAD", 64), 0, 0, 3, "k\xA4\xA4");
    EXPECT_EQ(refuted.held(), 0);

    composing completed({rec({K, ZHONG}, R)}, 0);
    expect_call(convert(completed, "k\xE4\xB8", 64), FAIL, EINVAL, 1, "");
    expect_call(convert(completed, "\xE4\xB8\xAD", 64), 0, 0, 3, R_BIG5);
    composing one_call({rec({K, ZHONG}, R)}, 0);
    // The same input in one piece gives the same output, so a cut between calls does not show in
    // the result.
    expect_call(convert(one_call, "k\xE4\xB8\xAD", 64), 0, 0, 4, R_BIG5);
}

// A completed sequence whose output does not fit stays held with the
// character that completed it unconsumed.
TEST(Composition, CompletedSequenceWithoutRoomKeepsWhatWasHeld) {
    composing st({rec({K, L}, R)}, 0);
    expect_call(convert(st, "k", 64), 0, 0, 1, "");
    // R takes two bytes in Big5. With room for one, l is not consumed and k is still held, so the
    // same call can be repeated with more room. Dropping k here would lose it, since the caller
    // has already passed it.
    expect_call(convert(st, "l", 1), FAIL, E2BIG, 0, "");
    EXPECT_EQ(st.held(), 1);
    expect_call(convert(st, "l", 2), 0, 0, 1, R_BIG5);
    EXPECT_EQ(st.held(), 0);
}

// ------------------------------------------------------- across the calls

TEST(Composition, PendingSequenceCompletedByNextCall) {
    // Each call adds one character to the sequence. The calls report success and their input as
    // consumed although nothing is written, so a caller must flush at the end to get what may
    // still be held.
    composing st({rec({K, L, M, N}, R)}, 0);
    expect_call(convert(st, "ak", 64), 0, 0, 2, "a");
    EXPECT_EQ(st.held(), 1);
    expect_call(convert(st, "l", 64), 0, 0, 1, "");
    expect_call(convert(st, "m", 64), 0, 0, 1, "");
    EXPECT_EQ(st.held(), 3);
    // The fourth character completes the record, and b shows that reading goes on normally after
    // it.
    expect_call(convert(st, "nb", 64), 0, 0, 2, R_BIG5 + "b");
    EXPECT_EQ(st.held(), 0);
    // Nothing is left to flush, and errno keeps the value the helper put there before the call.
    expect_call(flush(st, 8), 0, test_support::ERRNO_BEFORE, 0, "");
}

TEST(Composition, HeldCharactersFlushed) {
    composing st({rec({K, L, M}, R)}, 0);
    expect_call(convert(st, "kl", 64), 0, 0, 2, "");
    // The rest of the test is about these two characters, so it stops here if they are not held.
    ASSERT_EQ(st.held(), 2);

    // Without an output buffer they wait for the next call.
    expect_call(flush_with_no_output(st), 0, 0, 0, "");
    EXPECT_EQ(st.held(), 2);

    // Without room they stay held; with room they come out once.
    expect_call(flush(st, 1), FAIL, E2BIG, 0, "");
    // One byte would have been enough for the k, yet neither is written: the held characters go
    // out together or not at all.
    EXPECT_EQ(st.held(), 2);
    expect_call(flush(st, 8), 0, test_support::ERRNO_BEFORE, 0, "kl");
    EXPECT_EQ(st.held(), 0);
    // A second flush finds nothing, so they were not written twice.
    expect_call(flush(st, 8), 0, test_support::ERRNO_BEFORE, 0, "");
}

// A flush without an output buffer does not end the sequence: k is still held afterwards and
// composes with the l of the next call.
TEST(Composition, FlushWithoutOutputKeepsSequenceOpen) {
    composing st({rec({K, L}, R)}, 0);
    expect_call(convert(st, "k", 64), 0, 0, 1, "");
    expect_call(flush_with_no_output(st), 0, 0, 0, "");
    expect_call(convert(st, "l", 64), 0, 0, 1, R_BIG5);
}

TEST(Composition, RefutedHeldCharactersWrittenFirst) {
    struct refute_case {
        const char *name;
        table t;
        bytes first;
        bytes next;
        expectation expected;
    };
    const table kl = {rec({K, L}, R)};
    const table klm = {rec({K, L, M}, R)};
    // The held characters always come before what the new call brings. In the case with the
    // illegal byte the call fails with 0 consumed but still writes k, as k was consumed earlier. A
    // character that is cut off decides nothing yet, so there k remains held and nothing is
    // written.
    const refute_case cases[] = {
        {"one held, refuted", kl, "k", "na", {0, 0, 2, "kna"}},
        {"two held, refuted", klm, "kl", "n", {0, 0, 1, "kln"}},
        {"held, then a fresh sequence", kl, "k", "kl", {0, 0, 2, "k" + R_BIG5}},
        {"held multi-byte character",
         {rec({0x4E03, L}, R)},
         "\xE4\xB8\x83",
         "m",
         {0, 0, 1, "\xA4\x43m"}},
        {"illegal byte, no policy", kl, "k", "\xFF", {FAIL, EILSEQ, 0, "k"}},
        {"held kept when the next one is cut off", kl, "k", "\xE4\xB8", {FAIL, EINVAL, 0, ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        composing st(c.t, 0);
        // The whole first part must be held, with no output; otherwise the second call would not
        // test what it is meant to.
        expect_call(convert(st, c.first, 64), 0, 0, c.first.size(), "");
        const call_outcome r = convert(st, c.next, 64);
        expect_call(r, c.expected.result, c.expected.err, c.expected.consumed, c.expected.out);
    }
}

TEST(Composition, HeldCharactersBeforeIllegalInputPolicy) {
    struct policy_case {
        int flags;
        bytes out;
    };
    // The three policies make an escape, nothing or a question mark of the illegal byte. In each
    // case the held k stands before it, and the return value is 0.
    const policy_case cases[] = {
        {ILLEGAL_TO_HEX, "kIL--FFa"}, {ILLEGAL_SKIP, "ka"}, {SUBST_INVALID, "k?a"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        composing st({rec({K, L}, R)}, 0, c.flags);
        convert(st, "k", 64);
        expect_call(convert(st,
                            "\xFF"
                            "a",
                            64),
                    0, 0, 2, c.out);
        EXPECT_EQ(st.held(), 0);
    }
}

TEST(Composition, RefutedHeldCharactersWithoutRoomStayHeld) {
    // The held character is two Big5 bytes: one byte of room is not enough.
    composing st({rec({0x4E03, L}, R)}, 0);
    convert(st, "\xE4\xB8\x83", 64);
    expect_call(convert(st, "m", 1), FAIL, E2BIG, 0, "");
    EXPECT_EQ(st.held(), 1);
    // The character itself is checked, not just the count, because the next call has to write it
    // from this buffer.
    EXPECT_EQ(st->compose_buf[0], 0x4E03u);
    // Room for the held character but not for the one that refuted it.
    expect_call(convert(st, "\xE4\xB8\x80", 3), FAIL, E2BIG, 0, "\xA4\x43");
    // U+4E03 took two of the three bytes and is no longer held, while the new character needs two
    // and finds one. What was held is given up as soon as it is written, or the retry would write
    // it again.
    EXPECT_EQ(st.held(), 0);
    // The caller repeats the unconsumed character and gets its code alone.
    expect_call(convert(st, "\xE4\xB8\x80", 3), 0, 0, 3, "\xA4\x40");
}

// From UTF-8 to UTF-8 a held character must still be written as it was read. The final e may begin
// another sequence, so it is consumed and held until x refutes it.
TEST(Composition, SameDescriptorsPassHeldCharactersUnchanged) {
    // e + combining acute accent composes to U+00E9.
    composing st({rec({'e', 0x301}, E)}, 0, 0, &utf8_desc);
    expect_call(convert(st,
                        "e\xCC\x81"
                        "e",
                        64),
                0, 0, 4, "\xC3\xA9");
    EXPECT_EQ(st.held(), 1);
    expect_call(convert(st, "x", 64), 0, 0, 1, "ex");
    EXPECT_EQ(st.held(), 0);
}

TEST(Composition, WideSourceComposes) {
    composing st({rec({K, L}, R)}, 0);
    // The input is now taken as four-byte units instead of UTF-8, so three characters are 12 bytes
    // consumed. Composition works on the characters and does not depend on how they were read.
    st->from_wchar = 1;
    const unsigned units[] = {K, L, 'z'};
    const bytes in(reinterpret_cast<const char *>(units), sizeof units);
    expect_call(convert(st, in, 64), 0, 0, sizeof units, R_BIG5 + "z");
}

// The longest read length a composed character can have: four six-byte
// characters. Escaped, every byte takes six incs: 144, the whole staging
// buffer.
TEST(Composition, EscapeOfLongestComposedCharacterFits) {
    // The largest value of the old six-byte form of UTF-8, and the smallest that needs six bytes.
    // The result of the record has no Big5 code, so it is escaped.
    const unsigned top = 0x7FFFFFFF, low = 0x4000000;
    const bytes top_utf8 = "\xFD\xBF\xBF\xBF\xBF\xBF", low_utf8 = "\xFC\x84\x80\x80\x80\x80";
    composing st({rec({top, low, top, low}, 0x7FFFFFFE)}, 0, NON_ID_TO_HEX);
    const bytes in = top_utf8 + low_utf8 + top_utf8 + low_utf8;

    bytes escape;
    for (unsigned char b : in) {
        // The escape spells out the source bytes, not the composed result: the byte 0xFD becomes
        // NI--FD.
        escape += "NI--"s + test_support::HEX_DIGITS[b >> 4] + test_support::HEX_DIGITS[b & 0xF];
    }
    ASSERT_EQ(escape.size(), 144u);
    // The return value counts the 24 source bytes, not the 144 bytes written for them.
    expect_call(convert(st, in, 144), 24, 0, 24, escape);

    // One byte short: nothing of it is written.
    expect_call(convert(st, in, 143), FAIL, E2BIG, 0, "");
}

TEST(Composition, HeldCharacterWithoutBig5CodeIsReplaced) {
    // A sequence may begin with a character the target lacks: held and then
    // given up, it gets the target's replacement like any such character.
    const table t = {rec({E, L}, R)};
    {
        composing st(t, 0);
        expect_call(convert(st, "\xC3\xA9", 64), 0, 0, 2, "");
        // One question mark for the character, although it was two bytes in the source.
        expect_call(flush(st, 8), 0, test_support::ERRNO_BEFORE, 0, "?");
    }
    {
        composing st(t, 0);
        convert(st, "\xC3\xA9", 64);
        EXPECT_EQ(convert(st, "n", 64).output, "?n");
        EXPECT_EQ(st.held(), 0);
    }
    {
        composing st(t, 0);
        convert(st, "\xC3\xA9", 64);
        // When the sequence is completed, the character itself is never converted to Big5, so it
        // does not matter that it has no code.
        EXPECT_EQ(convert(st, "l", 64).output, R_BIG5);
    }
}

TEST(Composition, HeldCharactersComeBeforeRestoredEscape) {
    composing st({rec({K, L}, R)}, 0, ILLEGAL_FROM_HEX);
    // In one call the escape after a refuted character is restored.
    EXPECT_EQ(convert(st, "kIL--41", 64).output, "kA");
    // Split after the held character, the same.
    expect_call(convert(st, "k", 64), 0, 0, 1, "");
    expect_call(convert(st, "IL--41", 64), 0, 0, 6, "kA");
    EXPECT_EQ(st.held(), 0);
    // A held character still composes with what follows.
    convert(st, "k", 64);
    expect_call(convert(st, "l", 64), 0, 0, 1, R_BIG5);
    // Held composition, then a held escape prefix: the text keeps its order.
    convert(st, "k", 64);
    expect_call(convert(st, "IL", 64), 0, 0, 2, "k");
    // x shows that it was no escape, so the two letters come out as plain text.
    expect_call(convert(st, "x", 64), 0, 0, 1, "ILx");
}

// In string mode no further input will come, so the character cut off at the end is consumed and
// replaced rather than reported as EINVAL. The held k has to be written before the replacement.
TEST(Composition, HeldCharactersBeforeAbsorbedCutOffInStringMode) {
    composing st({rec({K, L}, R)}, 0, SUBST_INVALID);
    st->via_iconvstr = 1;
    convert(st, "k", 64);
    expect_call(convert(st, "\xE4\xB8", 64), 0, 0, 2, "k?");
    EXPECT_EQ(st.held(), 0);
}

// --------------------------------------------------------------- writing

// A direct converter that turns 'Z' into the placeholder 0xFFFF0001, 'Y'
// into 0xFFFF0002, and everything else the way Big5 does.
int placeholder_conv(unsigned *out, unsigned inc) {
    if (inc == 'Z')
        *out = 0xFFFF0001;
    else if (inc == 'Y')
        *out = 0xFFFF0002;
    else
        return ucs4_to_big5_inc(out, &inc, 4) > 0 ? 1 : 0;
    return 1;
}

// Hands a staged string straight to the output routine, which replaces each placeholder by the
// sequence of its record. The parts are written as target codes, without conversion: 0xA440 goes
// out as the bytes A4 40.
TEST(Decomposition, StagedPlaceholders) {
    constexpr unsigned P = 'p', Q = 'q';
    // The placeholder 0xFFFF0001 has two records, of which the first one counts, so it gives pq
    // and not p. For 0xFFFF0005 the first record is over-long and the search goes on to the
    // second, which gives q.
    const table t = {rec({P, Q}, 0xFFFF0001), rec({0xA440, 0xA442, 'x'}, 0xFFFF0003),
                     rec({}, 0xFFFF0004),     overlong({P, P, P, P}, 0xFFFF0005),
                     rec({Q}, 0xFFFF0005),    rec({P}, 0xFFFF0001)};
    struct staged_case {
        const char *name;
        std::vector<unsigned> staged;
        // The staged string is written whole or not at all. An a followed by 0xFFFF0003 needs 1 +
        // 2 + 2 + 1 = 6 bytes; with 5 not even the a is written.
        size_t room;
        bytes out;
        int err;
    };
    const staged_case cases[] = {
        {"placeholder split", {0xFFFF0001}, 8, "pq", 0},
        {"first record in order", {'a', 0xFFFF0001, 'b'}, 8, "apqb", 0},
        {"two-byte parts", {0xFFFF0003}, 8, "\xA4\x40\xA4\x42x", 0},
        {"no record: nothing written", {'a', 0xFFFF0002, 'b'}, 8, "ab", 0},
        {"empty record: nothing written", {0xFFFF0004, 'a'}, 8, "a", 0},
        {"over-long record skipped", {0xFFFF0005}, 8, "q", 0},
        {"below the placeholders", {0xFFFEFFFF}, 8, "\xFF\xFE\xFF\xFF", 0},
        {"room for one part only", {0xFFFF0001}, 1, "", E2BIG},
        {"room short by the last part", {'a', 0xFFFF0003}, 5, "", E2BIG},
        {"room exactly", {'a', 0xFFFF0003}, 6, "a\xA4\x40\xA4\x42x", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Direction 1, so that the records are used for output.
        composing st(t, 1);
        bytes buf(c.room, '\0');
        char *op = buf.data();
        size_t ol = c.room;
        // The length is given in bytes, hence four times the number of staged values.
        generic_output_str(st.state(), c.staged.data(), c.staged.size() * 4, &op, &ol);
        EXPECT_EQ(st->_errno, c.err);
        // The room left and the output pointer must move by the same amount, and by nothing at all
        // on E2BIG.
        EXPECT_EQ(c.room - ol, c.out.size());
        EXPECT_EQ(buf.substr(0, c.out.size()), c.out);
        EXPECT_EQ(op, buf.data() + c.out.size());
    }
}

TEST(Decomposition, ThroughTheConversionCall) {
    composing st({rec({'p', 'q'}, 0xFFFF0001)}, 1);
    // Replaces the converter after the open, so that Z and Y reach the output stage as
    // placeholders. Y has no record and disappears: aZYb gives apqb with all four bytes consumed.
    st->direct_inc_conv = placeholder_conv;
    expect_call(convert(st, "aZYb", 64), 0, 0, 4, "apqb");
    // Room for 'a' and 'p': the placeholder's output is taken back whole.
    expect_call(convert(st, "aZb", 2), FAIL, E2BIG, 1, "a");
    // Going on from the unconsumed Z writes p and q once each; a p left over from the failed call
    // would have appeared twice.
    expect_call(convert(st, "Zb", 3), 0, 0, 2, "pqb");
}

// ---------------------------------------------------------- without a table

TEST(NoComposition, ConversionUnchanged) {
    const bytes text = "k\xE4\xB8\x80l\xC3\xA9m"s + '\0' + "n";
    handle plain(&utf8_desc, &big5_desc);
    // The output of a handle without any table is the measure for the setups below, return value
    // and errno included.
    const call_outcome expected = convert(plain, text, 64);
    ASSERT_EQ(expected.output, "k\xA4\x40l?m"s + '\0' + "n");

    // Each setup lacks one of the two things composition needs, a table or direction 0. The text
    // has k and l apart, a character Big5 lacks and a zero byte.
    struct setup {
        const char *name;
        bool install;
        int dir;
    };
    const setup setups[] = {
        {"no table, composing", false, 0},
        {"no table, decomposing", false, 1},
        {"table, neither direction", true, 2},
        {"table, decomposing", true, 1},
    };
    for (const auto &s : setups) {
        SCOPED_TRACE(s.name);
        composing st(s.install ? table{rec({K, L}, R), rec({'p'}, 0xFFFF0001)} : table{}, s.dir);
        expect_call(convert(st, text, 64), expected.result, expected.error, expected.consumed,
                    expected.output);
        // These would compose to R with the table in direction 0. Here they must pass straight
        // through, and k must not be held at the end of a call.
        expect_call(convert(st, "kl", 64), 0, 0, 2, "kl");
        EXPECT_EQ(st.held(), 0);
    }
}

// Without a table in direction 1 the output stage does not treat a placeholder specially. It goes
// to the writer as an ordinary value and comes out as its four bytes, high byte first.
TEST(NoComposition, PlaceholderHandedToWriterUnchanged) {
    struct setup {
        const char *name;
        bool install;
        int dir;
    };
    const setup setups[] = {
        {"no table", false, 1}, {"composing table", true, 0}, {"neither direction", true, 2}};
    for (const auto &s : setups) {
        SCOPED_TRACE(s.name);
        composing st(s.install ? table{rec({'p', 'q'}, 0xFFFF0001)} : table{}, s.dir);
        st->direct_inc_conv = placeholder_conv;
        // The expected bytes contain a zero, so the literal needs the s suffix; as a C string it
        // would end after the second byte.
        expect_call(convert(st, "Z", 64), 0, 0, 1, "\xFF\xFF\x00\x01"s);
    }
}

}  // namespace
