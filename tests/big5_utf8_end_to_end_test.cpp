// The Big5 to UTF-8 module on real text: the Big5 manual pages back to
// their UTF-8, in one call and fed in pieces of many sizes with little
// output room; and, on text mixed with illegal bytes, output that does not
// depend on how the input was cut, for every handling flag.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <random>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace {

std::string read_fixture(const char *name) {
    return test_support::read_file(std::string(ICV_TESTDATA_DIR) + "/big5/" + name);
}

const std::string &sample_big5() {
    static const std::string s = read_fixture("tw-man-sample.big5");
    return s;
}

const std::string &sample_utf8() {
    static const std::string s = read_fixture("tw-man-sample.utf8.txt");
    return s;
}

// Fed in pieces of `piece` bytes into calls with `room` bytes of output.
test_support::call_outcome in_pieces(const std::string &in, int flags, size_t piece, size_t room) {
    test_support::handle h(flags);
    EXPECT_TRUE(h.is_open());
    return test_support::feed_in_pieces(h, in, {piece, room});
}

using test_support::expect_same_bytes;

TEST(Big5Utf8EndToEnd, ManualPagesBackToTheirUtf8InOneCall) {
    ASSERT_GT(sample_big5().size(), 80000u);
    void *h = _icv_open();
    ASSERT_NE(h, reinterpret_cast<void *>(-1));
    const std::string &in = sample_big5();
    std::string out(in.size() * 2, '\0');  // two Big5 bytes become at most three
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    EXPECT_EQ(_icv_iconv(h, &ip, &il, &op, &ol), 0u);
    EXPECT_EQ(il, 0u);
    out.resize(out.size() - ol);
    _icv_close(h);
    expect_same_bytes(out, sample_utf8(), "one call");
}

TEST(Big5Utf8EndToEnd, ManualPagesInOddPiecesWithSmallRoom) {
    const std::pair<size_t, size_t> cases[] = {
        {1, 3},
        {1, 4},
        {2, 3},
        {3, 5},
        {5, 7},
        {7, 3},
        {13, 64},
        {64, 13},
        {997, 3},
        {4096, 4},
        {1, 4096},
        {65536, 3},
        {1u << 20, 1u << 20},
    };
    for (auto [piece, room] : cases) {
        const test_support::call_outcome o = in_pieces(sample_big5(), 0, piece, room);
        EXPECT_EQ(o.result, 0u);
        expect_same_bytes(o.output, sample_utf8(),
                          "piece " + std::to_string(piece) + " room " + std::to_string(room));
    }
}

// Big5 text with illegal bytes, codes without a reading, cut-off leads
// and leads before ASCII mixed in.
std::string mixed_input(std::mt19937 &rng, size_t n) {
    static const char *const junk[] = {"\x80",     "\xFF",     "\xA0",     "\xA4\n",   "\xA4?",
                                       "\xA4\x80", "\xC8\x40", "\xFE\xFE", "\xF9\xFE", "\xA4",
                                       "IL--",     "NI--4",    "IL--C8"};
    const std::string &text = sample_big5();
    std::string s;
    while (s.size() < n) {
        if (rng() % 4 == 0) {
            s += junk[rng() % std::size(junk)];
        } else {
            size_t at = rng() % (text.size() - 16);
            while (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0x80)
                --at;  // a boundary
            s += text.substr(at, 1 + rng() % 12);
        }
    }
    return s;
}

TEST(Big5Utf8EndToEnd, OutputDoesNotDependOnHowTheInputWasCut) {
    std::mt19937 rng(20261221);
    const int flag_words[] = {0,
                              ILLEGAL_SKIP,
                              SUBST_INVALID,
                              ILLEGAL_TO_HEX,
                              ILLEGAL_SKIP | NON_ID_TO_HEX,
                              SUBST_INVALID | ILLEGAL_TO_HEX | NON_ID_SKIP | NON_ID_TRANSLIT};
    for (int round = 0; round < 40; ++round) {
        const std::string in = mixed_input(rng, 64 + rng() % 400);
        for (int flags : flag_words) {
            const test_support::call_outcome whole =
                in_pieces(in, flags, in.size(), in.size() * 12 + 16);
            for (auto [piece, room] :
                 {std::pair<size_t, size_t>{1, 12}, {2, 13}, {3, 25}, {7, 64}}) {
                const test_support::call_outcome cut = in_pieces(in, flags, piece, room);
                const std::string what = "round " + std::to_string(round) + " flags " +
                                         std::to_string(flags) + " piece " + std::to_string(piece);
                EXPECT_EQ(cut.result, whole.result) << what;
                EXPECT_EQ(cut.error, whole.error) << what;
                EXPECT_EQ(cut.consumed, whole.consumed) << what;
                expect_same_bytes(cut.output, whole.output, what);
            }
        }
    }
}

}  // namespace
