/*
 * Escaping and restoring lose nothing: UTF-8 text with illegal bytes and
 * characters that Big5 lacks, written to Big5 with every such byte as a
 * hex escape, is pure ASCII; a UTF-8 to UTF-8 conversion that restores
 * the escapes gives back the original bytes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"
#include "handling_support.h"

using namespace std::string_literals;

namespace {

/* Escapes with the module, then checks that the result is pure ASCII. */
std::string escape_to_big5(const std::string &text, size_t *non_identical) {
    handling::handle h(ILLEGAL_TO_HEX | NON_ID_TO_HEX);
    EXPECT_TRUE(h.is_open());
    const size_t room = text.size() * 12 + 16;
    const handling::call_outcome r = handling::convert(h.cd(), text, room);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.consumed, text.size());
    *non_identical = r.result;
    std::string big5 = r.output + handling::flush(h.cd(), 16).output;
    for (unsigned char b : big5) EXPECT_LT(b, 0x80) << "escaped output is not ASCII";
    return big5;
}

/* A UTF-8 to UTF-8 state of the engine that restores both kinds of escape. */
class restoring_state {
public:
    restoring_state() {
        st_ = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
        st_->from_enc = &utf8_desc;
        st_->to_enc = &utf8_desc;
        opened_ = _generic_iconv_open(st_) == 1;
        st_->flags = ILLEGAL_FROM_HEX | NON_ID_FROM_HEX;
    }
    restoring_state(const restoring_state &) = delete;
    restoring_state &operator=(const restoring_state &) = delete;
    ~restoring_state() {
        _generic_iconv_close(st_);
        free(st_);
    }
    bool opened() const { return opened_; }

    /* Feeds `text` in pieces of `piece` bytes, then flushes. */
    std::string restore(const std::string &text, size_t piece) {
        std::string out_all;
        for (size_t at = 0; at < text.size(); at += piece) {
            const std::string part = text.substr(at, piece);
            auto in = handling::exact_block(part, part.size());
            /* Restoring never makes text longer; held characters add at most 5. */
            const size_t room = part.size() + 5;
            auto out = handling::exact_block({}, room);
            char *inp = in.get();
            size_t in_left = part.size();
            char *outp = out.get();
            size_t out_left = room;
            EXPECT_EQ(_generic_iconv(st_, &inp, &in_left, &outp, &out_left), 0u)
                << "errno " << errno << " at byte " << at;
            EXPECT_EQ(in_left, 0u);
            out_all.append(out.get(), static_cast<size_t>(outp - out.get()));
        }
        char buf[16];
        char *outp = buf;
        size_t out_left = sizeof buf;
        EXPECT_EQ(_generic_iconv(st_, nullptr, nullptr, &outp, &out_left), 0u);
        out_all.append(buf, sizeof buf - out_left);
        return out_all;
    }

private:
    generic_iconv_state *st_ = nullptr;
    bool opened_ = false;
};

/*
 * ASCII (a NUL included), illegal bytes of several kinds, characters of
 * two to six bytes without a Big5 code, text that looks like the start
 * of an escape, and a tail "NI" that only the flush writes out.
 */
const std::string MIXED_TEXT =
    "plain text\0 and "s
    "\x80" "lone continuation, "
    "\xC3" "A broken pair, "
    "\xE0\x80\xAF" "overlong, "
    "\xFE\xFF" "never a lead, "
    "\xC3\xA9" "\xE2\x82\xAC" "\xF0\x9F\x98\x80" "\xF8\x88\x80\x80\x80"
    "\xFC\x84\x80\x80\x80\x80" " without Big5, "
    "I" "\x80" "IL-" "\xC3\xA9" "IL--" "\xFF" "N" "\xC3\xA9" " NI";

TEST(hex_round_trip, escaped_big5_restores_to_the_original_bytes) {
    size_t non_identical = 0;
    const std::string big5 = escape_to_big5(MIXED_TEXT, &non_identical);
    EXPECT_EQ(non_identical, 2u + 3 + 4 + 5 + 6 + 2 + 2);

    restoring_state back;
    ASSERT_TRUE(back.opened());
    EXPECT_EQ(handling::hex(back.restore(big5, big5.size())), handling::hex(MIXED_TEXT));
}

/*
 * Split into pieces, held escapes carry the text across calls, the text
 * that ends in part of a prefix right before an escape included.
 */
TEST(hex_round_trip, restores_from_any_split_of_the_escaped_text) {
    size_t non_identical = 0;
    const std::string big5 = escape_to_big5(MIXED_TEXT, &non_identical);
    for (size_t piece = 1; piece <= 13; ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        restoring_state back;
        ASSERT_TRUE(back.opened());
        EXPECT_EQ(handling::hex(back.restore(big5, piece)), handling::hex(MIXED_TEXT));
    }
}

}  // namespace
