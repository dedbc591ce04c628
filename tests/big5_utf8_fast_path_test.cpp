// The Big5 to UTF-8 module's conversion call runs the loop compiled for
// its two encodings and a run converter that reads the direct index. The
// index must read every code as the bisection does, and the call must
// agree with _generic_iconv, call by call, in every configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encodings/big5.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

using test_support::call_outcome;
using test_support::handle;

// The reader's masks say of every code with an ASCII trail byte what the
// complete table says: whether it reads as a character.
TEST(Big5ReadingIndex, AsciiTrailMasksAgreeWithTheTable) {
    EXPECT_EQ(big5_unicode_tab_len, BIG5_UNICODE_TAB_LEN);
    EXPECT_EQ(big5_reading_index.first_lead, BIG5_FIRST_LEAD);
    for (unsigned lead = BIG5_FIRST_LEAD; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0x7E; ++trail) {
            const unsigned code = lead << 8 | trail;
            const bool reads = binsearch(code, big5_unicode_tab, big5_unicode_tab_len) >= 0;
            const bool masked =
                big5_family_reads_ascii_trail<BIG5_FIRST_LEAD, big5_ascii_trail_codes>(lead, trail);
            ASSERT_EQ(masked, reads) << std::hex << code;
        }
    }
}

TEST(Big5ReadingIndex, ReadsEveryCodeAsTheBisectionDoes) {
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const int i = binsearch(code, big5_unicode_tab, big5_unicode_tab_len);
        const unsigned want = i < 0 ? 0 : big5_unicode_tab[i].value;
        ASSERT_EQ(big5_family_index_ucs4(big5_reading_index, code >> 8, code & 0xFF), want)
            << std::hex << code;
        if (code < 0x100)
            continue;  // one-byte incs read as themselves
        unsigned ucs4 = 0xDEADBEEF;
        size_t len = 0;
        ASSERT_EQ(big5_inc_to_ucs4(&ucs4, &len, code), want ? 4 : 0) << std::hex << code;
        if (want != 0) {
            ASSERT_EQ(ucs4, want) << std::hex << code;
        }
    }
}

// Big5 text that reaches every path: ASCII, codes with and without a
// reading (the seven that only read among them), illegal bytes, leads
// before ASCII and before bad trail bytes, NULs, escapes and their
// fragments, and a cut-off lead at the end.
std::string awkward_text() {
    std::string t = test_support::read_file(ICV_TESTDATA_DIR "/sample/sample.big5").substr(0, 600);
    t += "\xA1\x5A\xA1\xC3\xA1\xC5\xA1\xFE\xA2\x40\xA2\xCC\xA2\xCE "s;
    t += "\xC8\x40\xF9\xFE\xFE\xFE\xA3\xC0 \x80\xA0\xFF\xA4\n\xA4?\xA4\x80\xA4\xFF"s;
    t += "a\0b\0"s;
    t += test_support::AWKWARD_ESCAPES + "NI--A4NI--40 "s + test_support::CUT_ESCAPE;
    t += "\xA4\x40\xA4\xA4\xA4"s;
    return t;
}

using entry_point = size_t (*)(void *, char **, size_t *, char **, size_t *);

size_t generic_entry(void *cd, char **in, size_t *il, char **out, size_t *ol) {
    return _generic_iconv(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
}

std::vector<call_outcome> drive(entry_point call, int flags, const std::string &text, size_t piece,
                                size_t room) {
    return test_support::calls_in_pieces(handle(test_support::linked_module(call), flags), text,
                                         piece, room);
}

TEST(Big5Utf8ConversionCall, AgreesWithTheGenericLoop) {
    const std::string text = awkward_text();
    for (int flags : test_support::FLAG_WORDS) {
        for (auto [piece, room] : test_support::AGREEMENT_SHAPES) {
            SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags << std::dec
                                            << " piece " << piece << " room " << room);
            EXPECT_EQ(drive(_icv_iconv, flags, text, piece, room),
                      drive(generic_entry, flags, text, piece, room));
        }
    }
}

TEST(Big5Utf8ConversionCall, StringModeAgreesWithTheGenericLoop) {
    const std::string text = awkward_text();
    for (int flag : {0, 1, 2, 3}) {  // SKIP_NUL and SUBST_INVALID
        for (size_t room : {size_t{3}, size_t{40}, size_t{4096}}) {
            auto run = [&](entry_point call) {
                handle h(test_support::linked_module(call), flag);
                h->via_iconvstr = 1;
                return test_support::convert(h, text, room);
            };
            EXPECT_EQ(run(_icv_iconv), run(generic_entry)) << "flag " << flag << " room " << room;
        }
    }
}

}  // namespace
