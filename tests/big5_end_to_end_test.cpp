// The whole module on real text: manual pages in UTF-8 against the Big5
// bytes that an independent converter produced for them, in one call and
// in pieces of every size, and characters that Big5 lacks.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace {

using test_support::handle;

std::string read_fixture(const char *name) {
    return test_support::read_file(std::string(ICV_TESTDATA_DIR) + "/big5/" + name);
}

const std::string &sample_utf8() {
    static const std::string s = read_fixture("tw-man-sample.utf8.txt");
    return s;
}

const std::string &sample_big5() {
    static const std::string s = read_fixture("tw-man-sample.big5");
    return s;
}

struct Outcome {
    std::string out;
    size_t non_id = 0;  // sum of the successful calls' results
    bool failed = false;
};

// Feeds `in` in pieces of `piece` bytes into calls with `room` bytes of
// output each, as a caller with small buffers would, then flushes.
Outcome convert_in_pieces(const std::string &in, size_t piece, size_t room) {
    handle h;
    EXPECT_TRUE(h.is_open());
    if (!h.is_open())
        return {{}, 0, true};
    const test_support::call_outcome r = test_support::feed_in_pieces(h, in, {piece, room});
    EXPECT_EQ(r.error, 0) << "at input offset " << r.consumed << " piece " << piece << " room "
                          << room;
    return {r.output, r.result, r.result == test_support::FAILED};
}

using test_support::expect_same_bytes;

TEST(Big5EndToEnd, FixtureIsPresent) {
    ASSERT_GT(sample_utf8().size(), 100000u);
    ASSERT_GT(sample_big5().size(), 80000u);
}

TEST(Big5EndToEnd, WholeTextInOneCall) {
    handle h;
    ASSERT_TRUE(h.is_open());
    const std::string &in = sample_utf8();
    // Big5 is never longer than UTF-8 here
    const test_support::call_outcome r = test_support::convert(h, in, in.size());
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, in.size());
    const test_support::call_outcome flushed = test_support::flush(h, 64);
    EXPECT_EQ(flushed.result, 0u) << "flush";
    expect_same_bytes(r.output + flushed.output, sample_big5(), "one call");
}

TEST(Big5EndToEnd, InputInPiecesOfEverySize) {
    std::vector<size_t> pieces;
    for (size_t p = 1; p <= 64; ++p)
        pieces.push_back(p);
    for (size_t p : {127u, 1000u, 4093u, 65536u, 1u << 20})
        pieces.push_back(p);
    for (size_t p : pieces) {
        const Outcome o = convert_in_pieces(sample_utf8(), p, 1 << 20);
        ASSERT_FALSE(o.failed);
        EXPECT_EQ(o.non_id, 0u);
        expect_same_bytes(o.out, sample_big5(), "piece " + std::to_string(p));
    }
}

TEST(Big5EndToEnd, OutputRoomOfEverySize) {
    std::vector<size_t> rooms;
    for (size_t r = 1; r <= 64; ++r)
        rooms.push_back(r);
    for (size_t r : {127u, 1000u, 4093u, 65536u})
        rooms.push_back(r);
    for (size_t r : rooms) {
        const Outcome o = convert_in_pieces(sample_utf8(), sample_utf8().size(), r);
        ASSERT_FALSE(o.failed);
        expect_same_bytes(o.out, sample_big5(), "room " + std::to_string(r));
    }
}

TEST(Big5EndToEnd, SmallPiecesAndSmallRoomTogether) {
    const std::pair<size_t, size_t> cases[] = {{1, 1},   {1, 2},    {2, 3},    {3, 1},
                                               {5, 7},   {7, 5},    {13, 64},  {64, 13},
                                               {997, 1}, {4096, 3}, {1, 4096}, {65536, 2}};
    for (auto [piece, room] : cases) {
        const Outcome o = convert_in_pieces(sample_utf8(), piece, room);
        ASSERT_FALSE(o.failed);
        expect_same_bytes(o.out, sample_big5(),
                          "piece " + std::to_string(piece) + " room " + std::to_string(room));
    }
}

TEST(Big5EndToEnd, CharactersWithoutBig5CodeBecomeQuestionMarks) {
    struct Case {
        const char *what;
        std::string in;
        std::string out;
        size_t non_id;
    };
    const Case cases[] = {
        {"e acute", "caf\xC3\xA9", "caf?", 2},
        {"euro sign",
         "\xE2\x82\xAC"
         "5",
         "?5", 3},
        {"replacement character", "\xEF\xBF\xBD", "?", 3},
        {"emoji", "\xF0\x9F\x98\x80", "?", 4},
        {"surrogate", "\xED\xA0\x80", "?", 3},
        {"between ideographs", "\xE4\xB8\xAD\xC3\xA9\xE6\x96\x87\xE2\x82\xAC", "\xA4\xA4?\xA4\xE5?",
         5},
        {"all of them", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9F\x98\x80\xED\xA0\x80", "?????",
         15},
    };
    for (const Case &c : cases) {
        // In one call the result counts the UTF-8 bytes of every such character.
        const Outcome whole = convert_in_pieces(c.in, c.in.size(), 256);
        ASSERT_FALSE(whole.failed) << c.what;
        EXPECT_EQ(whole.out, c.out) << c.what;
        EXPECT_EQ(whole.non_id, c.non_id) << c.what;
        // Byte by byte the counts of the calls add up to the same.
        const Outcome bytewise = convert_in_pieces(c.in, 1, 256);
        ASSERT_FALSE(bytewise.failed) << c.what;
        EXPECT_EQ(bytewise.out, c.out) << c.what;
        EXPECT_EQ(bytewise.non_id, c.non_id) << c.what;
    }
}

TEST(Big5EndToEnd, ReplacementsInsideRealText) {
    // Every line of the sample starts with one character that Big5 lacks.
    const std::string odd[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80",
                               "\xED\xA0\x80"};
    std::string in, want;
    size_t non_id = 0, k = 0, line_start = 0;
    const std::string &text = sample_utf8(), &big5 = sample_big5();
    size_t big5_pos = 0;
    while (line_start < text.size()) {
        const size_t end = text.find('\n', line_start);
        const size_t big5_end = big5.find('\n', big5_pos);
        ASSERT_NE(end, std::string::npos);
        ASSERT_NE(big5_end, std::string::npos);
        const std::string &c = odd[k++ % 5];
        in.append(c).append(text, line_start, end + 1 - line_start);
        want.append(1, '?').append(big5, big5_pos, big5_end + 1 - big5_pos);
        non_id += c.size();
        line_start = end + 1;
        big5_pos = big5_end + 1;
    }
    for (size_t piece : {in.size(), size_t{1}, size_t{7}, size_t{61}}) {
        const Outcome o = convert_in_pieces(in, piece, 1 << 20);
        ASSERT_FALSE(o.failed);
        expect_same_bytes(o.out, want, "piece " + std::to_string(piece));
        // A call that ends on a cut-off character fails and its count is
        // not reported; only with whole input or single bytes (where such a
        // call converts nothing) do the counts add up.
        if (piece == in.size() || piece == 1) {
            EXPECT_EQ(o.non_id, non_id) << "piece " << piece;
        }
    }
}

}  // namespace
