// The UTF-8 writers, the identity conversions and the private data.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encodings/utf8.h"

namespace {

using byte_vec = std::vector<unsigned char>;

TEST(Utf8Writer, ShortestFormOfEveryRow) {
    // The rows stand on both sides of each change of length, such as 0x7FF in two bytes and 0x800
    // in three. The surrogate 0xD800 and values past 0x10FFFF are written like the rest, up to
    // 0x7FFFFFFF in six bytes.
    const std::pair<unsigned, byte_vec> cases[] = {
        {0x00, {0x00}},
        {0x41, {0x41}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xD800, {0xED, 0xA0, 0x80}},
        {0xFFFD, {0xEF, 0xBF, 0xBD}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x110000, {0xF4, 0x90, 0x80, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
        {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
        {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
        {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
    };
    for (const auto &[inc, form] : cases) {
        SCOPED_TRACE(inc);
        // Exact room: written whole.
        generic_iconv_state st{};
        // The spare last byte is a guard: the writer is told of form.size() bytes, so a write past
        // them would change the 0xEE.
        byte_vec out(form.size() + 1, 0xEE);
        EXPECT_EQ(output_utf8_char(&st, inc, out.data(), form.size()),
                  static_cast<int>(form.size()));
        EXPECT_EQ(byte_vec(out.begin(), out.begin() + static_cast<long>(form.size())), form);
        EXPECT_EQ(out.back(), 0xEE);
        EXPECT_EQ(st._errno, 0);
        // One byte short: nothing written, E2BIG.
        byte_vec untouched(form.size(), 0xEE);
        // The state is used again with its _errno still 0. For a one-byte form the room is now 0.
        EXPECT_EQ(output_utf8_char(&st, inc, untouched.data(), form.size() - 1), 0);
        EXPECT_EQ(st._errno, E2BIG);
        EXPECT_EQ(untouched, byte_vec(form.size(), 0xEE));
    }
}

// Values above 0x7FFFFFFF give 0 with _errno left at 0, and even an empty buffer does not turn
// that into E2BIG. A caller therefore tells this 0 from a full buffer by _errno.
TEST(Utf8Writer, ValuesWithoutFormWriteNothingAndRecordNothing) {
    for (unsigned inc : {0x80000000u, 0xFFFFFFFFu}) {
        generic_iconv_state st{};
        unsigned char out[8] = {};
        EXPECT_EQ(output_utf8_char(&st, inc, out, sizeof out), 0);
        EXPECT_EQ(output_utf8_char(&st, inc, out, 0), 0);
        EXPECT_EQ(st._errno, 0);
    }
}

TEST(Utf8Writer, WideForm) {
    generic_iconv_state st{};
    unsigned char out[4] = {};
    EXPECT_EQ(output_utf8_wchar(&st, 0x12345678, out, 4), 4);
    unsigned v;
    memcpy(&v, out, 4);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(output_utf8_wchar(&st, 0x41, out, 3), 0);
    EXPECT_EQ(st._errno, E2BIG);
}

TEST(Utf8Conversions, Identities) {
    for (unsigned inc : {0u, 0x41u, 0xFFFEu, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
        unsigned ucs4 = 0;
        size_t len = 0;
        EXPECT_EQ(dummy_inc_to_ucs4(&ucs4, &len, inc), 4);
        EXPECT_EQ(ucs4, inc);
        EXPECT_EQ(len, 4u);
    }
    unsigned ucs4 = 7;
    size_t len = 9;
    // 0xFFFFFFFF is refused, while 0xFFFFFFFE passes above. The markers 7 and 9 show that a
    // refusal leaves both outputs as they were.
    EXPECT_EQ(dummy_inc_to_ucs4(&ucs4, &len, 0xFFFFFFFF), -1);
    EXPECT_EQ(ucs4, 7u);
    EXPECT_EQ(len, 9u);

    unsigned inc = 0;
    // The length counts bytes, so 4 takes the first unit and leaves 0x5678 alone, while 8 would be
    // two units and trips the assertion.
    const unsigned one[2] = {0x1234, 0x5678};
    EXPECT_EQ(dummy_ucs4_to_inc(&inc, one, 4), 4);
    EXPECT_EQ(inc, 0x1234u);
    EXPECT_DEATH(dummy_ucs4_to_inc(&inc, one, 8), "ucs4_len == sizeof\\(unsigned\\)");
}

TEST(Utf8PrivateData, CreatedOnceAndResetInPlace) {
    void *udata = nullptr;
    EXPECT_EQ(init_unicode_udata(&udata), 1);
    ASSERT_NE(udata, nullptr);
    unsigned first;
    memcpy(&first, udata, 4);
    EXPECT_EQ(first & 0xFFFu, 0u);

    const unsigned word = 0x12345FFF;
    const unsigned char tail[4] = {1, 2, 3, 4};
    memcpy(udata, &word, 4);
    memcpy(static_cast<char *>(udata) + 4, tail, 4);
    void *same = udata;
    // A second call on a non-null pointer keeps the block and clears the low 12 bits of its first
    // word, 0x12345FFF becoming 0x12345000, while the next four bytes stay.
    EXPECT_EQ(init_unicode_udata(&udata), 1);
    EXPECT_EQ(udata, same);
    memcpy(&first, udata, 4);
    EXPECT_EQ(first, 0x12345000u);
    EXPECT_EQ(memcmp(static_cast<char *>(udata) + 4, tail, 4), 0);
    free(udata);
}

}  // namespace
