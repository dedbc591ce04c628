/*
 * A control request that changes the restoring flags while part of an
 * escape is held: a table of cases, each a first call that ends inside an
 * escape, the new flag word, a second call and what all the calls and the
 * flush give together. Run through the loaded modules in both directions,
 * and the rows from UTF-8 through every variant of every writer, each
 * forced.
 */
#ifndef TESTS_SUPPORT_HELD_ESCAPE_CASES_H
#define TESTS_SUPPORT_HELD_ESCAPE_CASES_H

#include <ostream>

#include "generic_iconv/generic_iconv.h"

namespace test_support {

struct held_escape_case {
    const char *name;
    const char *module; /* file name in the module directory */
    int flags_before;
    const char *first; /* ends inside an escape */
    int flags_after;   /* set with CTL_SET_BEHAVIOR */
    const char *second;
    const char *expected; /* all calls and the flush together */
};

/* The module whose rows the writers from UTF-8 take too. */
inline constexpr char FROM_UTF8_MODULE[] = "UTF-8%BIG5.so";

inline constexpr held_escape_case held_escape_cases[] = {
    {"utf8_big5_illegal_prefix_cleared", FROM_UTF8_MODULE, ILLEGAL_FROM_HEX, "abIL-", 0, "xy",
     "abIL-xy"},
    {"utf8_big5_non_id_prefix_cleared", FROM_UTF8_MODULE, NON_ID_FROM_HEX, "abNI--4", 0, "1y",
     "abNI--41y"},
    {"utf8_big5_cleared_before_a_chinese_character", FROM_UTF8_MODULE, ILLEGAL_FROM_HEX, "IL",
     ILLEGAL_SKIP, "\xE4\xB8\xAD", "IL\xA4\xA4"},
    {"big5_utf8_non_id_prefix_cleared", "BIG5%UTF-8.so", NON_ID_FROM_HEX, "abNI-", 0, "xy",
     "abNI-xy"},
    {"big5_utf8_illegal_prefix_cleared", "BIG5%UTF-8.so", ILLEGAL_FROM_HEX, "IL--4", 0, "1\xA4\xA4",
     "IL--41\xE4\xB8\xAD"},
    /* While a prefix is still sought, the held characters are examined as
       if they stood before the next input, as in one call. */
    {"utf8_big5_prefix_still_sought", FROM_UTF8_MODULE, ILLEGAL_FROM_HEX | NON_ID_FROM_HEX, "IL-",
     ILLEGAL_FROM_HEX, "-41", "A"},
    {"utf8_big5_other_prefix_sought", FROM_UTF8_MODULE, NON_ID_FROM_HEX, "NI", ILLEGAL_FROM_HEX,
     "L--41", "NA"},
    {"big5_utf8_other_prefix_sought", "BIG5%UTF-8.so", ILLEGAL_FROM_HEX, "IL-", NON_ID_FROM_HEX,
     "-41", "IL--41"},
};

inline void PrintTo(const held_escape_case &c, std::ostream *os) {
    *os << c.name;
}

}  // namespace test_support

#endif
