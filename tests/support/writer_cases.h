/*
 * Single calls of the writers of CP950 and Big5-HKSCS whose outcome is the
 * writer's own: characters above the basic plane, the euro sign, a code
 * kept where others read it another way, and illegal input that never
 * takes the next character with it. A table of rows, each naming its
 * writer as the writers' test support does, run through the loaded
 * modules and through every variant of the writer, each forced.
 */
#ifndef TESTS_SUPPORT_WRITER_CASES_H
#define TESTS_SUPPORT_WRITER_CASES_H

#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace test_support {

struct writer_case {
    const char *writer; /* "cp950", "big5hkscs" */
    call_case call;
};

/* Failure messages name the case instead of dumping its bytes. */
inline void PrintTo(const writer_case &c, std::ostream *os) {
    *os << c.writer << " " << c.call.name;
}

inline std::vector<writer_case> writer_cases() {
    const std::string above_the_basic_plane = "\xF0\xA1\xB5\x93"; /* U+21D53 */
    const std::string euro = "\xE2\x82\xAC";
    return {
        {"big5hkscs", {"above_the_basic_plane", 0, above_the_basic_plane, "\x87\x7B", 0, 0, 4, 8}},
        /* CP950 has none: the replacement, counted as four bytes. */
        {"cp950", {"above_the_basic_plane_replaced", 0, above_the_basic_plane, "?", 4, 0, 4, 8}},
        {"cp950", {"euro_sign", 0, euro, "\xA3\xE1", 0, 0, 3, 8}},
        {"big5hkscs", {"euro_sign_replaced", 0, euro, "?", 3, 0, 3, 8}},
        /* U+5605 keeps its code. */
        {"big5hkscs", {"code_kept", 0, "\xE5\x98\x85", "\x9D\xEF", 0, 0, 3}},
        {"cp950",
         {"illegal_lead_skipped_alone", ILLEGAL_SKIP,
          "\xC3"
          "A",
          "A", 0, 0, 2}},
        {"big5hkscs",
         {"illegal_lead_after_a_pair_first_character", ILLEGAL_SKIP,
          "\xC3\x8A\xC3"
          "A",
          "\x88\x66"
          "A",
          0, 0, 4}},
    };
}

}  // namespace test_support

#endif
