/*
 * A control request that changes the restoring flags while part of an
 * escape is held: the held characters come out in their place in the
 * text, before what the later calls bring, in both directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

using test_support::call_outcome;
using test_support::convert;
using test_support::flush;
using test_support::handle;
using test_support::loaded_module;

namespace {

struct held_escape_case {
    const char *name;
    const char *module; /* file name in the module directory */
    int flags_before;
    const char *first; /* ends inside an escape */
    int flags_after;   /* set with CTL_SET_BEHAVIOR */
    const char *second;
    const char *expected; /* all calls and the flush together */
};

const held_escape_case held_escape_cases[] = {
    {"utf8_big5_illegal_prefix_cleared", "UTF-8%BIG5.so", ILLEGAL_FROM_HEX, "abIL-", 0, "xy",
     "abIL-xy"},
    {"utf8_big5_non_id_prefix_cleared", "UTF-8%BIG5.so", NON_ID_FROM_HEX, "abNI--4", 0, "1y",
     "abNI--41y"},
    {"utf8_big5_cleared_before_a_chinese_character", "UTF-8%BIG5.so", ILLEGAL_FROM_HEX, "IL",
     ILLEGAL_SKIP, "\xE4\xB8\xAD", "IL\xA4\xA4"},
    {"big5_utf8_non_id_prefix_cleared", "BIG5%UTF-8.so", NON_ID_FROM_HEX, "abNI-", 0, "xy",
     "abNI-xy"},
    {"big5_utf8_illegal_prefix_cleared", "BIG5%UTF-8.so", ILLEGAL_FROM_HEX, "IL--4", 0, "1\xA4\xA4",
     "IL--41\xE4\xB8\xAD"},
    /* While a prefix is still sought, the held characters are examined as
       if they stood before the next input, as in one call. */
    {"utf8_big5_prefix_still_sought", "UTF-8%BIG5.so", ILLEGAL_FROM_HEX | NON_ID_FROM_HEX, "IL-",
     ILLEGAL_FROM_HEX, "-41", "A"},
    {"utf8_big5_other_prefix_sought", "UTF-8%BIG5.so", NON_ID_FROM_HEX, "NI", ILLEGAL_FROM_HEX,
     "L--41", "NA"},
    {"big5_utf8_other_prefix_sought", "BIG5%UTF-8.so", ILLEGAL_FROM_HEX, "IL-", NON_ID_FROM_HEX,
     "-41", "IL--41"},
};

void PrintTo(const held_escape_case &c, std::ostream *os) {
    *os << c.name;
}

/* One module, loaded for the test, with its control request. */
struct module_under_test {
    explicit module_under_test(const std::string &file)
        : lib(std::string(ICV_MODULE_DIR) + "/" + file),
          ctl(lib.symbol<int(void *, int, void *)>("_icv_iconvctl")) {}
    loaded_module lib;
    int (*ctl)(void *, int, void *);
};

class HeldEscapeCtl : public testing::TestWithParam<held_escape_case> {};

TEST_P(HeldEscapeCtl, held_characters_keep_their_place) {
    const held_escape_case &c = GetParam();
    module_under_test m(c.module);
    ASSERT_TRUE(m.lib.is_loaded());
    handle h(m.lib.entries(), c.flags_before);
    ASSERT_TRUE(h.is_open());

    const call_outcome first = convert(h, c.first, 64);
    ASSERT_NE(first.result, test_support::FAILED);
    ASSERT_EQ(first.consumed, std::string(c.first).size());
    int flags = c.flags_after;
    ASSERT_EQ(m.ctl(h.cd(), CTL_SET_BEHAVIOR, &flags), 0);
    const call_outcome second = convert(h, c.second, 64);
    EXPECT_NE(second.result, test_support::FAILED);
    const call_outcome last = flush(h, 64);
    EXPECT_EQ(test_support::hex(first.output + second.output + last.output),
              test_support::hex(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldEscapeCtl, testing::ValuesIn(held_escape_cases),
                         test_support::case_name);

/* Held characters that must come out first and do not fit stop the call
   before anything else is written or consumed; they stay held. */
TEST(HeldEscapeCtlRoom, no_room_for_the_held_characters) {
    module_under_test m("UTF-8%BIG5.so");
    ASSERT_TRUE(m.lib.is_loaded());
    handle h(m.lib.entries(), ILLEGAL_FROM_HEX);
    ASSERT_TRUE(h.is_open());
    ASSERT_EQ(convert(h, "IL-", 64).consumed, 3u);
    int flags = 0;
    ASSERT_EQ(m.ctl(h.cd(), CTL_SET_BEHAVIOR, &flags), 0);

    const call_outcome starved = convert(h, "xy", 2);
    EXPECT_EQ(starved.result, test_support::FAILED);
    EXPECT_EQ(starved.error, E2BIG);
    EXPECT_EQ(starved.consumed, 0u);
    EXPECT_EQ(starved.output, "");

    const call_outcome fed = convert(h, "xy", 8);
    EXPECT_EQ(fed.result, 0u);
    EXPECT_EQ(fed.output, "IL-xy");
    EXPECT_EQ(flush(h, 8).output, "");
}

}  // namespace
