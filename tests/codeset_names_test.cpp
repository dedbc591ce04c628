#include "host/codeset_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char *written;
    const char *canonical;
};

TEST(CodeSetNames, AliasesAndCaseMapToTheCanonicalName)
{
    const NameCase cases[] = {
        {"UTF-8", "UTF-8"},     {"utf-8", "UTF-8"},         {"UTF8", "UTF-8"},
        {"utf8", "UTF-8"},      {"BIG5", "BIG5"},           {"big5", "BIG5"},
        {"Big-5", "BIG5"},      {"BIG-FIVE", "BIG5"},       {"bigfive", "BIG5"},
        {"cn-big5", "BIG5"},    {"CSBIG5", "BIG5"},         {"cp950", "CP950"},
        {"Windows-950", "CP950"}, {"ms950", "CP950"},       {"big5-hkscs", "BIG5-HKSCS"},
        {"Big5HKSCS", "BIG5-HKSCS"},
        // Unknown names pass through untouched, case included.
        {"koi8-r", "koi8-r"},   {"BIG5X", "BIG5X"},         {"", ""},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(icv::canonical_code_set_name(c.written), c.canonical) << c.written;
}

TEST(CodeSetNames, EveryAliasResolvesToItsOwnEntry)
{
    for (const icv::CodeSetAliases &entry : icv::code_set_alias_table()) {
        EXPECT_EQ(icv::code_set_aliases(entry.canonical).size(), entry.aliases.size());
        for (std::string_view alias : entry.aliases)
            EXPECT_EQ(icv::canonical_code_set_name(alias), entry.canonical) << alias;
    }
    EXPECT_TRUE(icv::code_set_aliases("KOI8-R").empty());
}

}  // namespace
