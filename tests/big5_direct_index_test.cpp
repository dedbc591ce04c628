// The direct index that the run converter reads must say exactly what the
// descriptor's lookup says, for every value a caller can hand it.
#include <gtest/gtest.h>

#include "encodings/big5.h"
#include "encodings/big5_family_direct_indexes.h"

namespace {

// The Big5 code of BMP code point cp, or 0: the array for up to two
// UTF-8 bytes below U+0800, the three-byte one above.
unsigned big5_direct_code(unsigned cp) {
    return cp < DIRECT_INDEX_LOW_LEN ? big5_direct_index_low[cp] : big5_direct_index[cp];
}

// What the run converter reads for a three-byte sequence: 0 below U+0800.
unsigned big5_direct_code_3(unsigned cp) {
    return big5_direct_index[cp];
}

// What it reads for a sequence of up to two bytes.
unsigned big5_direct_code_2(unsigned cp) {
    return big5_direct_index_low[cp];
}

// What the index answers for any UCS-4 value: 0 for no code.
unsigned indexed_code(unsigned u) {
    if (u < 0x80)
        return u;  // ASCII has no entry: it is its own code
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
    for (unsigned u = 0; u <= 0x10FFFF; ++u)
        expect_agreement(u);
}

TEST(Big5DirectIndex, AgreesWithTheLookupAboveUnicode) {
    for (unsigned u = 0x110000; u < 0x120000; ++u)
        expect_agreement(u);
    // A sample of the rest of the 32-bit range, the top included.
    for (unsigned long long u = 0x120000; u <= 0xFFFFFFFFull; u += 0x10003) {
        expect_agreement(static_cast<unsigned>(u));
    }
    for (unsigned u : {0x7FFFFFFFu, 0x80000000u, 0x80004E00u, 0xFFFF4E00u, 0xFFFFFFFFu}) {
        expect_agreement(u);
    }
}

TEST(Big5DirectIndex, EachArrayAnswersOnlyItsOwnRange) {
    // ASCII has no entry; the three-byte array has none below U+0800, so
    // that an overlong sequence finds no code; the two-byte array holds
    // what the three-byte one leaves out.
    for (unsigned u = 0; u < 0x80; ++u)
        EXPECT_EQ(big5_direct_code(u), 0u) << u;
    for (unsigned u = 0; u < 0x800; ++u) {
        EXPECT_EQ(big5_direct_code_3(u), 0u) << std::hex << u;
        EXPECT_EQ(big5_direct_code_2(u), big5_direct_code(u)) << std::hex << u;
    }
    for (unsigned u = 0x800; u <= 0xFFFF; ++u)
        EXPECT_EQ(big5_direct_code_3(u), big5_direct_code(u)) << std::hex << u;
    for (unsigned u = 0xD000; u <= 0xDFFF; ++u)
        EXPECT_EQ(big5_direct_code_3(u), 0u) << std::hex << u;
}

}  // namespace
