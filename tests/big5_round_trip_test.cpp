// The lossless round trip through both built modules: any bytes (without
// literal escapes) converted to Big5 with ILLEGAL_TO_HEX|NON_ID_TO_HEX and
// back with ILLEGAL_FROM_HEX|NON_ID_FROM_HEX are exactly the original
// bytes, in one call and in pieces, on random inputs and on the corpora.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace {

constexpr int kToHex = ILLEGAL_TO_HEX | NON_ID_TO_HEX;
constexpr int kFromHex = ILLEGAL_FROM_HEX | NON_ID_FROM_HEX;

const test_support::entry_points &to_big5() {
    static const test_support::entry_points e =
        test_support::loaded_module(ICV_MODULE_DIR "/UTF-8%BIG5.so").entries();
    return e;
}

const test_support::entry_points &from_big5() {
    static const test_support::entry_points e =
        test_support::loaded_module(ICV_MODULE_DIR "/BIG5%UTF-8.so").entries();
    return e;
}

std::string convert(const test_support::entry_points &m, const std::string &in, int flags,
                    size_t piece, size_t room) {
    test_support::handle h(m, flags);
    EXPECT_TRUE(h.is_open());
    const test_support::call_outcome r = test_support::feed_in_pieces(h, in, {piece, room});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.consumed, in.size());
    return r.output;
}

std::string round_trip(const std::string &in, size_t piece, size_t room) {
    return convert(from_big5(), convert(to_big5(), in, kToHex, piece, room), kFromHex, piece, room);
}

bool has_literal_escape(const std::string &s) {
    return s.find("IL--") != std::string::npos || s.find("NI--") != std::string::npos;
}

using test_support::expect_same_bytes;

// Chinese text, characters that Big5 lacks, malformed UTF-8, raw bytes of
// every value and the letters of escapes, mixed; it ends on ASCII, since a
// sequence cut off by the end of the input is no character to convert.
std::string random_input(std::mt19937 &rng) {
    using namespace std::string_literals;
    static const std::string pieces[] = {
        "\xE4\xB8\x80",
        "\xE4\xB8\xAD\xE6\x96\x87",
        "\xE5\x8D\x81",
        "\xE3\x80\x80",  // 一 中文 十
        "caf\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xED\xA0\x80",  // é € 😀 D800
        "\xC3"
        "A",
        "\xE4\xB8"
        "A",
        "\xE0\x80\xAF",
        "\xF8\x88\x80\x80\x80",
        "\xC0\xAF",
        "I",
        "L",
        "N",
        "-",
        "IL-",
        "NI-",
        "IL",
        "4",
        "C",
        "f",
        "\n",
        "\0"s,
    };
    std::string s;
    const size_t n = 1 + rng() % 80;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 3 == 0) {
            s += static_cast<char>(rng() % 256);
        } else {
            s += pieces[rng() % std::size(pieces)];
        }
    }
    return s + "x";
}

TEST(Big5RoundTrip, RandomBytesComeBackExactly) {
    std::mt19937 rng(1221);
    int tried = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string in = random_input(rng);
        if (has_literal_escape(in))
            continue;
        ++tried;
        const std::string what = "round " + std::to_string(round);
        expect_same_bytes(round_trip(in, in.size(), in.size() * 24 + 32), in, what + " one call");
        // Room for the longest escape, of a six-byte sequence: 36 bytes.
        const size_t piece = 1 + rng() % 9, room = 36 + rng() % 20;
        expect_same_bytes(
            round_trip(in, piece, room), in,
            what + " piece " + std::to_string(piece) + " room " + std::to_string(room));
        if (HasFailure())
            return;
    }
    EXPECT_GT(tried, 2000);
}

std::string gunzip(const std::string &path) {
    gzFile f = gzopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    std::string s;
    if (f == nullptr)
        return s;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    gzclose(f);
    return s;
}

TEST(Big5RoundTrip, CorporaComeBackExactly) {
    for (const char *name : {"tw-cjk.txt.gz", "tw-man.txt.gz", "tw-po.txt.gz"}) {
        const std::string text = gunzip(std::string(ICV_TESTDATA_DIR) + "/bench/" + name);
        ASSERT_GT(text.size(), 100000u) << name;
        ASSERT_FALSE(has_literal_escape(text)) << name;
        expect_same_bytes(round_trip(text, text.size(), text.size() * 2 + 64), text,
                          std::string(name) + " one call");
        expect_same_bytes(round_trip(text, 4093, 1021), text, std::string(name) + " in pieces");
    }
}

}  // namespace
