// The dense wide-character form of Big5: boundary values, failures and
// their errno rules, and the round trip over the whole form.
#include <gtest/gtest.h>

#include <errno.h>

#include <vector>

#include "encodings/big5.h"

namespace {

// Lies above 0x3AA5, the largest dense value, so no successful conversion can store it and a stray
// write always shows.
constexpr wchar_t kUntouched = 0x5A5A5A5A;
// Differs from EILSEQ. errno is set to it before a call, so an unchanged errno can be told from
// one the call has set.
constexpr int kErrnoMark = 12345;

// The two ranges hold 63 and 94 bytes, 157 trails for each lead byte. The gap 0x7F to 0xA0 belongs
// to neither.
bool is_trail(unsigned t) {
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
}

// n is what the function is told and may be smaller than the vector. The row with {0xA4, 0x40} and
// n of 1 keeps a valid trail byte behind the limit, which must not be used.
struct MbCase {
    std::vector<unsigned char> in;
    size_t n;
    int result;
    wchar_t wc;
    int err;  // errno afterwards; kErrnoMark when unchanged
};

TEST(DenseMbtowc, Cases) {
    // A two-byte code maps to 0x100 + (lead - 0xA1) * 157 + trail index, where 0x40 to 0x7E have
    // index 0 to 62 and 0xA1 to 0xFE have 63 to 156. For A4 40 that is 0x100 + 3 * 157 + 0 =
    // 0x2D7. The rows stand on both sides of the trail gap and of a change of lead byte: A1 7E and
    // A1 A1 are neighbours, as are A1 FE and A2 40.
    const MbCase cases[] = {
        {{0xA1, 0x40}, 2, 2, 0x100, kErrnoMark},
        {{0xA1, 0x7E}, 2, 2, 0x13E, kErrnoMark},
        {{0xA1, 0xA1}, 2, 2, 0x13F, kErrnoMark},
        {{0xA1, 0xFE}, 2, 2, 0x19C, kErrnoMark},
        {{0xA2, 0x40}, 2, 2, 0x19D, kErrnoMark},
        {{0xA3, 0xBF}, 2, 2, 0x297, kErrnoMark},
        {{0xA3, 0xFE}, 2, 2, 0x2D6, kErrnoMark},
        {{0xA4, 0x40}, 2, 2, 0x2D7, kErrnoMark},
        {{0xC6, 0xA1}, 2, 2, 0x17F0, kErrnoMark},
        {{0xC9, 0x40}, 2, 2, 0x1988, kErrnoMark},
        {{0xF9, 0xD5}, 2, 2, 0x376B, kErrnoMark},
        {{0xF9, 0xFE}, 2, 2, 0x3794, kErrnoMark},
        {{0xFE, 0x40}, 2, 2, 0x3A09, kErrnoMark},
        {{0xFE, 0xFE}, 2, 2, 0x3AA5, kErrnoMark},
        {{0xA4, 0x40, 0x41}, 3, 2, 0x2D7, kErrnoMark},
        {{0x41}, 1, 1, 0x41, kErrnoMark},
        {{0x41, 0xA4}, 2, 1, 0x41, kErrnoMark},
        {{0x7F}, 1, 1, 0x7F, kErrnoMark},
        {{0x00}, 1, 0, 0, kErrnoMark},
        // n of 0 and a cut-off lead byte: failure, errno left alone.
        {{0x41}, 0, -1, kUntouched, kErrnoMark},
        {{0xA4, 0x40}, 1, -1, kUntouched, kErrnoMark},
        {{0xA4, 0x7F}, 2, -1, kUntouched, EILSEQ},
        {{0xA4, 0xA0}, 2, -1, kUntouched, EILSEQ},
        {{0xA4, 0xFF}, 2, -1, kUntouched, EILSEQ},
        {{0xA4, 0x3F}, 2, -1, kUntouched, EILSEQ},
        {{0xA0, 0x40}, 2, -1, kUntouched, EILSEQ},
        {{0x80, 0x40}, 2, -1, kUntouched, EILSEQ},
        {{0xFF, 0x40}, 2, -1, kUntouched, EILSEQ},
        {{0x80}, 1, -1, kUntouched, EILSEQ},
    };
    for (const MbCase &c : cases) {
        const char *s = reinterpret_cast<const char *>(c.in.data());
        wchar_t wc = kUntouched;
        // Set again for every row, since success and cut-off input leave errno alone and an EILSEQ
        // from an earlier call would otherwise still be there.
        errno = kErrnoMark;
        EXPECT_EQ(__mbtowc_dense_big5(nullptr, &wc, s, c.n), c.result) << std::hex << +c.in[0];
        EXPECT_EQ(wc, c.wc) << std::hex << +c.in[0];
        EXPECT_EQ(errno, c.err) << std::hex << +c.in[0];
        // Without a place to store, the outcome is the same.
        errno = kErrnoMark;
        EXPECT_EQ(__mbtowc_dense_big5(nullptr, nullptr, s, c.n), c.result);
        EXPECT_EQ(errno, c.err);
    }
    wchar_t wc = kUntouched;
    // A null source asks whether the encoding has shift states. The answer is 0, and the wide
    // character must stay as it was even though a place for it is given.
    EXPECT_EQ(__mbtowc_dense_big5(nullptr, &wc, nullptr, 2), 0);
    EXPECT_EQ(wc, kUntouched);
}

TEST(DenseWctomb, Cases) {
    // An empty out stands for a value without a code: the result is -1 and no byte of the buffer
    // may change.
    struct Case {
        wchar_t wc;
        int result;
        std::vector<unsigned char> out;
    };
    // Values 0x80 to 0xFF are a hole between the single bytes and the two-byte codes, and 0x3AA6
    // is one past the end. 0x80000041 has the low byte of 'A', so a conversion that looked at the
    // low bits alone would wrongly accept it.
    const Case cases[] = {
        {0x00, 1, {0x00}},
        {0x41, 1, {0x41}},
        {0x7F, 1, {0x7F}},
        {0x100, 2, {0xA1, 0x40}},
        {0x13E, 2, {0xA1, 0x7E}},
        {0x13F, 2, {0xA1, 0xA1}},
        {0x19C, 2, {0xA1, 0xFE}},
        {0x19D, 2, {0xA2, 0x40}},
        {0x2D7, 2, {0xA4, 0x40}},
        {0x17F0, 2, {0xC6, 0xA1}},
        {0x3794, 2, {0xF9, 0xFE}},
        {0x3AA5, 2, {0xFE, 0xFE}},
        {0x80, -1, {}},
        {0xFF, -1, {}},
        {0x3AA6, -1, {}},
        {-1, -1, {}},
        {-2, -1, {}},
        {static_cast<wchar_t>(0x80000041u), -1, {}},
    };
    for (const Case &c : cases) {
        // One byte longer than the longest output, so that a write past the second byte shows up
        // in the comparison.
        unsigned char buf[3] = {0xEE, 0xEE, 0xEE};
        errno = kErrnoMark;
        EXPECT_EQ(__wctomb_dense_big5(nullptr, reinterpret_cast<char *>(buf), c.wc), c.result)
            << std::hex << static_cast<unsigned>(c.wc);
        // Holds for the failing rows too: unlike the multibyte direction, this one returns -1
        // without setting EILSEQ.
        EXPECT_EQ(errno, kErrnoMark) << std::hex << static_cast<unsigned>(c.wc);
        std::vector<unsigned char> expected = c.out;
        // Fills the expected bytes up with the buffer's initial value: {0x41} becomes 41 EE EE,
        // and a failing row becomes EE EE EE.
        expected.resize(3, 0xEE);
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + 3), expected)
            << std::hex << static_cast<unsigned>(c.wc);
    }
    EXPECT_EQ(__wctomb_dense_big5(nullptr, nullptr, 0x41), 0);
}

TEST(DenseRoundTrip, EveryValueAndEveryTwoByteCode) {
    for (unsigned v = 0; v <= 0x3AA5; ++v) {
        // These values have no code and are refused by the writer, so they cannot make the round
        // trip.
        if (v >= 0x80 && v < 0x100)
            continue;
        char mb[2];
        const int n = __wctomb_dense_big5(nullptr, mb, static_cast<wchar_t>(v));
        ASSERT_EQ(n, v < 0x80 ? 1 : 2) << std::hex << v;
        wchar_t back = kUntouched;
        // NUL is written as one byte but read back with result 0, so for v == 0 the two lengths
        // differ.
        ASSERT_EQ(__mbtowc_dense_big5(nullptr, &back, mb, static_cast<size_t>(n)), v == 0 ? 0 : n);
        ASSERT_EQ(back, static_cast<wchar_t>(v)) << std::hex << v;
    }
    unsigned codes = 0;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            if (!is_trail(trail))
                continue;
            ++codes;
            const char mb[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t wc = kUntouched;
            ASSERT_EQ(__mbtowc_dense_big5(nullptr, &wc, mb, 2), 2);
            // With the return trip below, this shows that the form has no gaps: 14758 different
            // codes land in 0x100 to 0x3AA5, a range of exactly 14758 values.
            ASSERT_GE(wc, 0x100);
            ASSERT_LE(wc, 0x3AA5);
            char back[2] = {0, 0};
            ASSERT_EQ(__wctomb_dense_big5(nullptr, back, wc), 2);
            ASSERT_EQ(back[0], mb[0]);
            ASSERT_EQ(back[1], mb[1]);
        }
    EXPECT_EQ(codes, 94u * 157u);
}

}  // namespace
