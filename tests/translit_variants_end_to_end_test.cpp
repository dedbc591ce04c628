/*
 * The CP950 and Big5-HKSCS writers with the transliteration library of
 * translit/, which these builds of the modules load from the library's
 * build path: the characters that the peers write in each encoding where
 * its table has no code come out as the peers write them. Built once per
 * module; ICV_TEST_TARGET names the one linked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

using test_support::convert;
using test_support::handle;

namespace {

struct conversion_case {
    const char *name;
    int flags;
    std::string input;
    std::string output;
    size_t result;
};

#define CENT "\xC2\xA2"
#define POUND "\xC2\xA3"
#define YEN "\xC2\xA5"
#define BULLET "\xE2\x80\xA2"
#define TILDE_OPERATOR "\xE2\x88\xBC"
#define FULLWIDTH_TILDE "\xEF\xBD\x9E"
#define SUSHI "\xF0\x9F\x8D\xA3"

const std::vector<conversion_case> &cases() {
    static const std::vector<conversion_case> cp950 = {
        // The Windows best fits: ¢ £ ¥ • as the full-width or near forms.
        {"best_fits", NON_ID_TRANSLIT, CENT POUND YEN BULLET, "\xA2\x46\xA2\x47\xA2\x44\xA1\x45",
         9},
        {"tilde_operator", NON_ID_TRANSLIT, TILDE_OPERATOR, "\xA1\xE3", 3},
        {"without_the_flag", 0, CENT BULLET, "??", 5},
        {"fullwidth_tilde_is_its_own", 0, FULLWIDTH_TILDE, "\xA1\xE3", 0},
        {"translit_else_dropped", NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP, "a" CENT SUSHI "b",
         "a\xA2\x46"
         "b",
         6},
    };
    static const std::vector<conversion_case> hkscs = {
        {"fullwidth_tilde", NON_ID_TRANSLIT, "a" FULLWIDTH_TILDE, "a\xA1\xE3", 3},
        {"plain_signs_are_their_own", NON_ID_TRANSLIT, CENT BULLET, "\xA2\x46\xA1\x45", 0},
        {"translit_else_dropped", NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP, "a" SUSHI "b", "ab", 4},
    };
    static const std::vector<conversion_case> none;
    const std::string target = ICV_TEST_TARGET;
    return target == "CP950" ? cp950 : target == "BIG5-HKSCS" ? hkscs : none;
}

// A writer that the registry adds gets this test built for it: without
// cases of its own it fails here instead of passing on another's.
TEST(TranslitVariantsCases, TheLinkedWriterHasCasesOfItsOwn) {
    EXPECT_FALSE(cases().empty()) << "no cases for " << ICV_TEST_TARGET;
}

class TranslitVariantsEndToEnd : public ::testing::TestWithParam<conversion_case> {};

TEST_P(TranslitVariantsEndToEnd, converts) {
    const conversion_case &c = GetParam();
    handle h(c.flags);
    ASSERT_TRUE(h.is_open());
    ASSERT_NE(generic_load_transliterator(h.state()), nullptr) << "library not loaded";
    const auto outcome = convert(h, c.input, 64);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(test_support::hex(outcome.output), test_support::hex(c.output));
    EXPECT_EQ(outcome.consumed, c.input.size());
}

/* Failure messages name the case instead of dumping its bytes. */
void PrintTo(const conversion_case &c, std::ostream *os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslitVariantsEndToEnd, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
