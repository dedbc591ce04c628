// The UTF-8 readers: shape validation, decoding and the read lengths
// that the handling policies rely on.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "encodings/utf8.h"

namespace {

struct read_case {
    std::vector<unsigned char> in;
    int err;         // 0, EILSEQ or EINVAL
    int len;         // the reader's result
    unsigned value;  // decoded value when err is 0
};

int read_byte_form(const std::vector<unsigned char> &in, unsigned *inc, int *err) {
    generic_iconv_state st{};
    int n = read_utf8_char(&st, in.data(), in.size(), inc);
    *err = st._errno;
    return n;
}

TEST(Utf8Reader, ByteForm) {
    const read_case cases[] = {
        {{0x41}, 0, 1, 0x41},
        {{0x00}, 0, 1, 0},
        {{0xC2, 0xA9}, 0, 2, 0xA9},
        {{0xDF, 0xBF}, 0, 2, 0x7FF},
        {{0xE0, 0xA0, 0x80}, 0, 3, 0x800},
        {{0xED, 0xA0, 0x80}, 0, 3, 0xD800},  // surrogates are read
        {{0xEF, 0xBF, 0xBE}, 0, 3, 0xFFFE},
        {{0xEF, 0xBF, 0xBF}, 0, 3, 0xFFFF},
        {{0xF0, 0x9F, 0x98, 0x80}, 0, 4, 0x1F600},
        {{0xF4, 0x90, 0x80, 0x80}, 0, 4, 0x110000},
        {{0xF7, 0xBF, 0xBF, 0xBF}, 0, 4, 0x1FFFFF},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0, 5, 0x200000},
        {{0xFB, 0xBF, 0xBF, 0xBF, 0xBF}, 0, 5, 0x3FFFFFF},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 0, 6, 0x4000000},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 0, 6, 0x7FFFFFFF},
        {{0xC2, 0xA9, 0xFF}, 0, 2, 0xA9},  // bytes after the character are not examined
        // Bytes that cannot start a sequence.
        {{0x80}, EILSEQ, 1, 0},
        {{0xBF}, EILSEQ, 1, 0},
        {{0xC0, 0xAF}, EILSEQ, 1, 0},
        {{0xC1, 0xBF}, EILSEQ, 1, 0},
        {{0xFE}, EILSEQ, 1, 0},
        {{0xFF}, EILSEQ, 1, 0},
        // A broken sequence is its maximal subpart: the byte that revealed
        // the error is not part of it and starts the next read.
        {{0xC3, 0x41}, EILSEQ, 1, 0},
        {{0xC2, 0xC2}, EILSEQ, 1, 0},
        {{0xE4, 0xB8, 0x41}, EILSEQ, 2, 0},
        {{0xE2, 0x82, 0x41}, EILSEQ, 2, 0},
        {{0xF0, 0x9F, 0x98, 0x41}, EILSEQ, 3, 0},
        {{0xF8, 0x88, 0x80, 0x80, 0x41}, EILSEQ, 4, 0},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0xE4}, EILSEQ, 5, 0},
        // Overlong forms are illegal, revealed by their second byte: the
        // lead alone is the illegal sequence.
        {{0xE0, 0x80, 0xAF}, EILSEQ, 1, 0},
        {{0xE0, 0x80, 0x80}, EILSEQ, 1, 0},
        {{0xE0, 0x9F, 0xBF}, EILSEQ, 1, 0},
        {{0xF0, 0x80, 0x80, 0xAF}, EILSEQ, 1, 0},
        {{0xF0, 0x8F, 0xBF, 0xBF}, EILSEQ, 1, 0},
        {{0xF8, 0x80, 0xBF, 0xBF, 0xBF}, EILSEQ, 1, 0},
        {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, EILSEQ, 1, 0},
        {{0xFC, 0x80, 0xBF, 0xBF, 0xBF, 0xBF}, EILSEQ, 1, 0},
        {{0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}, EILSEQ, 1, 0},
        {{0xE0, 0x80}, EILSEQ, 1, 0},  // revealed before the input ends
        // The input ends inside a sequence: nothing is reported consumed.
        {{0xC2}, EINVAL, 0, 0},
        {{0xE2, 0x82}, EINVAL, 0, 0},
        {{0xF0, 0x9F, 0x98}, EINVAL, 0, 0},
        {{0xFC, 0x84, 0x80, 0x80, 0x80}, EINVAL, 0, 0},
        {{0xE0}, EINVAL, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        unsigned inc = 0xDEADBEEF;
        int err = 0;
        EXPECT_EQ(read_byte_form(c.in, &inc, &err), c.len);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(inc, c.err ? 0xDEADBEEF : c.value);  // written only on success
    }
}

TEST(Utf8Reader, EveryLeadReadsItsOwnLengthOfContinuations) {
    // For each legal lead byte, a full sequence of the largest continuation
    // bytes decodes; one byte fewer is incomplete.
    for (unsigned lead = 0xC2; lead <= 0xFD; ++lead) {
        int n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
        std::vector<unsigned char> in(static_cast<size_t>(n), 0xBF);
        in[0] = static_cast<unsigned char>(lead);
        unsigned inc;
        int err;
        EXPECT_EQ(read_byte_form(in, &inc, &err), n) << lead;
        EXPECT_EQ(err, 0);
        in.pop_back();
        EXPECT_EQ(read_byte_form(in, &inc, &err), 0) << lead;
        EXPECT_EQ(err, EINVAL);
    }
}

TEST(Utf8Reader, PreconditionsAreAsserted) {
    generic_iconv_state st{};
    unsigned inc;
    const unsigned char a = 'a';
    EXPECT_DEATH(read_utf8_char(&st, &a, 0, &inc), "inbytesleft != 0");
    st._errno = EILSEQ;
    EXPECT_DEATH(read_utf8_char(&st, &a, 1, &inc), "st->_errno == 0");
}

TEST(Utf8Reader, WideForm) {
    struct wide_case {
        unsigned unit;
        int err;
    };
    const wide_case cases[] = {
        {0x41, 0},        {0xFFFD, 0},      {0xD80000, 0}, {0xD800, 0},
        {0x7FFFFFFF, 0},  {0xFFFFFFFF, 0},  // delivered; the loop takes it as no character
        {0xFFFE, EILSEQ}, {0xFFFF, EILSEQ},
    };
    for (const auto &c : cases) {
        generic_iconv_state st{};
        unsigned char in[4];
        memcpy(in, &c.unit, 4);
        unsigned inc = 0x12345678;
        EXPECT_EQ(read_utf8_wchar(&st, in, 4, &inc), 4);
        EXPECT_EQ(st._errno, c.err);
        EXPECT_EQ(inc, c.err ? 0x12345678u : c.unit);
    }
    generic_iconv_state st{};
    const unsigned char three[3] = {0x41, 0, 0};
    unsigned inc;
    EXPECT_EQ(read_utf8_wchar(&st, three, 3, &inc), 3);
    EXPECT_EQ(st._errno, EINVAL);
}

}  // namespace
