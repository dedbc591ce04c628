// The direct index that the run converter reads must say exactly what the
// descriptor's lookup says, for every value a caller can hand it.
#include <gtest/gtest.h>

#include <set>

#include "encodings/big5.h"
#include "encodings/big5_direct_index.h"

namespace {

// What the index answers for any UCS-4 value: 0 for no code.
unsigned indexed_code(unsigned u) {
    if (u < 0x80) return u;  // ASCII has no entry: it is its own code
    return u <= 0xFFFF ? big5_direct_code(u) : 0;
}

void expect_agreement(unsigned u) {
    unsigned inc = 0xDEADBEEF;
    const int r = ucs4_to_big5_inc(&inc, &u, 4);
    const unsigned code = indexed_code(u);
    if (u != 0 && code == 0) {
        ASSERT_EQ(r, 0) << std::hex << u;
    } else {
        ASSERT_EQ(r, 4) << std::hex << u;
        ASSERT_EQ(inc, code) << std::hex << u;
    }
}

TEST(Big5DirectIndex, AgreesWithTheLookupForEveryCodePoint) {
    for (unsigned u = 0; u <= 0x10FFFF; ++u) expect_agreement(u);
}

TEST(Big5DirectIndex, AgreesWithTheLookupAboveUnicode) {
    for (unsigned u = 0x110000; u < 0x120000; ++u) expect_agreement(u);
    // A sample of the rest of the 32-bit range, the top included.
    for (unsigned long long u = 0x120000; u <= 0xFFFFFFFFull; u += 0x10003) {
        expect_agreement(static_cast<unsigned>(u));
    }
    for (unsigned u : {0x7FFFFFFFu, 0x80000000u, 0x80004E00u, 0xFFFF4E00u, 0xFFFFFFFFu}) {
        expect_agreement(u);
    }
}

TEST(Big5DirectIndex, RowsAreSharedOnlyByEmptyPages) {
    // Row 0 is the empty row; every other row serves exactly one page and
    // holds at least one code; ASCII has no entry.
    for (unsigned c = 0; c < 256; ++c) EXPECT_EQ(big5_direct_codes[0][c], 0u);
    for (unsigned u = 0; u < 0x80; ++u) EXPECT_EQ(big5_direct_code(u), 0u);
    std::set<unsigned> rows;
    for (unsigned p = 0; p < 256; ++p) {
        const unsigned row = big5_direct_page[p];
        if (row == 0) continue;
        EXPECT_TRUE(rows.insert(row).second) << "row " << row << " serves two pages";
        bool any = false;
        for (unsigned c = 0; c < 256; ++c) any |= big5_direct_codes[row][c] != 0;
        EXPECT_TRUE(any) << "page " << std::hex << p << " has a row without codes";
    }
    EXPECT_EQ(rows.size(), *rows.rbegin());  // rows 1..n, none left out
}

}  // namespace
