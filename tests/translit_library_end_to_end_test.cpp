/*
 * The module with the transliteration library of translit/, which this
 * build of the module loads from the library's build path.
 */
#include <gtest/gtest.h>

#include <string>

#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

using test_support::convert;
using test_support::handle;

namespace {

// 我们说café€: 们, 说, é and € have no Big5 code (3 + 3 + 2 + 3 bytes).
const std::string MIXED =
    "\xE6\x88\x91\xE4\xBB\xAC\xE8\xAF\xB4"
    "caf\xC3\xA9\xE2\x82\xAC";
constexpr size_t MIXED_NON_IDENTICAL = 11;

struct conversion_case {
    const char *name;
    int flags;
    std::string input;
    std::string output;
    size_t result;
};

const conversion_case cases[] = {
    // 我們說cafeEUR (bytes checked against Python's big5 codec).
    {"transliterated", NON_ID_TRANSLIT, MIXED,
     "\xA7\xDA\xAD\xCC\xBB\xA1"
     "cafeEUR",
     MIXED_NON_IDENTICAL},
    {"replaced_without_the_flag", 0, MIXED, "\xA7\xDA??caf??", MIXED_NON_IDENTICAL},
    // A zero width space is dropped; a pictograph without a text form becomes "?".
    {"dropped_and_declined", NON_ID_TRANSLIT,
     "a\xE2\x80\x8B"
     "b\xF0\x9F\x8D\xA3"
     "c",
     "ab?c", 7},
    // ‧ (U+2027) becomes Big5 A145; ❤ with its variation selector becomes "<3".
    {"near_forms_and_pictographs", NON_ID_TRANSLIT,
     "a\xE2\x80\xA7"
     "b\xE2\x9D\xA4\xEF\xB8\x8F",
     "a\xA1\x45"
     "b<3",
     9},
    // „ and ™ become ASCII; Ω (ohm) becomes the Greek capital that Big5 has.
    {"symbols", NON_ID_TRANSLIT,
     "\xE2\x80\x9E"
     "x\xE2\x84\xA2\xE2\x84\xA6",
     "\"x(TM)\xA3\x5B", 9},
    // ～ (U+FF5E) goes to A1E3 through U+223C, as other converters write it.
    {"best_fit", NON_ID_TRANSLIT,
     "a\xEF\xBD\x9E"
     "b",
     "a\xA1\xE3"
     "b",
     3},
    // "//TRANSLIT//IGNORE": transliterated where possible, else dropped.
    {"translit_else_dropped", NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP,
     "a\xF0\x9F\x8D\xA3"
     "b\xC3\xA9\xE0\xB8\x81"
     "c",
     "abec", 9},
    {"translit_else_dropped_mixed", NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP, MIXED,
     "\xA7\xDA\xAD\xCC\xBB\xA1"
     "cafeEUR",
     MIXED_NON_IDENTICAL},
    // Dropping comes first when asked for itself: nothing is transliterated.
    {"skip_outranks_translit", NON_ID_SKIP | NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP,
     "a\xC3\xA9"
     "b",
     "ab", 2},
};

class TranslitLibraryEndToEnd : public ::testing::TestWithParam<conversion_case> {};

TEST_P(TranslitLibraryEndToEnd, converts) {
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

INSTANTIATE_TEST_SUITE_P(Cases, TranslitLibraryEndToEnd, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
