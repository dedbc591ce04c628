// The Big5 readers and writers, byte form and wide-character form, and
// the descriptor that joins them with the lookup.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "encodings/big5.h"
#include "support/test_support.h"

namespace {

// Inc variables start at this value and failing rows expect it back, so a reader that writes its
// inc before reporting an error is caught.
constexpr unsigned kUntouched = 0xDEADBEEF;
using Bytes = std::vector<unsigned char>;

std::string hex(const Bytes &b) {
    return test_support::hex(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()));
}

// One call of a reader. On success result is the number of bytes used. With EILSEQ it is the
// length of the illegal sequence, so that the rest is read afresh: A4 3F gives 1, A4 80 gives 2.
// With EINVAL the input is cut off and result is 0.
struct ReadCase {
    Bytes in;
    int result;
    int err;
    unsigned inc;
};

// Serves the byte and the wide reader, which share one signature. Each row gets a fresh zeroed
// state, so that an error left by one row cannot show up in the next.
void expect_reads(int (*reader)(generic_iconv_state *, const unsigned char *, size_t, unsigned *),
                  const std::vector<ReadCase> &cases) {
    for (const ReadCase &c : cases) {
        generic_iconv_state st{};
        unsigned inc = kUntouched;
        EXPECT_EQ(reader(&st, c.in.data(), c.in.size(), &inc), c.result) << hex(c.in);
        EXPECT_EQ(st._errno, c.err) << hex(c.in);
        EXPECT_EQ(inc, c.inc) << hex(c.in);
    }
}

// The rows sit on the edges of the lead range A1 to FE and the trail ranges 40 to 7E and A1 to FE.
// A lone A4 is EINVAL, since more input may complete it; a lone 80 is EILSEQ at once, as no second
// byte could make it a character.
TEST(Big5ReadChar, CharactersAndIllegalOrCutOffInput) {
    expect_reads(read_big5_char, {
                                     {{0x41}, 1, 0, 0x41},
                                     {{0x00}, 1, 0, 0x00},
                                     {{0x7F}, 1, 0, 0x7F},
                                     {{0x41, 0x42}, 1, 0, 0x41},
                                     {{0xA4, 0x40}, 2, 0, 0xA440},
                                     {{0xA1, 0x40, 0x41}, 2, 0, 0xA140},
                                     {{0xA4, 0x7E}, 2, 0, 0xA47E},
                                     {{0xA4, 0xA1}, 2, 0, 0xA4A1},
                                     {{0xA4, 0xFE}, 2, 0, 0xA4FE},
                                     // A code of two bytes above ASCII is a character by its form;
                                     // whether it reads as anything is the lookup's affair.
                                     {{0xFE, 0xFE}, 2, 0, 0xFEFE},
                                     {{0xC8, 0xA1}, 2, 0, 0xC8A1},
                                     {{0xF9, 0xFE}, 2, 0, 0xF9FE},
                                     // A code with an ASCII trail byte that reads as nothing is its
                                     // lead alone, so that the ASCII byte is read afresh.
                                     {{0xC8, 0x40}, 1, EILSEQ, kUntouched},
                                     {{0xC8, 0x7D, 0x62}, 1, EILSEQ, kUntouched},
                                     {{0xC8, 0x7E}, 1, EILSEQ, kUntouched},
                                     {{0xFA, 0x40}, 1, EILSEQ, kUntouched},
                                     {{0xFE, 0x7E}, 1, EILSEQ, kUntouched},
                                     {{0xC7, 0x7E}, 2, 0, 0xC77E},
                                     {{0xF9, 0x7E}, 2, 0, 0xF97E},
                                     // A lead before an ASCII byte that is no trail byte is illegal
                                     // alone too. Other bad trail bytes belong to the sequence.
                                     {{0xA4, 0x3F}, 1, EILSEQ, kUntouched},
                                     {{0xA4, 0x0A}, 1, EILSEQ, kUntouched},
                                     {{0xA4, 0x7F}, 1, EILSEQ, kUntouched},
                                     {{0xA4, 0x00}, 1, EILSEQ, kUntouched},
                                     {{0xA4, 0x80}, 2, EILSEQ, kUntouched},
                                     {{0xA4, 0xA0}, 2, EILSEQ, kUntouched},
                                     {{0xA4, 0xFF}, 2, EILSEQ, kUntouched},
                                     {{0x80, 0x40}, 1, EILSEQ, kUntouched},
                                     {{0xA0, 0x40}, 1, EILSEQ, kUntouched},
                                     {{0xFF, 0x40}, 1, EILSEQ, kUntouched},
                                     {{0x80}, 1, EILSEQ, kUntouched},
                                     {{0xA4}, 0, EINVAL, kUntouched},
                                     {{0xFE}, 0, EINVAL, kUntouched},
                                 });
}

// The wide form in memory: four bytes in the host's own byte order, so 0x2D7 is D7 02 00 00 on a
// little-endian machine.
Bytes unit(unsigned v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}

// Dense units number the two-byte codes without gaps from 0x100, with 157 trail bytes to a lead
// (63 from 40 to 7E, 94 from A1 to FE). A440 lies three leads after A140: 0x100 + 3 * 157 = 0x2D7.
// FEFE is the last: 0x100 + 93 * 157 + 156 = 0x3AA5, so 0x3AA6 is refused.
TEST(Big5ReadWchar, DenseUnitsToIncs) {
    Bytes three = unit(0x41);
    three.pop_back();
    Bytes with_tail = unit(0x2D7);
    with_tail.push_back(0x41);
    expect_reads(read_big5_wchar, {
                                      {three, 0, EINVAL, kUntouched},
                                      {{0xA4}, 0, EINVAL, kUntouched},
                                      {unit(0), 4, 0, 0},
                                      {unit(0x41), 4, 0, 0x41},
                                      {unit(0x7F), 4, 0, 0x7F},
                                      {unit(0x100), 4, 0, 0xA140},
                                      {unit(0x2D7), 4, 0, 0xA440},
                                      {with_tail, 4, 0, 0xA440},
                                      {unit(0x3AA5), 4, 0, 0xFEFE},
                                      {unit(0x80), 4, EILSEQ, kUntouched},
                                      {unit(0xFF), 4, EILSEQ, kUntouched},
                                      {unit(0x3AA6), 4, EILSEQ, kUntouched},
                                      {unit(0x80000041), 4, EILSEQ, kUntouched},
                                      {unit(0xFFFFFFFF), 4, EILSEQ, kUntouched},
                                  });
}

// One call of a writer. A result of 0 covers two cases that only err tells apart: E2BIG when room
// is too small, and 0 when the inc has no form to write.
struct WriteCase {
    unsigned inc;
    size_t room;
    int result;
    int err;
    Bytes out;  // what the buffer holds afterwards (starts filled with 0xEE)
};

void expect_writes(int (*writer)(generic_iconv_state *, unsigned, unsigned char *, size_t),
                   const std::vector<WriteCase> &cases) {
    for (const WriteCase &c : cases) {
        generic_iconv_state st{};
        // The buffer is as long as the expected bytes, not as room, so out must list at least as
        // many bytes as the writer stores.
        Bytes buf(c.out.size(), 0xEE);
        // A room smaller than the buffer checks that nothing spills past it.
        EXPECT_EQ(writer(&st, c.inc, buf.data(), c.room), c.result) << std::hex << c.inc;
        EXPECT_EQ(st._errno, c.err) << std::hex << c.inc;
        EXPECT_EQ(buf, c.out) << std::hex << c.inc << " room " << c.room;
    }
}

// A440 with room for one byte must not leave its lead A4 in the buffer, since the result 0 says
// that nothing was stored.
TEST(Big5OutputChar, WritesAllOrNothing) {
    expect_writes(output_big5_char, {
                                        {0x41, 1, 1, 0, {0x41}},
                                        {0x41, 4, 1, 0, {0x41, 0xEE}},
                                        {0xA440, 2, 2, 0, {0xA4, 0x40}},
                                        {0xA440, 1, 0, E2BIG, {0xEE, 0xEE}},
                                        {0x00, 1, 1, 0, {0x00}},
                                        {0x41, 0, 0, E2BIG, {0xEE}},
                                        {0x3F, 1, 1, 0, {0x3F}},
                                    });
}

Bytes unit_then(unsigned v, size_t extra) {
    Bytes b(4 + extra, 0xEE);
    memcpy(b.data(), &v, 4);
    return b;
}

// A unit takes four bytes even for ASCII: 0x41 with a room of 3 gets E2BIG, although its byte form
// would fit.
TEST(Big5OutputWchar, WritesDenseUnits) {
    expect_writes(output_big5_wchar,
                  {
                      {0x41, 3, 0, E2BIG, Bytes(4, 0xEE)},
                      {0xA440, 0, 0, E2BIG, Bytes(4, 0xEE)},
                      {0xA440, 4, 4, 0, unit(0x2D7)},
                      {0xA440, 8, 4, 0, unit_then(0x2D7, 1)},
                      {0x41, 4, 4, 0, unit(0x41)},
                      {0x00, 4, 4, 0, unit(0)},
                      {0xA140, 4, 4, 0, unit(0x100)},
                      {0xFEFE, 4, 4, 0, unit(0x3AA5)},
                      // Not Big5 characters: nothing to write, and no error recorded.
                      {0xA40A, 4, 0, 0, Bytes(4, 0xEE)},
                      {0x80, 4, 0, 0, Bytes(4, 0xEE)},
                  });
}

// This looks at the C library's errno, whereas expect_writes compares only the _errno field of the
// state.
TEST(Big5OutputWchar, KeepsErrnoForIncsWithoutDenseForm) {
    generic_iconv_state st{};
    unsigned char buf[4];
    errno = 0;
    EXPECT_EQ(output_big5_wchar(&st, 0xA40A, buf, sizeof buf), 0);
    EXPECT_EQ(errno, 0);
}

// Takes each pair of bytes to an inc, a wide unit, back to the inc and back to bytes. Pairs that
// the byte reader refuses are skipped, so this shows that the forms agree; which pairs are
// accepted is fixed by the tables above.
TEST(Big5ByteAndWideForms, AgreeOverEveryCharacter) {
    generic_iconv_state st{};
    for (unsigned lead = 0; lead < 0x100; ++lead)
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const unsigned char in[2] = {static_cast<unsigned char>(lead),
                                         static_cast<unsigned char>(trail)};
            unsigned inc = kUntouched;
            // The pairs share one state, so an error left by a refused pair could make the check
            // below skip good pairs after it.
            st._errno = 0;
            const int n = read_big5_char(&st, in, 2, &inc);
            // An ASCII lead is a character by itself, so one trail value is enough: 41 00 is
            // tried, 41 01 to 41 FF are skipped.
            if (st._errno != 0 || (lead < 0x80 && trail != 0))
                continue;
            unsigned char wide[4];
            ASSERT_EQ(output_big5_wchar(&st, inc, wide, 4), 4) << std::hex << inc;
            unsigned back = kUntouched;
            ASSERT_EQ(read_big5_wchar(&st, wide, 4, &back), 4);
            ASSERT_EQ(st._errno, 0);
            ASSERT_EQ(back, inc);
            unsigned char bytes[4];
            // The length must come back too: n is 1 for ASCII and 2 for a pair.
            ASSERT_EQ(output_big5_char(&st, back, bytes, 4), n);
            ASSERT_EQ(memcmp(bytes, in, static_cast<size_t>(n)), 0);
        }
}

TEST(Big5Descriptor, Slots) {
    const encoding_desc &d = big5_desc;
    ASSERT_NE(d.non_id_chars, nullptr);
    EXPECT_EQ(d.non_id_chars[0], 0x3Fu);
    // Lengths are in bytes: one unsigned is 4, the four of a prefix are 16.
    EXPECT_EQ(d.non_id_chars_len, 4u);
    ASSERT_NE(d.non_id_prefix, nullptr);
    ASSERT_NE(d.illegal_prefix, nullptr);
    EXPECT_EQ(d.non_id_prefix_len, 16u);
    EXPECT_EQ(d.illegal_prefix_len, 16u);
    const unsigned ni[] = {0x4E, 0x49, 0x2D, 0x2D}, il[] = {0x49, 0x4C, 0x2D, 0x2D};
    EXPECT_EQ(memcmp(d.non_id_prefix, ni, sizeof ni), 0);
    EXPECT_EQ(memcmp(d.illegal_prefix, il, sizeof il), 0);
    ASSERT_NE(d.hex_to_int, nullptr);
    // The neighbours of the digit ranges catch a bound that is off by one. 0x130 ends in the byte
    // of '0', so a function that cut its argument to a byte would answer 0 instead of -1.
    const std::pair<unsigned, int> digits[] = {{'0', 0},  {'9', 9},  {'A', 10},   {'a', 10},
                                               {'F', 15}, {'f', 15}, {'G', -1},   {'g', -1},
                                               {'/', -1}, {':', -1}, {0x130, -1}, {0xFFFFFFFF, -1}};
    for (auto [c, v] : digits)
        EXPECT_EQ(d.hex_to_int(c), v) << c;
    EXPECT_EQ(d.init_udata, nullptr);
    EXPECT_EQ(d.udata_checkpoint, nullptr);
    EXPECT_EQ(d.udata_rollback, nullptr);
    EXPECT_EQ(d.read_char, &read_big5_char);
    EXPECT_EQ(d.read_wchar, &read_big5_wchar);
    EXPECT_EQ(d.output_char, &output_big5_char);
    EXPECT_EQ(d.output_wchar, &output_big5_wchar);
    EXPECT_EQ(d.output_reset, nullptr);
    EXPECT_EQ(d.inc_to_ucs4, &big5_inc_to_ucs4);
    EXPECT_EQ(d.ucs4_to_inc, &ucs4_to_big5_inc);
}

// The pattern is matched against what the dying child process prints, so it pins the wording of
// the assertion in both readers; a change there needs the same change here.
TEST(Big5ReadCharDeathTest, AssertsItsPreconditions) {
    generic_iconv_state st{};
    const unsigned char in[1] = {0x41};
    unsigned inc;
    const char *what = "st != NULL && inbuf != NULL && inbytesleft != 0";
    EXPECT_DEATH(read_big5_char(&st, in, 0, &inc), what);
    EXPECT_DEATH(read_big5_char(nullptr, in, 1, &inc), what);
    EXPECT_DEATH(read_big5_wchar(&st, nullptr, 4, &inc), what);
}

}  // namespace
