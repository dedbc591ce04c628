// Lookup between UCS-4 and Big5 incs: the bisection and the two
// conversions that the descriptor installs.
#include <gtest/gtest.h>

#include <vector>

#include "encodings/big5.h"

namespace {

// Marks an inc or a UCS-4 value that a failing lookup must leave as it was.
constexpr unsigned kUntouched = 0xDEADBEEF;

// The result is an index into the table, or -1 for no match. A length of zero or less must be
// answered before any record is read, as the table pointer is null here.
TEST(Big5Binsearch, EmptyAndSingleRecordTables) {
    EXPECT_EQ(binsearch(0, nullptr, 0), -1);  // must not read the table
    EXPECT_EQ(binsearch(0, nullptr, -5), -1);
    const tab_entry one[] = {{0x100, 7}};
    EXPECT_EQ(binsearch(0x100, one, 1), 0);
    EXPECT_EQ(binsearch(0xFF, one, 1), -1);
    EXPECT_EQ(binsearch(0x101, one, 1), -1);
}

// Each key must be found at its own index, which holds only if the keys are unique and in the
// order that the bisection expects.
TEST(Big5Binsearch, FindsEveryKeyAndNothingBetween) {
    const int n = UNICODE_BIG5_TAB_LEN;
    for (int i = 0; i < n; ++i) {
        const unsigned key = unicode_big5_tab[i].key;
        ASSERT_EQ(binsearch(key, unicode_big5_tab, n), i);
        // key + 1 is a gap only if the next record does not hold it. The last key has no next
        // record, so the values above the table are tried after the loop.
        if (i + 1 < n && unicode_big5_tab[i + 1].key != key + 1) {
            ASSERT_EQ(binsearch(key + 1, unicode_big5_tab, n), -1);
        }
    }
    // Keys compare unsigned: values with the top bit set are above all keys.
    EXPECT_EQ(binsearch(0x80000000u, unicode_big5_tab, n), -1);
    EXPECT_EQ(binsearch(0xFFFFFFFFu, unicode_big5_tab, n), -1);
    EXPECT_EQ(binsearch(0, big5_unicode_tab, big5_unicode_tab_len), 0);
}

int to_inc(unsigned ucs4, unsigned *inc) {
    return ucs4_to_big5_inc(inc, &ucs4, 4);
}

TEST(Big5Lookup, AgreesWithTheTableForEveryCodePoint) {
    // Indexed by code point, with 0 for no record; every key must therefore lie below 0x110000.
    std::vector<unsigned> expected(0x110000, 0);
    for (const tab_entry &e : unicode_big5_tab)
        expected[e.key] = e.value;
    for (unsigned u = 0; u < 0x110000; ++u) {
        unsigned inc = kUntouched;
        const int r = to_inc(u, &inc);
        // ASCII comes first because it maps to itself, and U+0000 would otherwise look like a code
        // point without a record.
        if (u < 0x80) {
            ASSERT_EQ(r, 4) << std::hex << u;
            ASSERT_EQ(inc, u);
        } else if (expected[u] != 0) {
            ASSERT_EQ(r, 4) << std::hex << u;
            ASSERT_EQ(inc, expected[u]) << std::hex << u;
        } else {
            ASSERT_EQ(r, 0) << std::hex << u;
            ASSERT_EQ(inc, kUntouched) << std::hex << u;
        }
    }
}

// These expected values are written out, so they also catch a wrong table record, which the test
// above would accept. 0x80000041 must not pass for 0x41.
TEST(Big5Lookup, Examples) {
    struct Case {
        unsigned ucs4;
        int result;
        unsigned inc;
    };
    const Case cases[] = {
        {0x0000, 4, 0x00},           {0x0041, 4, 0x41},           {0x007F, 4, 0x7F},
        {0x0080, 0, kUntouched},     {0x00A2, 4, 0xA246},         {0xFF64, 4, 0xA14E},
        {0x3000, 4, 0xA140},         {0x4E00, 4, 0xA440},         {0xFA0C, 4, 0xC94A},
        {0x20AC, 0, kUntouched},     {0xFFFD, 0, kUntouched},     {0xE000, 0, kUntouched},
        {0x10000, 0, kUntouched},    {0x110000, 0, kUntouched},   {0x7FFFFFFF, 0, kUntouched},
        {0x80000000, 0, kUntouched}, {0x80000041, 0, kUntouched}, {0xFFFFFFFF, 0, kUntouched},
    };
    for (const Case &c : cases) {
        unsigned inc = kUntouched;
        EXPECT_EQ(to_inc(c.ucs4, &inc), c.result) << std::hex << c.ucs4;
        EXPECT_EQ(inc, c.inc) << std::hex << c.ucs4;
    }
}

// The length argument does not limit the reading: with 12 bytes or with 0, the first value is
// converted and the result is 4.
TEST(Big5Lookup, ConvertsOnlyTheFirstValueWhateverTheLength) {
    const unsigned run[] = {0x4E00, 0x41, 0x20AC};
    unsigned inc = kUntouched;
    EXPECT_EQ(ucs4_to_big5_inc(&inc, run, sizeof run), 4);
    EXPECT_EQ(inc, 0xA440u);
    EXPECT_EQ(ucs4_to_big5_inc(&inc, run, 0), 4);
    EXPECT_EQ(inc, 0xA440u);
}

// On success both the result and len are 4. On failure the result is 0 and both outputs keep their
// start values, 99 being the one for len.
TEST(Big5IncToUcs4, OneByteAndUnknownTwoByteIncs) {
    struct Case {
        unsigned inc;
        int result;
        unsigned ucs4;
        size_t len;
    };
    const Case cases[] = {
        {0x41, 4, 0x41, 4},
        {0x00, 4, 0x00, 4},
        {0x7F, 4, 0x7F, 4},
        // The reverse table holds only the NUL pair.
        {0xA440, 0, kUntouched, 99},
        {0xFEFE, 0, kUntouched, 99},
        {0x0100, 0, kUntouched, 99},
    };
    for (const Case &c : cases) {
        unsigned ucs4 = kUntouched;
        size_t len = 99;
        EXPECT_EQ(big5_inc_to_ucs4(&ucs4, &len, c.inc), c.result) << std::hex << c.inc;
        EXPECT_EQ(ucs4, c.ucs4) << std::hex << c.inc;
        EXPECT_EQ(len, c.len) << std::hex << c.inc;
    }
}

// An inc that is not ASCII must be two bytes long: 0x80 has one, 0x123456 three and 0x12345678
// four, so each trips the assertion.
TEST(Big5IncToUcs4DeathTest, RejectsIncsNoReaderProduces) {
    unsigned ucs4;
    size_t len;
    EXPECT_DEATH(big5_inc_to_ucs4(&ucs4, &len, 0x80), "len == 2");
    EXPECT_DEATH(big5_inc_to_ucs4(&ucs4, &len, 0x123456), "len == 2");
    EXPECT_DEATH(big5_inc_to_ucs4(&ucs4, &len, 0x12345678), "len == 2");
}

}  // namespace
