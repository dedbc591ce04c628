// The run converters' ways to a three-byte code point from the four bytes
// loaded at its lead give one value for every word, whatever its bytes.
#include <gtest/gtest.h>

#include <stdint.h>

#include "modules/utf8_to_big5_block.h"

namespace {

TEST(ThreeByteCodePoint, LookupAgreesWithShiftsForEveryThreeBytes) {
    for (uint32_t low = 0; low < 1u << 24; ++low) {
        /* The byte after the character varies too; neither form reads it. */
        const uint32_t w = low | (low * 0x9Du & 0xFFu) << 24;
        ASSERT_EQ(utf8_to_big5_block::looked_up_code_point(w, w >> 16 & 0xFFu),
                  utf8_to_big5_block::shifted_code_point(w))
            << std::hex << w;
    }
}

TEST(ThreeByteCodePoint, ChineseCharactersAsWritten) {
    /* U+4E2D (E4 B8 AD) and U+9F98 (E9 BE 98), the bytes in load order. */
    EXPECT_EQ(utf8_to_big5_block::looked_up_code_point(0x41ADB8E4u, 0xAD), 0x4E2Du);
    EXPECT_EQ(utf8_to_big5_block::looked_up_code_point(0x0098BEE9u, 0x98), 0x9F98u);
}

}  // namespace
