/*
 * Checks how the name of a code set is resolved and which aliases exist. Known aliases map to one
 * canonical name whatever their case, and an unknown name comes back as it was written. The alias
 * table is compared with a copy kept here, and its entries are then sent through the lookup, so
 * the listing and the lookup cannot drift apart. A change to the table has to be made in the copy
 * as well.
 */
#include "host/codeset_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A name as a user may write it, and the name the lookup must return for it.
struct NameCase {
    const char *written;
    const char *canonical;
};

TEST(CodeSetNames, AliasesAndCaseMapToTheCanonicalName) {
    const NameCase cases[] = {
        {"UTF-8", "UTF-8"},
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"BIG5", "BIG5"},
        {"big5", "BIG5"},
        {"Big-5", "BIG5"},
        {"BIG-FIVE", "BIG5"},
        {"bigfive", "BIG5"},
        {"cn-big5", "BIG5"},
        {"CSBIG5", "BIG5"},
        {"cp950", "CP950"},
        {"Windows-950", "CP950"},
        {"ms950", "CP950"},
        {"big5-hkscs", "BIG5-HKSCS"},
        {"Big5HKSCS", "BIG5-HKSCS"},
        // Unknown names pass through untouched, case included.
        {"koi8-r", "koi8-r"},
        {"BIG5X", "BIG5X"},
        {"", ""},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(icv::canonical_code_set_name(c.written), c.canonical) << c.written;
}

// The table as users and the listing see it, written out here: a name
// dropped, added or moved to another code set shows.
TEST(CodeSetNames, AliasTableIsTheOneWeDocument) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"UTF-8",
         {"UTF8", "UNICODE-1-1-UTF-8", "UNICODE11UTF8", "UNICODE20UTF8", "X-UNICODE20UTF8",
          "CSUTF8"}},
        {"BIG5", {"BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", "CSBIG5", "X-BIG5", "X-X-BIG5"}},
        {"CP950", {"WINDOWS-950", "MS950", "X-WINDOWS-950"}},
        {"BIG5-HKSCS", {"BIG5HKSCS", "BIG5-HKSCS:2008", "BIG5HK", "CSBIG5HKSCS"}},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> actual;
    for (const icv::CodeSetAliases &entry : icv::code_set_alias_table()) {
        // Copied into strings so that the comparison below goes by content. It goes by order too:
        // moving an alias within its list fails the test.
        std::vector<std::string> aliases(entry.aliases.begin(), entry.aliases.end());
        actual.emplace_back(std::string(entry.canonical), aliases);
        // Looking up by canonical name must find the same list that walking the table shows.
        EXPECT_EQ(icv::code_set_aliases(entry.canonical).size(), entry.aliases.size());
    }
    EXPECT_EQ(actual, expected);
    for (const auto &[canonical, aliases] : expected) {
        // A canonical name is not among its own aliases, yet must map to itself.
        EXPECT_EQ(icv::canonical_code_set_name(canonical), canonical);
        for (const std::string &alias : aliases)
            EXPECT_EQ(icv::canonical_code_set_name(alias), canonical) << alias;
    }
    // A name the table lacks has an empty list of aliases, which is not an error.
    EXPECT_TRUE(icv::code_set_aliases("KOI8-R").empty());
}

// The labels a browser sends with a form or a page, in the case it sends them.
TEST(CodeSetNames, BrowserLabelsAreAliases) {
    const NameCase cases[] = {
        {"x-big5", "BIG5"},         {"x-x-big5", "BIG5"},         {"csbig5", "BIG5"},
        {"cn-big5", "BIG5"},        {"big5-hkscs", "BIG5-HKSCS"}, {"unicode-1-1-utf-8", "UTF-8"},
        {"unicode11utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"}, {"x-windows-950", "CP950"},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(icv::canonical_code_set_name(c.written), c.canonical) << c.written;
}

}  // namespace
