// The complete Big5-to-Unicode table of the module that reads Big5: every
// invariant, checked over the compiled data against the Unicode-to-Big5
// pairs.
#include <gtest/gtest.h>

#include <map>

#include "encodings/big5.h"

namespace {

// The Big5 codes that no Unicode-to-Big5 pair produces, and their reading.
const std::map<unsigned, unsigned> kReverseOnly = {
    {0xA15A, 0x2574}, {0xA1C3, 0xFFE3}, {0xA1C5, 0x02CD}, {0xA1FE, 0xFF0F},
    {0xA240, 0xFF3C}, {0xA2CC, 0x5341}, {0xA2CE, 0x5345},
};

bool is_valid_code(unsigned code) {
    const unsigned lead = code >> 8, t = code & 0xFF;
    return code <= 0xFFFF && lead >= 0xA1 && lead <= 0xFE &&
           ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE));
}

unsigned read_inc(unsigned inc, int *result) {
    unsigned ucs4 = 0xDEADBEEF;
    size_t len = 0;
    *result = big5_inc_to_ucs4(&ucs4, &len, inc);
    if (*result == 4) {
        EXPECT_EQ(len, 4u);
    }
    return ucs4;
}

TEST(Big5UnicodeTab, HoldsTheReversedPairsAndTheSevenReverseOnlyCodes) {
    ASSERT_EQ(big5_unicode_tab_len, 13717);
    ASSERT_EQ(big5_unicode_tab_len, UNICODE_BIG5_TAB_LEN + static_cast<int>(kReverseOnly.size()));

    std::map<unsigned, unsigned> forward_by_code;
    for (const tab_entry &e : unicode_big5_tab) forward_by_code.emplace(e.value, e.key);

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
        ASSERT_NE(f == forward_by_code.end(), r == kReverseOnly.end());  // exactly one source
        ASSERT_EQ(e.value, f != forward_by_code.end() ? f->second : r->second);
    }
}

TEST(Big5UnicodeTab, EveryForwardPairReversesAndReadingThenWritingGivesTheCodeBack) {
    for (const tab_entry &e : unicode_big5_tab) {
        SCOPED_TRACE(testing::Message() << std::hex << e.value);
        const int i = binsearch(e.value, big5_unicode_tab, big5_unicode_tab_len);
        ASSERT_GE(i, 0);
        ASSERT_EQ(big5_unicode_tab[i].value, e.key);

        int r;
        const unsigned ucs4 = read_inc(e.value, &r);
        ASSERT_EQ(r, 4);
        unsigned back = 0xDEADBEEF;
        ASSERT_EQ(ucs4_to_big5_inc(&back, &ucs4, 4), 4);
        ASSERT_EQ(back, e.value);
    }
}

TEST(Big5UnicodeTab, TheSevenReadAsListedAndWriteAsTheirOwnPairsDo) {
    // Written back, each becomes the code of its character's own pair, or
    // has none.
    const std::map<unsigned, unsigned> written = {
        {0xA15A, 0}, {0xA1C3, 0}, {0xA1C5, 0}, {0xA1FE, 0xA241},
        {0xA240, 0xA242}, {0xA2CC, 0xA451}, {0xA2CE, 0xA4CA},
    };
    for (const auto &[code, cp] : kReverseOnly) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        int r;
        const unsigned ucs4 = read_inc(code, &r);
        ASSERT_EQ(r, 4);
        EXPECT_EQ(ucs4, cp);
        unsigned back = 0xDEADBEEF;
        const unsigned expected = written.at(code);
        EXPECT_EQ(ucs4_to_big5_inc(&back, &ucs4, 4), expected ? 4 : 0);
        EXPECT_EQ(back, expected ? expected : 0xDEADBEEF);
    }
}

TEST(Big5UnicodeTab, WellFormedCodesWithoutARecordHaveNoReading) {
    const unsigned codes[] = {0xA3C0, 0xA3FE, 0xC7FD, 0xC840,
                              0xC8FE, 0xF9DD, 0xF9FE, 0xFA40, 0xFEFE};
    for (unsigned code : codes) {
        ASSERT_TRUE(is_valid_code(code));
        int r;
        const unsigned ucs4 = read_inc(code, &r);
        EXPECT_EQ(r, 0) << std::hex << code;
        EXPECT_EQ(ucs4, 0xDEADBEEF) << std::hex << code;
    }
    int r;
    EXPECT_EQ(read_inc(0x41, &r), 0x41u);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(read_inc(0, &r), 0u);
    EXPECT_EQ(r, 4);
}

} // namespace
