/*
 * A control request that changes the restoring flags while part of an
 * escape is held: the held characters come out in their place in the
 * text, before what the later calls bring, in both directions, through
 * the built modules (the table is in support/held_escape_cases.h).
 */
#include <gtest/gtest.h>

#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/held_escape_cases.h"
#include "support/test_support.h"

using test_support::call_outcome;
using test_support::convert;
using test_support::flush;
using test_support::handle;
using test_support::held_escape_case;
using test_support::loaded_module;

namespace {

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

INSTANTIATE_TEST_SUITE_P(Cases, HeldEscapeCtl, testing::ValuesIn(test_support::held_escape_cases),
                         test_support::case_name);

/* Held characters that must come out first and do not fit stop the call
   before anything else is written or consumed; they stay held. */
TEST(HeldEscapeCtlRoom, no_room_for_the_held_characters) {
    module_under_test m(test_support::FROM_UTF8_MODULE);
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
