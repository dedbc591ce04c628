// The complete Big5-to-Unicode table of the module that reads Big5: every
// invariant, checked over the compiled data against the Unicode-to-Big5
// pairs.
#include <gtest/gtest.h>

#include <map>

#include "encodings/big5.h"

namespace {

// The Big5 codes that no Unicode-to-Big5 pair produces, and their reading:
// seven symbols and ideographs, and the ETEN box drawing F9DD..F9FE.
const std::map<unsigned, unsigned> kReverseOnly = {
    {0xA15A, 0x2574}, {0xA1C3, 0xFFE3}, {0xA1C5, 0x02CD}, {0xA1FE, 0xFF0F}, {0xA240, 0xFF3C},
    {0xA2CC, 0x5341}, {0xA2CE, 0x5345}, {0xF9DD, 0x2554}, {0xF9DE, 0x2566}, {0xF9DF, 0x2557},
    {0xF9E0, 0x2560}, {0xF9E1, 0x256C}, {0xF9E2, 0x2563}, {0xF9E3, 0x255A}, {0xF9E4, 0x2569},
    {0xF9E5, 0x255D}, {0xF9E6, 0x2552}, {0xF9E7, 0x2564}, {0xF9E8, 0x2555}, {0xF9E9, 0x255E},
    {0xF9EA, 0x256A}, {0xF9EB, 0x2561}, {0xF9EC, 0x2558}, {0xF9ED, 0x2567}, {0xF9EE, 0x255B},
    {0xF9EF, 0x2553}, {0xF9F0, 0x2565}, {0xF9F1, 0x2556}, {0xF9F2, 0x255F}, {0xF9F3, 0x256B},
    {0xF9F4, 0x2562}, {0xF9F5, 0x2559}, {0xF9F6, 0x2568}, {0xF9F7, 0x255C}, {0xF9F8, 0x2551},
    {0xF9F9, 0x2550}, {0xF9FA, 0x256D}, {0xF9FB, 0x256E}, {0xF9FC, 0x2570}, {0xF9FD, 0x256F},
    {0xF9FE, 0x2593},
};

// Checks the form of a code only: lead A1 to FE and a trail byte from one of the two ranges. A
// well-formed code may still have no reading.
bool is_valid_code(unsigned code) {
    const unsigned lead = code >> 8, t = code & 0xFF;
    return code <= 0xFFFF && lead >= 0xA1 && lead <= 0xFE &&
           ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE));
}

// Reads one code and hands back the code point, with the call's return value in *result: 4 when a
// character was written, 0 when there is none. The output starts as DEADBEEF, so a caller can tell
// that nothing was stored.
unsigned read_inc(unsigned inc, int *result) {
    unsigned ucs4 = 0xDEADBEEF;
    size_t len = 0;
    *result = big5_inc_to_ucs4(&ucs4, &len, inc);
    if (*result == 4) {
        EXPECT_EQ(len, 4u);
    }
    return ucs4;
}

TEST(Big5UnicodeTab, HoldsTheReversedPairsAndTheReverseOnlyCodes) {
    ASSERT_EQ(big5_unicode_tab_len, 13751);
    // 13710 pairs plus 41 extra codes give 13751. As the loop below finds distinct keys that each
    // come from exactly one source, this length also shows that no code of either source is left
    // out.
    ASSERT_EQ(big5_unicode_tab_len, UNICODE_BIG5_TAB_LEN + static_cast<int>(kReverseOnly.size()));

    std::map<unsigned, unsigned> forward_by_code;
    for (const tab_entry &e : unicode_big5_tab)
        forward_by_code.emplace(e.value, e.key);

    for (int i = 0; i < big5_unicode_tab_len; ++i) {
        const tab_entry &e = big5_unicode_tab[i];
        SCOPED_TRACE(testing::Message() << std::hex << e.key);
        if (i > 0) {
            ASSERT_LT(big5_unicode_tab[i - 1].key, e.key);  // ascending, no repeats
        }
        ASSERT_TRUE(is_valid_code(e.key));
        ASSERT_GE(e.value, 0x80u);
        ASSERT_LE(e.value, 0xFFFFu);
        ASSERT_FALSE(e.value >= 0xE000 && e.value <= 0xF8FF);
        const auto f = forward_by_code.find(e.key);
        const auto r = kReverseOnly.find(e.key);
        // Comparing the two "not found" results for inequality fails both when neither source has
        // the code and when both do.
        ASSERT_NE(f == forward_by_code.end(), r == kReverseOnly.end());  // exactly one source
        ASSERT_EQ(e.value, f != forward_by_code.end() ? f->second : r->second);
    }
}

TEST(Big5UnicodeTab, EveryForwardPairReversesAndReadingThenWritingGivesTheCodeBack) {
    for (const tab_entry &e : unicode_big5_tab) {
        SCOPED_TRACE(testing::Message() << std::hex << e.value);
        // The lookup is checked first in the table itself and then through the reading function,
        // so a failure shows which of the two is wrong.
        const int i = binsearch(e.value, big5_unicode_tab, big5_unicode_tab_len);
        ASSERT_GE(i, 0);
        ASSERT_EQ(big5_unicode_tab[i].value, e.key);

        int r;
        const unsigned ucs4 = read_inc(e.value, &r);
        ASSERT_EQ(r, 4);
        unsigned back = 0xDEADBEEF;
        // The round trip must end on the same code: A246 reads as U+00A2, which is written as A246
        // again.
        ASSERT_EQ(ucs4_to_big5_inc(&back, &ucs4, 4), 4);
        ASSERT_EQ(back, e.value);
    }
}

TEST(Big5UnicodeTab, ReverseOnlyCodesReadAsListedAndWriteAsTheirOwnPairsDo) {
    // Written back, each becomes the code of its character's own pair, or
    // has none.
    const std::map<unsigned, unsigned> written = {
        {0xA1FE, 0xA241}, {0xA240, 0xA242}, {0xA2CC, 0xA451}, {0xA2CE, 0xA4CA},
        {0xF9E9, 0xA2A5}, {0xF9EA, 0xA2A6}, {0xF9EB, 0xA2A7}, {0xF9F9, 0xA2A4},
        {0xF9FA, 0xA27E}, {0xF9FB, 0xA2A1}, {0xF9FC, 0xA2A2}, {0xF9FD, 0xA2A3},
    };
    // A1FE reads as U+FF0F, whose own pair is A241, so A241 comes back. A15A reads as U+2574,
    // which has no pair, so the write returns 0 and leaves the marker in place.
    for (const auto &[code, cp] : kReverseOnly) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        int r;
        const unsigned ucs4 = read_inc(code, &r);
        ASSERT_EQ(r, 4);
        EXPECT_EQ(ucs4, cp);
        unsigned back = 0xDEADBEEF;
        const auto w = written.find(code);
        const unsigned expected = w == written.end() ? 0 : w->second;
        EXPECT_EQ(ucs4_to_big5_inc(&back, &ucs4, 4), expected ? 4 : 0);
        EXPECT_EQ(back, expected ? expected : 0xDEADBEEF);
    }
}

TEST(Big5UnicodeTab, WellFormedCodesWithoutARecordHaveNoReading) {
    // The samples take the edges of the unused ranges: A3C0 to A3FE, C7FD to C8FE and FA40 to
    // FEFE.
    const unsigned codes[] = {0xA3C0, 0xA3FE, 0xC7FD, 0xC840, 0xC8FE, 0xFA40, 0xFEFE};
    for (unsigned code : codes) {
        // Ensures that the result 0 below comes from a missing record and not from a malformed
        // code.
        ASSERT_TRUE(is_valid_code(code));
        int r;
        const unsigned ucs4 = read_inc(code, &r);
        EXPECT_EQ(r, 0) << std::hex << code;
        EXPECT_EQ(ucs4, 0xDEADBEEF) << std::hex << code;
    }
    // One-byte values read as themselves. Zero is a character too, so only the result 4 tells it
    // from a failed reading.
    int r;
    EXPECT_EQ(read_inc(0x41, &r), 0x41u);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(read_inc(0, &r), 0u);
    EXPECT_EQ(r, 4);
}

}  // namespace
