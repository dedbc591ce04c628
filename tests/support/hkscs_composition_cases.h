/*
 * The two-character codes of Big5-HKSCS written in pieces: a table of
 * cases, each a sequence of calls with their expected outcomes and the
 * flush, run through the loaded module and through every variant of the
 * writer, each forced.
 */
#ifndef TESTS_SUPPORT_HKSCS_COMPOSITION_CASES_H
#define TESTS_SUPPORT_HKSCS_COMPOSITION_CASES_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace test_support {

struct piece {
    std::string in;
    size_t room;
    size_t result;  // FAILED or the call's count
    int err;
    size_t consumed;
    std::string out;
};

struct composition_case {
    const char *what;
    std::vector<piece> calls;
    size_t flush_room;
    std::string flushed;
    size_t short_flush_room = 0;  // if not 0: a flush with this room fails first
};

/* Runs one case on a fresh handle. */
inline void run_composition_case(const handle &h, const composition_case &c) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const piece &p = c.calls[i];
        SCOPED_TRACE(testing::Message() << "call " << i);
        const call_outcome r = convert(h, p.in, p.room);
        EXPECT_EQ(r.result, p.result);
        if (p.result == FAILED) {
            EXPECT_EQ(r.error, p.err);
        }
        EXPECT_EQ(r.consumed, p.consumed);
        EXPECT_EQ(r.output, p.out);
    }
    if (c.short_flush_room != 0) {
        const call_outcome none = flush(h, c.short_flush_room);
        EXPECT_EQ(none.result, FAILED);
        EXPECT_EQ(none.error, E2BIG);
        EXPECT_EQ(none.output, "");
    }
    const call_outcome fl = flush(h, c.flush_room);
    EXPECT_EQ(fl.result, 0u);
    EXPECT_EQ(fl.output, c.flushed);
}

inline const std::string E_CIRC = "\xC3\x8A", E_CIRC_SMALL = "\xC3\xAA", MACRON = "\xCC\x84",
                         CARON = "\xCC\x8C";

/* UTF-8 to Big5-HKSCS: the pairs and the lone first characters. */
inline std::vector<composition_case> hkscs_writing_cases() {
    constexpr size_t FAIL = FAILED;
    return {
        {"pair in one call", {{E_CIRC + MACRON, 64, 0, 0, 4, "\x88\x62"}}, 64, ""},
        {"all four and the lone ones",
         {{E_CIRC + MACRON + E_CIRC + CARON + E_CIRC_SMALL + MACRON + E_CIRC_SMALL + CARON +
               E_CIRC + "x" + E_CIRC_SMALL,
           64, 0, 0, 21, "\x88\x62\x88\x64\x88\xA3\x88\xA5\x88\x66x"}},
         64,
         "\x88\xA7"},
        {"cut between the two characters",
         {{E_CIRC, 64, 0, 0, 2, ""}, {MACRON + "x", 64, 0, 0, 3, "\x88\x62x"}},
         64,
         ""},
        {"cut inside the second character",
         {{E_CIRC + "\xCC", 64, FAIL, EINVAL, 2, ""}, {"\xCC\x84", 64, 0, 0, 2, "\x88\x62"}},
         64,
         ""},
        {"cut inside a character that refutes",
         {{E_CIRC + "\xE4", 64, FAIL, EINVAL, 2, ""},
          {"\xE4\xB8\xAD", 64, 0, 0, 3, "\x88\x66\xA4\xA4"}},
         64,
         ""},
        {"refuted by the next character",
         {{E_CIRC, 64, 0, 0, 2, ""},
          {"A", 64, 0, 0, 1,
           "\x88\x66"
           "A"}},
         64,
         ""},
        {"refuted by a character that starts a pair",
         {{E_CIRC + E_CIRC + CARON, 64, 0, 0, 6, "\x88\x66\x88\x64"}},
         64,
         ""},
        {"held at the end of the input, written by the flush",
         {{"x" + E_CIRC, 64, 0, 0, 3, "x"}},
         64,
         "\x88\x66"},
        {"held, then a flush without room for it", {{E_CIRC, 8, 0, 0, 2, ""}}, 2, "\x88\x66", 1},
        {"no room for the pair's code",
         {{E_CIRC + MACRON, 1, FAIL, E2BIG, 0, ""}, {E_CIRC + MACRON, 2, 0, 0, 4, "\x88\x62"}},
         64,
         ""},
        {"held, then no room for the refuted character",
         {{E_CIRC, 64, 0, 0, 2, ""},
          {"A", 1, FAIL, E2BIG, 0, ""},
          {"A", 3, 0, 0, 1,
           "\x88\x66"
           "A"}},
         64,
         ""},
        {"held, then no room for the completed pair",
         {{E_CIRC, 64, 0, 0, 2, ""},
          {CARON, 1, FAIL, E2BIG, 0, ""},
          {CARON, 2, 0, 0, 2, "\x88\x64"}},
         64,
         ""},
    };
}

/* Pairs, lone first characters and others, to be cut anywhere: every cut
   must give the output of one call. */
inline std::string hkscs_cut_text() {
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += E_CIRC + MACRON + "a" + E_CIRC + E_CIRC_SMALL + CARON + "\xE4\xB8\xAD" +
                E_CIRC_SMALL + E_CIRC + "\xF0\xA1\xB5\x93";
    return text;
}

/* The cuts of hkscs_cut_text: {bytes offered per call, output room}. */
inline std::vector<std::pair<size_t, size_t>> hkscs_cuts() {
    std::vector<std::pair<size_t, size_t>> cuts;
    for (size_t piece = 1; piece <= 9; ++piece)
        for (size_t room : {size_t{2}, size_t{3}, size_t{5}, size_t{64}})
            cuts.emplace_back(piece, room);
    return cuts;
}

}  // namespace test_support

#endif
