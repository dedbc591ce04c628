// The conversion call, its end-of-call rule and the flush call, driven
// through a UTF-8 to UTF-8 state so that no table is involved.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "encodings/utf8.h"
#include "support/test_support.h"

namespace {

using test_support::call_outcome;
using test_support::convert;
using test_support::flush;
using test_support::handle;

using bytes = std::string;
const size_t FAIL = test_support::FAILED;

// One-, two-, three-, four-, five- and six-byte characters, and a NUL.
using namespace std::string_literals;
// The s suffix keeps the embedded NULs, 26 bytes in all. The literal is split before "b" because a
// hex escape would take that letter as one more digit.
const bytes MIXED =
    "a\xC3\xA9\xE4\xB8\x80"
    "b\xF0\x9F\x98\x80"
    "\x00"
    "\xF8\x88\x80\x80\x80\xFD\xBF\xBF\xBF\xBF\xBF"
    "z\x00q"s;

TEST(ConversionCall, OutcomesAndCursors) {
    struct call_case {
        const char *name;
        bytes in;
        size_t room;
        size_t result;
        int err;
        size_t consumed;
        bytes out;
    };
    // On failure the cursor stops in front of the character that could not be converted, and what
    // came before it is already written. With "a" and a three-byte character in a room of 3, the
    // "a" leaves two bytes, so the call reports E2BIG with one byte consumed.
    const call_case cases[] = {
        {"no input", "", 8, 0, 0, 0, ""},
        {"no room", "abc", 0, FAIL, E2BIG, 0, ""},
        {"exact fit", "a\xC3\xA9", 3, 0, 0, 3, "a\xC3\xA9"},
        {"filled exactly with input left", "ab", 1, FAIL, E2BIG, 1, "a"},
        {"last character one byte short", "a\xE4\xB8\x80", 3, FAIL, E2BIG, 1, "a"},
        {"cut off", "ab\xE4\xB8", 8, FAIL, EINVAL, 2, "ab"},
        {"illegal",
         "ab\xFF"
         "cd",
         8, FAIL, EILSEQ, 2, "ab"},
        {"illegal pair", "a\xC3\x41", 8, FAIL, EILSEQ, 1, "a"},
        {"overlong slash", "a\xE0\x80\xAF", 8, FAIL, EILSEQ, 1, "a"},
        {"nul converts", bytes("a\0b", 3), 8, 0, 0, 3, bytes("a\0b", 3)},
        {"surrogate kept", "\xED\xA0\x80", 8, 0, 0, 3, "\xED\xA0\x80"},
        {"six-byte kept", "\xFD\xBF\xBF\xBF\xBF\xBF", 8, 0, 0, 6, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        handle st(&utf8_desc, &utf8_desc);
        const call_outcome r = convert(st, c.in, c.room);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.error, c.err);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.output, c.out);
        // The state keeps its own copy of the error, which is 0 after a successful call.
        EXPECT_EQ(st->_errno, c.err);
    }
}

// With no state to record the error in, errno is the only place it can be reported.
TEST(ConversionCall, NullStateIsEbadf) {
    char buf[4] = "abc";
    char *ip = buf, *op = buf;
    size_t il = 3, ol = 3;
    errno = 0;
    EXPECT_EQ(_generic_iconv(nullptr, &ip, &il, &op, &ol), FAIL);
    EXPECT_EQ(errno, EBADF);
}

TEST(ConversionCall, CutOffSequenceCompletesInNextCall) {
    handle st(&utf8_desc, &utf8_desc);
    const call_outcome first = convert(st, "x\xF0\x9F", 16);
    EXPECT_EQ(first.error, EINVAL);
    EXPECT_EQ(first.consumed, 1u);
    // The cut-off F0 9F was not consumed and is not kept in the state, so the caller has to pass
    // those bytes again at the front of the next input.
    const call_outcome second = convert(st, "\xF0\x9F\x98\x80y", 16);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.output, "\xF0\x9F\x98\x80y");
}

// Feeds `in` in pieces of `piece` bytes with `room` bytes of output per call,
// carrying cut-off sequences and draining on E2BIG, as a host would.
bytes convert_in_pieces(const bytes &in, size_t piece, size_t room) {
    handle st(&utf8_desc, &utf8_desc);
    const call_outcome r = test_support::feed_in_pieces(st, in, {piece, room});
    // Input that ends inside a character leaves EINVAL as the final outcome. The marker makes such
    // a result differ from the expected text.
    if (r.result == FAIL && r.error == EINVAL)
        return r.output + "<cut off>";
    EXPECT_EQ(r.error, 0);
    return r.output;
}

TEST(ConversionCall, PiecesAndRoomOfEverySizeGiveTheSameText) {
    const bytes expected = MIXED;
    for (size_t piece = 1; piece <= MIXED.size(); ++piece)
        EXPECT_EQ(convert_in_pieces(MIXED, piece, 64), expected) << "piece " << piece;
    // Six is the smallest usable room, because MIXED holds a six-byte character that would
    // otherwise fail with E2BIG forever. Up to 24 the room stays below the 26 bytes of the text,
    // so every run has to drain at least once.
    for (size_t room = 6; room <= 24; ++room)
        EXPECT_EQ(convert_in_pieces(MIXED, MIXED.size(), room), expected) << "room " << room;
    // Both limits together: each multibyte character arrives cut at every byte while the output is
    // also short.
    for (size_t room = 6; room <= 8; ++room)
        EXPECT_EQ(convert_in_pieces(MIXED, 1, room), expected) << "room " << room;
}

TEST(ConversionCall, OneByteOfRoomStillConvertsOneByteCharacters) {
    EXPECT_EQ(convert_in_pieces("hello", 5, 1), "hello");
}

TEST(FlushCall, NothingPendingWritesNothing) {
    handle st(&utf8_desc, &utf8_desc);
    const call_outcome r = flush(st, 8);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, "");

    // A null *inbuf asks for a flush just as a null inbuf does. The input count of 5 is then
    // ignored and must come back unchanged.
    char *null_input = nullptr;
    size_t il = 5;
    char out[4];
    char *op = out;
    size_t ol = sizeof out;
    EXPECT_EQ(_generic_iconv(st.state(), &null_input, &il, &op, &ol), 0u);
    EXPECT_EQ(ol, sizeof out);
    EXPECT_EQ(il, 5u);

    EXPECT_EQ(_generic_iconv(st.state(), nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(FlushCall, ClearsErrorAndLeavesCountAndFlags) {
    handle st(&utf8_desc, &utf8_desc, 0x8001);
    convert(st, "\xFF", 4);
    EXPECT_EQ(st->_errno, EILSEQ);
    // Set by hand to a nonzero value so that a flush that cleared the count would be noticed.
    st->non_id_count = 7;
    EXPECT_EQ(flush(st, 4).result, 0u);
    EXPECT_EQ(st->_errno, 0);
    EXPECT_EQ(st->non_id_count, 7u);
    EXPECT_EQ(st->flags, 0x8001);
    EXPECT_NE(st->from_enc_udata, nullptr);
}

// The wide reader yields 0xFFFFFFFF for an all-ones unit: input consumed,
// no character. A value the UTF-8 writer cannot write vanishes silently.
TEST(ConversionCall, NoCharacterAndUnwritableValues) {
    handle st(&utf8_desc, &utf8_desc);
    // From here on the input is read as four-byte units in host byte order. 0x80000000 needs 32
    // bits, one more than a six-byte UTF-8 sequence can carry. Both odd units are consumed without
    // output or error, so 16 bytes in give "AB".
    st->from_wchar = 1;
    const unsigned units[] = {0x41, 0xFFFFFFFF, 0x80000000, 0x42};
    bytes in(reinterpret_cast<const char *>(units), sizeof units);
    const call_outcome r = convert(st, in, 16);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, sizeof units);
    EXPECT_EQ(r.output, "AB");
}

// Hooks that count their calls in the spare bytes of the UTF-8 block.
int count_checkpoint(void *udata) {
    // Byte 4 of the block counts checkpoints and byte 5 rollbacks. The engine must accept the
    // nonzero return value of these hooks as no failure.
    return ++static_cast<unsigned char *>(udata)[4];
}
int count_rollback(void *udata) {
    return ++static_cast<unsigned char *>(udata)[5];
}

// Returns a changed copy, so utf8_desc itself stays as it is for the other tests. Callers keep the
// copy in a local declared before the handle, which therefore outlives it.
encoding_desc counting_utf8() {
    encoding_desc d = utf8_desc;
    d.udata_checkpoint = count_checkpoint;
    d.udata_rollback = count_rollback;
    return d;
}

unsigned char hook_count(void *udata, int which) {
    return static_cast<unsigned char *>(udata)[which];
}

TEST(PrivateDataHooks, CheckpointPerCharacterRollbackOnErrorAndFlush) {
    const encoding_desc counting = counting_utf8();
    handle st(&counting, &utf8_desc);
    // The counters are cleared only after open, because the block does not exist before.
    memset(static_cast<char *>(st->from_enc_udata) + 4, 0, 4);

    convert(st, "abc", 8);
    EXPECT_EQ(hook_count(st->from_enc_udata, 4), 3);  // one checkpoint per character
    EXPECT_EQ(hook_count(st->from_enc_udata, 5), 0);

    convert(st, "a\xFF", 8);
    EXPECT_EQ(hook_count(st->from_enc_udata, 5), 1);  // the failed call rolls back

    _generic_iconv(st.state(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(hook_count(st->from_enc_udata, 5), 1);  // no output buffer: no rollback
    flush(st, 4);
    // One more than before: a flush with an output buffer rolls back. The earlier count also
    // survives, so starting the private data afresh leaves these spare bytes alone.
    EXPECT_EQ(hook_count(st->from_enc_udata, 5), 2);
}

// Descriptors whose init_udata counts its calls, for source and target.
int source_inits = 0, target_inits = 0;
int count_source_init(void **udata) {
    ++source_inits;
    return utf8_desc.init_udata(udata);
}
int count_target_init(void **udata) {
    ++target_inits;
    return utf8_desc.init_udata(udata);
}

// Private data may hold state of an encoding (shift states, pending
// halves): the flush starts both sides afresh, as open did.
TEST(PrivateDataHooks, FlushInitialisesBothSidesAgain) {
    encoding_desc source = utf8_desc, target = utf8_desc;
    source.init_udata = count_source_init;
    target.init_udata = count_target_init;
    // The counters outlive a single run of the test, so they are reset before the open that is to
    // be counted.
    source_inits = target_inits = 0;
    handle st(&source, &target);
    ASSERT_TRUE(st.is_open());
    EXPECT_EQ(source_inits, 1);
    EXPECT_EQ(target_inits, 1);
    convert(st, "abc", 8);
    EXPECT_EQ(source_inits, 1);
    EXPECT_EQ(flush(st, 8).result, 0u);
    EXPECT_EQ(source_inits, 2);
    EXPECT_EQ(target_inits, 2);
}

TEST(PrivateDataHooks, TargetRollbackWhenAStagingBufferDoesNotFit) {
    const encoding_desc counting = counting_utf8();
    handle st(&utf8_desc, &counting);
    memset(static_cast<char *>(st->to_enc_udata) + 4, 0, 4);
    // The "a" takes one of the two bytes and the three-byte character does not fit in the other.
    // Both characters had their checkpoint, hence 2, and only the second is rolled back, hence 1.
    const call_outcome r = convert(st, "a\xE4\xB8\x80", 2);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(hook_count(st->to_enc_udata, 4), 2);
    EXPECT_EQ(hook_count(st->to_enc_udata, 5), 1);
}

TEST(EngineOpen, PreconditionsAreAsserted) {
    // Filled in by hand so that the preconditions are reached directly. Each EXPECT_DEATH runs its
    // call in a child process, so st is still usable for the next check.
    generic_iconv_state st{};
    st.from_enc = &utf8_desc;
    st.to_enc = &utf8_desc;
    st.from_wchar = st.to_wchar = 1;
    // The text is matched as a regular expression, which is why the bars are escaped.
    EXPECT_DEATH(_generic_iconv_open(&st), "!st->from_wchar \\|\\| !st->to_wchar");
    encoding_desc no_wide = utf8_desc;
    no_wide.read_wchar = nullptr;
    st.from_enc = &no_wide;
    // Clears the first violation so that the second can be reached: from_wchar is still 1 and now
    // meets a source without a wide reader.
    st.to_wchar = 0;
    EXPECT_DEATH(_generic_iconv_open(&st), "NULL != st->from_enc->read_wchar");
}

}  // namespace
