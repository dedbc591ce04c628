/*
 * Escaping and restoring lose nothing: UTF-8 text with illegal bytes and
 * characters that Big5 lacks, written to Big5 with every such byte as a
 * hex escape, is pure ASCII; a UTF-8 to UTF-8 conversion that restores
 * the escapes gives back the original bytes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

using namespace std::string_literals;

namespace {

/* Escapes with the module, then checks that the result is pure ASCII. */
std::string escape_to_big5(const std::string &text, size_t *non_identical) {
    test_support::handle h(ILLEGAL_TO_HEX | NON_ID_TO_HEX);
    EXPECT_TRUE(h.is_open());
    const size_t room = text.size() * 12 + 16;
    const test_support::call_outcome r = test_support::convert(h, text, room);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.consumed, text.size());
    *non_identical = r.result;
    std::string big5 = r.output + test_support::flush(h, 16).output;
    for (unsigned char b : big5)
        EXPECT_LT(b, 0x80) << "escaped output is not ASCII";
    return big5;
}

/* Restores both kinds of escape in `text`, fed in pieces of `piece` bytes,
 * through a UTF-8 to UTF-8 state of the engine. */
std::string restore(const std::string &text, size_t piece) {
    test_support::handle back(&utf8_desc, &utf8_desc, ILLEGAL_FROM_HEX | NON_ID_FROM_HEX);
    EXPECT_TRUE(back.is_open());
    /* Restoring never makes text longer; held characters add at most 5. */
    const test_support::call_outcome r =
        test_support::feed_in_pieces(back, text, {piece, piece + 5});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.consumed, text.size());
    return r.output;
}

/*
 * ASCII (a NUL included), illegal bytes of several kinds, characters of
 * two to six bytes without a Big5 code, text that looks like the start
 * of an escape, and a tail "NI" that only the flush writes out.
 */
const std::string MIXED_TEXT =
    "plain text\0 and "s
    "\x80"
    "lone continuation, "
    "\xC3"
    "A broken pair, "
    "\xE0\x80\xAF"
    "overlong, "
    "\xFE\xFF"
    "never a lead, "
    "\xC3\xA9"
    "\xE2\x82\xAC"
    "\xF0\x9F\x98\x80"
    "\xF8\x88\x80\x80\x80"
    "\xFC\x84\x80\x80\x80\x80"
    " without Big5, "
    "I"
    "\x80"
    "IL-"
    "\xC3\xA9"
    "IL--"
    "\xFF"
    "N"
    "\xC3\xA9"
    " NI";

TEST(HexRoundTrip, escaped_big5_restores_to_the_original_bytes) {
    size_t non_identical = 0;
    const std::string big5 = escape_to_big5(MIXED_TEXT, &non_identical);
    EXPECT_EQ(non_identical, 2u + 3 + 4 + 5 + 6 + 2 + 2);

    EXPECT_EQ(test_support::hex(restore(big5, big5.size())), test_support::hex(MIXED_TEXT));
}

/*
 * Split into pieces, held escapes carry the text across calls, the text
 * that ends in part of a prefix right before an escape included.
 */
TEST(HexRoundTrip, restores_from_any_split_of_the_escaped_text) {
    size_t non_identical = 0;
    const std::string big5 = escape_to_big5(MIXED_TEXT, &non_identical);
    for (size_t piece = 1; piece <= 13; ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        EXPECT_EQ(test_support::hex(restore(big5, piece)), test_support::hex(MIXED_TEXT));
    }
}

}  // namespace
