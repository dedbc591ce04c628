// Packing of byte sequences into incs, and hex digits.
#include <gtest/gtest.h>

#include "encodings/encoding_common.h"

namespace {

// The first byte of mb is the most significant one of inc, whatever the byte order of the host.
struct packing_case {
    unsigned inc;
    std::vector<unsigned char> mb;
};

TEST(Packing, IncToMbAndBack) {
    // The highest nonzero byte decides the length, and zero bytes below it are kept: 0x12003400
    // gives four bytes, 0xA400 two. Zero itself still takes one byte.
    const packing_case cases[] = {
        {0x0, {0x00}},
        {0x41, {0x41}},
        {0xA440, {0xA4, 0x40}},
        {0xA400, {0xA4, 0x00}},
        {0x010000, {0x01, 0x00, 0x00}},
        {0x12003400, {0x12, 0x00, 0x34, 0x00}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        unsigned char mb[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        size_t len = 99;
        inc_to_mb(mb, &len, c.inc);
        ASSERT_EQ(len, c.mb.size()) << std::hex << c.inc;
        EXPECT_TRUE(std::equal(c.mb.begin(), c.mb.end(), mb)) << std::hex << c.inc;
        // Starts with a wrong value to show that mb_to_inc replaces its target and does not add to
        // it.
        unsigned back = 0xDEAD;
        mb_to_inc(mb, len, &back);
        EXPECT_EQ(back, c.inc);
    }
}

TEST(Packing, MbToIncOfLeadingZeroAndEmpty) {
    // A leading zero byte is lost in packing: 00 41 gives 0x41, which unpacks to the single byte
    // 41.
    const unsigned char zero_a[] = {0x00, 0x41};
    unsigned inc = 7;
    mb_to_inc(zero_a, 2, &inc);
    EXPECT_EQ(inc, 0x41u);
    mb_to_inc(zero_a, 0, &inc);
    EXPECT_EQ(inc, 0u);
    const unsigned char four[] = {0x12, 0x34, 0x56, 0x78};
    mb_to_inc(four, 4, &inc);
    EXPECT_EQ(inc, 0x12345678u);
}

TEST(Packing, MoreThanFourBytesIsAssertion) {
    const unsigned char five[5] = {};
    unsigned inc;
    EXPECT_DEATH(mb_to_inc(five, 5, &inc), "len <= 4");
}

TEST(HexDigits, AsciiHexToInt) {
    // Includes the characters just outside each digit range. 0x130 has the low byte of '0', so the
    // value must be tested before any narrowing to a byte.
    const std::pair<unsigned, int> cases[] = {
        {'0', 0},  {'9', 9},  {'A', 10}, {'a', 10}, {'F', 15}, {'f', 15},   {'G', -1},
        {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {0x130, -1}, {0xFFFFFFFF, -1},
    };
    for (auto [c, v] : cases)
        EXPECT_EQ(ascii_hex_to_int(c), v) << c;
}

}  // namespace
